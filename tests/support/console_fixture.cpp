/*
 * Gives each test application a temporary directory for its setup file, turns the waits recorded
 * by the memory host into phases, and keeps an ending's error and status for the test to check.
 */
#include "support/console_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vantorel::testing {

namespace {

std::string makeTempDirectory() {
    // mkdtemp fills in the X's within this buffer, so pattern then holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-app-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string{};
}

}  // namespace

TestApp::TestApp(const std::string& setupLine)
    : directory(makeTempDirectory()), app(display, keyboard, clock, directory) {
    // app is already constructed here; an empty line writes no file.
    if (!setupLine.empty()) {
        std::ofstream(directory + "/DIREVO.DAT", std::ios::binary) << setupLine;
    }
}

TestApp::~TestApp() {
    std::filesystem::remove_all(directory);
}

std::vector<Phase> TestApp::phases() const {
    std::vector<Phase> phases;
    for (const MemoryHost::Wait& wait : std::get<MemoryHost>(host).waits()) {
        // Neighbouring waits stay separate phases even with equal backgrounds; three STEP_DURATION
        // long gives 3 steps.
        phases.push_back({wait.background, static_cast<StepCount>(wait.length / STEP_DURATION)});
    }
    return phases;
}

std::string TestApp::setupFileBytes() const {
    std::ifstream in(directory + "/DIREVO.DAT", std::ios::binary);
    // Binary mode keeps "\r\n" intact; a missing file reads as empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

EndingKind TestApp::strobeToEnd(const ProcessFacts& facts) {
    const Ending ending = app.strobeToEnd(facts);
    error = ending.error;
    status = ending.status;
    return ending.kind;
}

}  // namespace vantorel::testing

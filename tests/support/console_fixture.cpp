#include "support/console_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/run_time_error.hpp"
#include "console/termination.hpp"

namespace vantorel::testing {

namespace {

std::string makeTempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-app-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string{};
}

}  // namespace

TestApp::TestApp(const std::string& setupLine)
    : directory(makeTempDirectory()), app(display, keyboard, clock, directory) {
    fakeClock().watch(display.state());
    if (!setupLine.empty()) {
        std::ofstream(directory + "/DIREVO.DAT", std::ios::binary) << setupLine;
    }
}

TestApp::~TestApp() {
    std::filesystem::remove_all(directory);
}

std::string TestApp::setupFileBytes() const {
    std::ifstream in(directory + "/DIREVO.DAT", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

EndingKind TestApp::runToEnd() {
    try {
        app.run();
    } catch (const ProgramEnd& end) {
        return end.kind;
    } catch (const RunTimeError& raised) {
        error = raised;
        return EndingKind::ERROR;
    }
}

}  // namespace vantorel::testing

#pragma once

namespace vantorel {

enum class EndingKind { NORMAL, ERROR, BREAK };

// Thrown to end the program, so every destructor on the way out runs (the
// host gives the terminal back) before the common ending.
struct ProgramEnd {
    EndingKind kind = EndingKind::NORMAL;
};

[[noreturn]] void endProgram();

// Exit statuses: a failure is never reported as success.
constexpr int EXIT_NORMAL = 0;
constexpr int EXIT_FATAL_ERROR = 1;
constexpr int EXIT_BREAK = 130;
constexpr int EXIT_LOW_LEVEL_FAILURE = 255;

int exitStatusOf(EndingKind kind);

}  // namespace vantorel

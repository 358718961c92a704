#include "platform/signals.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

EndingStep writing(int fd, std::string_view bytes) {
    EndingStep step;
    step.fd = fd;
    step.bytes = bytes;
    return step;
}

// The lights' step writes "L", the terminal's "T", both to `fd`: the order
// the bytes arrive in is the order the steps were taken in.
void armLights(int fd) {
    armEndingStep(EndingSlot::LIGHTS, writing(fd, "L"));
}

void armTerminal(int fd) {
    armEndingStep(EndingSlot::TERMINAL, writing(fd, "T"));
}

// How a child ended and what its steps wrote.
struct Ended {
    std::string written;
    // The raw waitpid status, to be read through the W... macros: after _exit(20) it is
    // WEXITSTATUS that gives 20.
    int status = 0;
};

// Runs `steps` in a forked child whose ending steps write into `ends` (a
// pipe, or a socket pair for a step that waits for an answer); the child
// ends by a signal `steps` sends, or by exit(0) after them. `meanwhile`
// runs in the parent, given the child and the reading end, before the rest
// is read.
template <typename Steps, typename Meanwhile>
Ended endChild(std::array<int, 2> ends, Steps steps, Meanwhile meanwhile) {
    // What the test printed so far must not be printed again by the child's
    // exit().
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        steps(ends[1]);
        std::exit(0);
    }
    ::close(ends[1]);
    Ended ended;
    meanwhile(child, ends[0], ended.written);
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(ends[0], chunk.data(), chunk.size());
        if (got <= 0) {
            break;
        }
        ended.written.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    ::waitpid(child, &ended.status, 0);
    return ended;
}

template <typename Steps>
Ended endChild(Steps steps) {
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    return endChild(ends, steps, [](pid_t, int, std::string&) {});
}

bool endedBySignal(const Ended& ended, int signalNumber) {
    return WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == signalNumber;
}

bool exitedNormally(const Ended& ended) {
    return WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0;
}

struct SlotCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing; the pipe's write
    // end is all they get.
    void (*steps)(int fd);
    std::string written;
    int endingSignal;  // 0: the child ended by exit(0)
};

TEST(EndingSlots, EveryEndingTakesTheArmedStepsInTheTablesOrder) {
    const std::vector<SlotCase> cases = {
        {"the terminal armed first, the lights later: lights first",
         [](int fd) {
             armTerminal(fd);
             armLights(fd);
             ::raise(SIGTERM);
         },
         "LT", SIGTERM},
        {"the terminal given back leaves the lights armed",
         [](int fd) {
             armTerminal(fd);
             armLights(fd);
             disarmEndingStep(EndingSlot::TERMINAL);
             ::raise(SIGTERM);
         },
         "L", SIGTERM},
        {"the lights off by other means leave the terminal armed",
         [](int fd) {
             armLights(fd);
             armTerminal(fd);
             disarmEndingStep(EndingSlot::LIGHTS);
             ::raise(SIGHUP);
         },
         "T", SIGHUP},
        {"a fault takes every step",
         [](int fd) {
             armTerminal(fd);
             armLights(fd);
             ::raise(SIGSEGV);
         },
         "LT", SIGSEGV},
        {"exit() from anywhere takes every step",
         [](int fd) {
             armTerminal(fd);
             armLights(fd);
         },
         "LT", 0},
        {"an ending no signal tells of takes every step, once",
         [](int fd) {
             armTerminal(fd);
             armLights(fd);
             takeEveryEndingStep();
             ::raise(SIGTERM);
         },
         "LT", SIGTERM},
        {"a step taken now is taken once",
         [](int fd) {
             armTerminal(fd);
             armLights(fd);
             takeEndingStepNow(EndingSlot::TERMINAL);
             ::raise(SIGQUIT);
         },
         "TL", SIGQUIT},
        {"new bytes replace the old",
         [](int fd) {
             armLights(fd);
             setEndingBytes(EndingSlot::LIGHTS, "dark");
             ::raise(SIGINT);
         },
         "dark", SIGINT},
    };
    for (const SlotCase& c : cases) {
        const Ended ended = endChild(c.steps);
        EXPECT_EQ(ended.written, c.written) << c.name;
        if (c.endingSignal == 0) {
            EXPECT_TRUE(exitedNormally(ended)) << c.name << ": " << ended.status;
        } else {
            EXPECT_TRUE(endedBySignal(ended, c.endingSignal)) << c.name << ": " << ended.status;
        }
    }
}

// Every signal whose default action ends the process: the real-time ones
// and the table's.
std::vector<int> endingSignals() {
    std::vector<int> numbers;
    for (const HandledSignal& handled : HANDLED_SIGNALS) {
        if (handled.action == SignalAction::END) {
            numbers.push_back(handled.number);
        }
    }
    for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) {
        numbers.push_back(realTime);
    }
    return numbers;
}

TEST(EndingSlots, EachSignalThatEndsTheProcessTakesTheStepsAndEndsByItself) {
    const std::vector<int> numbers = endingSignals();
    ASSERT_EQ(numbers.size(), 21U + (SIGRTMAX - SIGRTMIN + 1));
    for (const int number : numbers) {
        const Ended ended = endChild([number](int fd) {
            armTerminal(fd);
            armLights(fd);
            ::raise(number);
        });
        EXPECT_EQ(ended.written, "LT") << strsignal(number);
        EXPECT_TRUE(endedBySignal(ended, number)) << strsignal(number) << ": " << ended.status;
    }
}

TEST(EndingSlots, AReaderGoneEndsNothingWhileTheTableIsInstalled) {
    const Ended ended = endChild([](int fd) {
        const SignalsTaken signals;
        ::raise(SIGPIPE);
        if (::write(fd, "still here", 10) != 10) {
            _exit(30);
        }
    });
    EXPECT_EQ(ended.written, "still here");
    EXPECT_TRUE(exitedNormally(ended)) << ended.status;
}

TEST(EndingSlots, BytesOfAnySizeAreWritten) {
    // Far more than a fixed room held; the pipe is made to hold them all, so
    // that the step never waits for its reader.
    const std::string many(std::size_t{512} << 10U, 'x');
    const Ended ended = endChild([&many](int fd) {
        if (::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(many.size())) < 0) {
            _exit(31);
        }
        armEndingStep(EndingSlot::LIGHTS, writing(fd, many));
        ::raise(SIGTERM);
    });
    EXPECT_EQ(ended.written, many);
    EXPECT_TRUE(endedBySignal(ended, SIGTERM)) << ended.status;
}

// Does nothing; its address is what lets the test tell its own action from the one arming puts in.
extern "C" void ownHandler(int /*signalNumber*/) {}

TEST(EndingSlots, DisarmingTheLastSlotPutsTheActionsBackAndAnIgnoredSignalStaysIgnored) {
    const Ended ended = endChild([](int fd) {
        struct sigaction own {};
        own.sa_handler = ownHandler;
        sigemptyset(&own.sa_mask);
        sigaction(SIGTERM, &own, nullptr);
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGRTMIN, SIG_IGN);
        armLights(fd);
        armTerminal(fd);
        struct sigaction now {};
        sigaction(SIGHUP, nullptr, &now);
        if (now.sa_handler != SIG_IGN) {
            _exit(25);
        }
        ::raise(SIGHUP);  // ignored: no step is taken
        ::raise(SIGRTMIN);
        disarmEndingStep(EndingSlot::LIGHTS);
        sigaction(SIGTERM, nullptr, &now);
        if (now.sa_handler == ownHandler) {
            _exit(26);  // the terminal's step is still armed
        }
        disarmEndingStep(EndingSlot::TERMINAL);
        sigaction(SIGTERM, nullptr, &now);
        if (now.sa_handler != ownHandler) {
            _exit(27);
        }
    });
    EXPECT_EQ(ended.written, "");
    EXPECT_TRUE(exitedNormally(ended)) << ended.status;
}

// Whether the process has a signal pending for any of its threads to take.
bool pendingForTheProcess(pid_t pid, int signalNumber) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("ShdPnd:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signalNumber - 1)) & 1ULL) != 0;
        }
    }
    return false;
}

TEST(EndingSlots, ASecondSignalOnAnotherThreadLeavesTheStepsToTheFirst) {
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
    const Ended ended = endChild(
        ends,
        [](int fd) {
            EndingStep lights = writing(fd, "L");
            lights.answerWaitMs = 20000;
            armEndingStep(EndingSlot::LIGHTS, lights);
            armTerminal(fd);
            // A thread that takes the signals the main thread blocks.
            std::thread other([] {
                for (;;) {
                    ::pause();
                }
            });
            other.detach();
            ::raise(SIGTERM);
        },
        [](pid_t child, int fd, std::string& written) {
            // The lights' step waits for its answer: meanwhile a second
            // signal, which only the other thread can take.
            char byte = 0;
            if (::read(fd, &byte, 1) != 1) {
                return;
            }
            written += byte;
            ::kill(child, SIGHUP);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (pendingForTheProcess(child, SIGHUP) && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            static_cast<void>(::write(fd, "a", 1));
        });
    EXPECT_EQ(ended.written, "LT");
    EXPECT_TRUE(endedBySignal(ended, SIGTERM)) << ended.status;
}

}  // namespace
}  // namespace vantorel

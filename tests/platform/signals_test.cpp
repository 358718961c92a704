/*
 * Each test forks a child that arms ending steps on a pipe and then ends by a signal or by
 * exit(0); the parent reads the pipe until it closes and then collects the wait status. Output and
 * status are checked as a pair, because a step that wrote its bytes but swallowed the signal would
 * show only in the status. A check that fails inside the child leaves through _exit with its own
 * code, from 20 to 27, so the status tells which one gave up.
 */
#include "platform/signals.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantorel {
namespace {

EndingStep writing(int fd, std::string_view bytes, StepTakenOn takenOn) {
    EndingStep step;
    step.fd = fd;
    step.bytes = bytes;
    step.takenOn = takenOn;
    return step;
}

// The lights' step writes "L", the terminal's "T", both to `fd`: the order
// the bytes arrive in is the order the steps were taken in.
void armLights(int fd) {
    // A gtest failure recorded in the child would be lost with it, so trouble is reported by exit
    // code. _exit runs no exit handlers, which keeps steps armed earlier from writing to the pipe
    // on the way out.
    if (!armEndingStep(EndingSlot::LIGHTS, writing(fd, "L", StepTakenOn::SENT_SIGNALS))) {
        _exit(20);
    }
}

// Taken on every ending, so "T" is also expected after SIGABRT and exit(0), where the lights' "L"
// is not.
void armTerminal(int fd) {
    if (!armEndingStep(EndingSlot::TERMINAL, writing(fd, "T", StepTakenOn::EVERY_ENDING))) {
        _exit(21);
    }
}

// How a child ended and what its steps wrote.
struct Ended {
    std::string written;
    // The raw waitpid status, to be read through the W... macros: after _exit(20) it is
    // WEXITSTATUS that gives 20.
    int status = 0;
};

// Runs `steps` in a forked child whose ending steps write into a pipe; the
// child ends by a signal `steps` sends, or by exit(0) after them.
template <typename Steps>
Ended endChild(Steps steps) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    // What the test printed so far must not be printed again by the child's
    // exit().
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // Does not return when the steps raise a signal that ends the process.
        steps(ends[1]);
        // exit, not _exit: the case that expects "T" without a signal depends on the exit handlers
        // being run.
        std::exit(0);
    }
    ::close(ends[1]);
    Ended ended;
    char byte = 0;
    // The loop ends when read returns 0, which needs every write end closed. The parent has just
    // closed its own and the child's goes with the child; with the parent's still open this would
    // wait forever. Reading comes before waitpid so that a child with much to write cannot block
    // on a full pipe while the parent waits for it.
    while (::read(ends[0], &byte, 1) == 1) {
        ended.written += byte;
    }
    ::close(ends[0]);
    ::waitpid(child, &ended.status, 0);
    return ended;
}

bool endedBySignal(const Ended& ended, int signalNumber) {
    return WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == signalNumber;
}

struct SlotCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing; the pipe's write
    // end is all they get.
    void (*steps)(int fd);
    std::string written;
    int endingSignal;  // 0: the child ended by exit(0)
};

// The order of arming varies while the expected order does not: the first case arms "T" before "L"
// and still expects "LT", so the order has to come from the slots.
TEST(EndingSlots, EachSlotIsTakenInTheTablesOrderUnlessDisarmed) {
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
        {"a fault takes only the steps for every ending",
         [](int fd) {
             // raise() sends this signal too, yet "L" must stay out: what counts is which signal
             // it is, not how it came about.
             armTerminal(fd);
             armLights(fd);
             ::raise(SIGABRT);
         },
         "T", SIGABRT},
        {"exit() takes only the steps for every ending",
         [](int fd) {
             armTerminal(fd);
             armLights(fd);
         },
         "T", 0},
        {"a step taken now is taken once",
         [](int fd) {
             armTerminal(fd);
             armLights(fd);
             // "T" goes out here, ahead of its turn, and the signal then adds only "L": "TL", not
             // "TLT".
             takeEndingStepNow(EndingSlot::TERMINAL);
             ::raise(SIGQUIT);
         },
         "TL", SIGQUIT},
        {"new bytes replace the old",
         [](int fd) {
             armLights(fd);
             // Only the bytes change; the slot keeps its descriptor and its endings, so "dark"
             // reaches the same pipe without arming again.
             if (!setEndingBytes(EndingSlot::LIGHTS, "dark")) {
                 _exit(22);
             }
             ::raise(SIGINT);
         },
         "dark", SIGINT},
    };
    for (const SlotCase& c : cases) {
        const Ended ended = endChild(c.steps);
        EXPECT_EQ(ended.written, c.written) << c.name;
        if (c.endingSignal == 0) {
            EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0)
                << c.name << ": " << ended.status;
        } else {
            EXPECT_TRUE(endedBySignal(ended, c.endingSignal)) << c.name << ": " << ended.status;
        }
    }
}

TEST(EndingSlots, BytesThatDoNotFitAreRefusedAndTheOldOnesKept) {
    const Ended ended = endChild([](int fd) {
        armLights(fd);
        const std::string tooMany(MAX_ENDING_BYTES + 1, 'x');
        // One byte over the limit is tried both ways, by setting and by arming anew. The "L"
        // expected at the end shows that neither refusal touched the old bytes.
        if (setEndingBytes(EndingSlot::LIGHTS, tooMany) ||
            armEndingStep(EndingSlot::LIGHTS, writing(fd, tooMany, StepTakenOn::SENT_SIGNALS)) ||
            !endingStepArmed(EndingSlot::LIGHTS)) {
            _exit(23);
        }
        // Exactly the limit is accepted, and every byte of it must arrive.
        const std::string fits(MAX_ENDING_BYTES, 'y');
        if (!armEndingStep(EndingSlot::TERMINAL, writing(fd, fits, StepTakenOn::EVERY_ENDING))) {
            _exit(24);
        }
        ::raise(SIGTERM);
    });
    EXPECT_EQ(ended.written, "L" + std::string(MAX_ENDING_BYTES, 'y'));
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
        // Both actions are set before the first arming, since those found at that moment are the
        // ones to be kept or put back.
        std::signal(SIGHUP, SIG_IGN);
        armLights(fd);
        armTerminal(fd);
        struct sigaction now {};
        sigaction(SIGHUP, nullptr, &now);
        if (now.sa_handler != SIG_IGN) {
            _exit(25);
        }
        ::raise(SIGHUP);  // ignored: no step is taken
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
    // Nothing is written even though the child ends by exit(0), which would take the terminal's
    // step were it still armed.
    EXPECT_EQ(ended.written, "");
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
}

}  // namespace
}  // namespace vantorel

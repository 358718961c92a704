#pragma once

// What the two reference loops of bench/soak.sh share: the schedule of
// preset 4 (a flash every 110 ms, shown for one 60 Hz refresh, as the
// program's flash hold makes it), real-time priority as the program takes
// it, and a timing log in the program's format, written at the end.

#include <sched.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace reference {

constexpr std::int64_t PERIOD_NS = 110'000'000;
constexpr std::int64_t FLASH_NS = 16'666'667;

inline std::int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

inline void sleepUntilNs(std::int64_t when) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(when / 1'000'000'000);
    t.tv_nsec = static_cast<long>(when % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

// The program's arguments that matter here: --no-realtime and
// --timing-log=FILE; the rest (--terminal, --window) are taken as given.
struct Arguments {
    bool realtime = true;
    std::string timingLog;
};

inline Arguments parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--no-realtime") {
            arguments.realtime = false;
        } else if (word.rfind("--timing-log=", 0) == 0) {
            arguments.timingLog = word.substr(std::strlen("--timing-log="));
        }
    }
    return arguments;
}

// SCHED_FIFO 10, as the program asks for first; "other" when not granted.
inline std::string takePriority(bool wanted) {
    sched_param parameter{};
    parameter.sched_priority = 10;
    if (wanted && sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &parameter) == 0) {
        return "fifo 10";
    }
    return "other";
}

// Every colour given: when it was due and when the write or present returned.
struct Log {
    std::string policy;
    std::vector<std::int64_t> lines;  // kind (1 flash), scheduled, presented, ...

    void add(bool flash, std::int64_t scheduled, std::int64_t presented) {
        lines.insert(lines.end(), {flash ? 1 : 0, scheduled, presented});
    }
    void write(const std::string& path, const char* host) const {
        if (path.empty()) {
            return;
        }
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (file == nullptr) {
            return;
        }
        std::fprintf(file, "# host=%s\trefresh_us=16666\thold_us=16666\tpolicy=%s\n", host,
                     policy.c_str());
        std::fprintf(file, "kind\tscheduled_us\tpresented_us\tshown_us\tmsc\tmode\n");
        for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
            std::fprintf(file, "%s\t%lld\t%lld\t\t\t\n", lines[i] != 0 ? "flash" : "rest",
                         static_cast<long long>(lines[i + 1] / 1000),
                         static_cast<long long>(lines[i + 2] / 1000));
        }
        std::fclose(file);
    }
};

}  // namespace reference

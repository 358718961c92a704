// The reference loop of bench/soak.sh in a terminal: at each deadline of
// preset 4 it writes the background colour as the terminal host does (the
// default colours, OSC 10 and 11) and sleeps to the next one, nothing else.
// It plays as much of the program as bench/soak_pty.py asks: the question,
// the menu's last line, a key to start, space to stop, q to quit.
//   reference_terminal [--no-realtime] [--timing-log=FILE]

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "reference_loop.hpp"

namespace {

void put(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The next key, waiting for it.
char key() {
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) != 1) {
    }
    return c;
}

// A key typed meanwhile, without waiting.
bool typed() {
    char c = 0;
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
    const bool got = ::read(STDIN_FILENO, &c, 1) == 1;
    fcntl(STDIN_FILENO, F_SETFL, flags);
    return got;
}

void strobe(reference::Log& log) {
    constexpr std::string_view FLASH = "\x1b]10;#000000\x1b\\\x1b]11;#ffffff\x1b\\";
    constexpr std::string_view REST = "\x1b]10;#aaaaaa\x1b\\\x1b]11;#000000\x1b\\";
    const std::int64_t start = reference::nowNs();
    for (std::int64_t k = 0;; ++k) {
        const std::int64_t flashAt = start + k * reference::PERIOD_NS;
        reference::sleepUntilNs(flashAt);
        put(FLASH);
        log.add(true, flashAt, reference::nowNs());
        reference::sleepUntilNs(flashAt + reference::FLASH_NS);
        put(REST);
        log.add(false, flashAt + reference::FLASH_NS, reference::nowNs());
        if (typed()) {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const reference::Arguments arguments = reference::parse(argc, argv);
    reference::Log log;
    log.policy = reference::takePriority(arguments.realtime);
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    put("color monitor? (Y/N) ");
    while (key() != '\r') {
    }
    for (;;) {
        put("\r\nQ: Quit\r\n");
        const char c = key();
        if (c == 'q' || c == 'Q') {
            break;
        }
        strobe(log);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    log.write(arguments.timingLog, "terminal");
    return 0;
}

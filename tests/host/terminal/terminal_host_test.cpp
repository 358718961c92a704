/*
 * Runs TerminalHost on a real pseudo-terminal and checks what it writes, reads and leaves behind.
 * The host holds the slave end, while TerminalPeer reads the master end on its own thread, records
 * the output and answers the host's queries. A test writes a marker after the host's output, takes
 * the text before it and usually feeds that to a FakeTerminal, whose state it then checks.
 * HostOnPty puts the display service on top, and JobOnTerminal runs the host in a forked job that
 * signals can stop or kill. Such a job has to be forked before the peer starts its thread.
 */
#include "host/terminal/terminal_host.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/terminal/terminal_renderer.hpp"
#include "pc/font.hpp"
#include "support/console_fixture.hpp"
#include "support/fake_terminal.hpp"

namespace vantorel {
namespace {

using testing::FakeTerminal;
using testing::indexColor;

// The block is three bytes in UTF-8, so the string has to be built by appending and cannot be a
// repeated char.
std::string blocks(int count) {
    std::string bar;
    for (int i = 0; i < count; ++i) {
        bar += "█";
    }
    return bar;
}

// --- the host on a pseudo-terminal ------------------------------------------

// The other end of a pseudo-terminal: collects what the host writes and
// answers its queries like a terminal.
class TerminalPeer {
public:
    // The defaults describe a terminal that reports its colours and attributes but has no kitty
    // keyboard. A test changes only the answers it is about.
    struct Answers {
        std::string foreground = "rgb:d0d0/d0d0/d0d0";
        std::string background = "rgb:1010/2020/3030";
        bool colors = true;
        bool colorsOnlyOnceSet = false;  // a multiplexer without a client
        // With this and the other replies switched off, a probe has only its time limit to end on,
        // so such a test needs a short one.
        bool deviceAttributes = true;
        bool kitty = false;
        std::string backgroundAfterReset;  // what OSC 111 really leaves
    };

    // The descriptor is only borrowed. Declare the peer after its PseudoTerminal, so that the
    // thread is joined before the descriptor is closed.
    TerminalPeer(int master, Answers answers)
        : master_(master), answers_(std::move(answers)), thread_([this] { run(); }) {}
    ~TerminalPeer() {
        // run() looks at the flag at least every 10 ms while the terminal is quiet, so the join is
        // short. It must come before the members the thread uses are destroyed.
        stop_ = true;
        thread_.join();
    }
    TerminalPeer(const TerminalPeer&) = delete;
    TerminalPeer& operator=(const TerminalPeer&) = delete;

    // Everything the host wrote up to `marker`, which the test writes to the
    // terminal itself after the host's writes.
    std::string until(int slave, const std::string& marker) {
        // The marker goes through the same slave end as the host's output, so it arrives behind
        // everything the host has already written.
        EXPECT_EQ(::write(slave, marker.data(), marker.size()),
                  static_cast<ssize_t>(marker.size()));
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before the first wait, so a marker that has already arrived is
        // found at once. The search starts at taken_, which keeps an earlier marker with the same
        // text from matching again.
        const bool seen = arrived_.wait_for(lock, std::chrono::seconds(20), [&] {
            return output_.find(marker, taken_) != std::string::npos;
        });
        EXPECT_TRUE(seen) << "the output never reached " << marker;
        const std::size_t end = seen ? output_.find(marker, taken_) : output_.size();
        std::string part = output_.substr(taken_, end - taken_);
        // Steps over the marker, so the next call returns only later output. After a timeout all
        // the output so far counts as taken.
        taken_ = seen ? end + marker.size() : end;
        return part;
    }
    void send(std::string_view bytes) const {
        EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    void run() {
        std::array<char, 4096> buffer{};
        while (!stop_) {
            pollfd request{master_, POLLIN, 0};
            // The short timeout lets the loop notice stop_ even when no output comes.
            if (::poll(&request, 1, 10) <= 0) {
                continue;
            }
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n <= 0) {
                continue;
            }
            // Held through answer() too, which reads output_ while a test may be waiting in
            // until().
            std::lock_guard<std::mutex> lock(mutex_);
            output_.append(buffer.data(), static_cast<std::size_t>(n));
            answer();
            arrived_.notify_all();
        }
    }

    // Replies to the queries found after scanned_, earliest first, so that the answers go out in
    // the order the host asked. A query split between two reads matches once its rest has been
    // appended, because scanned_ moves only past whole queries. The caller holds the mutex.
    void answer() {
        const std::vector<std::string_view> asked = {"\x1b]10;?", "\x1b]11;?", "\x1b[?u", "\x1b[c"};
        for (;;) {
            std::size_t first = std::string::npos;
            std::string_view which;
            for (const std::string_view query : asked) {
                const std::size_t at = output_.find(query, scanned_);
                // npos is the largest value, so a query that was not found never wins.
                if (at < first) {
                    first = at;
                    which = query;
                }
            }
            if (first == std::string::npos) {
                return;
            }
            scanned_ = first + which.size();
            // Ends just before the query at hand. Otherwise the query's own OSC 11 would count as
            // later than a reset and hide it.
            const std::string before = output_.substr(0, first);
            // With colorsOnlyOnceSet the colour queries get no reply until the host has set a
            // background itself, which shows as OSC 11 followed by a # colour.
            const bool known = answers_.colors && (!answers_.colorsOnlyOnceSet ||
                                                   before.find("\x1b]11;#") != std::string::npos);
            // True when the last OSC 111 comes after the last OSC 11 before this query.
            const bool reset = before.rfind("\x1b]111") != std::string::npos &&
                               before.rfind("\x1b]111") > before.rfind("\x1b]11;");
            // Stays empty for a query this peer does not answer; sending it then writes 0 bytes.
            std::string reply;
            if (which == "\x1b]10;?" && known) {
                reply = "\x1b]10;" + answers_.foreground + "\x1b\\";
            } else if (which == "\x1b]11;?" && known) {
                const std::string& background = reset && !answers_.backgroundAfterReset.empty()
                                                    ? answers_.backgroundAfterReset
                                                    : answers_.background;
                reply = "\x1b]11;" + background + "\x1b\\";
            } else if (which == "\x1b[?u" && answers_.kitty) {
                // Reports the kitty keyboard protocol as present with no flags set.
                reply = "\x1b[?0u";
            } else if (which == "\x1b[c" && answers_.deviceAttributes) {
                reply = "\x1b[?62;22c";
            }
            send(reply);
        }
    }

    int master_;
    Answers answers_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string output_;
    // Kept apart from taken_: answering a query does not remove it from the text a test gets from
    // until().
    std::size_t scanned_ = 0;
    std::size_t taken_ = 0;
    std::atomic<bool> stop_{false};
    // Declared last because members are initialised in this order and run() uses the others as
    // soon as the thread starts.
    std::thread thread_;
};

// Owns both ends of an 80 by 25 terminal and notes its settings before a host can change them.
struct PseudoTerminal {
    PseudoTerminal() {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        tcgetattr(slave, &original);
    }
    ~PseudoTerminal() {
        ::close(slave);
        // A test that hangs up closes the master itself and sets it to -1, so that it is not
        // closed twice.
        if (master >= 0) {
            ::close(master);
        }
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Compares the four flag words and the control characters, the parts that raw mode changes.
    bool settingsAsAtStart() const {
        termios now{};
        tcgetattr(slave, &now);
        return now.c_iflag == original.c_iflag && now.c_oflag == original.c_oflag &&
               now.c_cflag == original.c_cflag && now.c_lflag == original.c_lflag &&
               std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(original.c_cc));
    }

    int master = -1;
    int slave = -1;
    termios original{};
};

// Written by a test to the terminal after the host's output: everything
// before it has been written.
const std::string MARK = "{{mark}}";

TerminalSettings settingsFor(const char* term = "xterm-256color") {
    TerminalSettings settings;
    settings.term = term;
    settings.probeTimeoutMs = 20000;  // every test peer answers the attributes query
    return settings;
}

// A pipe stands for redirected output. The refusal must come with a reason, not only an empty
// result.
TEST(TerminalHostTest, RefusesAnOutputThatIsNoTerminal) {
    std::array<int, 2> pipeEnds{};
    ASSERT_EQ(pipe(pipeEnds.data()), 0);
    std::string why;
    EXPECT_FALSE(TerminalHost::open(-1, pipeEnds[1], why).has_value());
    EXPECT_EQ(why, "standard output is not a terminal");
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(TerminalHostTest, TakesTheTerminalAndGivesItBack) {
    PseudoTerminal pty;
    TerminalPeer peer(pty.master, {});
    std::string why;
    std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
    ASSERT_TRUE(host.has_value()) << why;
    termios raw{};
    tcgetattr(pty.slave, &raw);
    // With these off, keys arrive one by one without echo, and Ctrl-C comes as byte 3 instead of
    // raising SIGINT.
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0U);
    // Without IXON, Ctrl-S and Ctrl-Q reach the program; without ICRNL, Enter stays 13 and does
    // not become 10.
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0U);
    EXPECT_EQ(host->caps().background, BackgroundMethod::DEFAULT_COLORS);
    EXPECT_EQ(host->caps().depth, ColorDepth::COLORS_256);
    EXPECT_EQ(host->caps().savedBackground, "rgb:1010/2020/3030");
    EXPECT_EQ(host->caps().savedForeground, "rgb:d0d0/d0d0/d0d0");

    FakeTerminal screen(80, 25);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_TRUE(screen.alternateScreen);
    EXPECT_FALSE(screen.cursorVisible);
    EXPECT_FALSE(screen.autowrap);
    EXPECT_EQ(screen.queries["DA1"], 1);

    DisplayState blank;
    host->finish(blank, ScreenAtEnd::RESTORE);
    EXPECT_TRUE(pty.settingsAsAtStart());
    // Fed to the same FakeTerminal, so the checks below see the state at the start undone and not
    // merely never set.
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_FALSE(screen.alternateScreen);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_TRUE(screen.autowrap);
    EXPECT_EQ(screen.cursorShape, 0);
    // The reset was honoured: the colours read back were those of the start.
    EXPECT_EQ(screen.defaultBackground, std::nullopt);
    EXPECT_TRUE(screen.colorTextsSet.empty());
}

TEST(TerminalHostTest, SetsTheSavedColoursWhereTheResetIsNotHonoured) {
    PseudoTerminal pty;
    TerminalPeer::Answers answers;
    // Differs from the background reported at the start, so the host can tell from the answer that
    // its reset had no effect.
    answers.backgroundAfterReset = "rgb:0000/0000/0000";
    TerminalPeer peer(pty.master, answers);
    std::string why;
    std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
    ASSERT_TRUE(host.has_value()) << why;
    host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
    FakeTerminal screen(80, 25);
    screen.feed(peer.until(pty.slave, MARK));
    // Only the background is written. The peer still reports the old foreground after the reset,
    // so that one needs no repair.
    EXPECT_EQ(screen.colorTextsSet, std::vector<std::string>{"rgb:1010/2020/3030"});
}

TEST(TerminalHostTest, ProbeFallsBackStepByStep) {
    // Each case takes one kind of answer away. No replies at all, or attributes without colours,
    // leave REPAINT. A terminal that reports colours only after one was set still gets
    // DEFAULT_COLORS.
    struct Case {
        const char* name;
        TerminalPeer::Answers answers;
        int timeoutMs;
        BackgroundMethod method;
    };
    TerminalPeer::Answers silent;
    silent.colors = false;
    silent.deviceAttributes = false;
    TerminalPeer::Answers noColors;
    noColors.colors = false;
    TerminalPeer::Answers onceSet;
    onceSet.colorsOnlyOnceSet = true;
    for (const Case& c : std::vector<Case>{
             {"silent", silent, 50, BackgroundMethod::REPAINT},
             {"attributes only", noColors, 20000, BackgroundMethod::REPAINT},
             {"colours once set", onceSet, 20000, BackgroundMethod::DEFAULT_COLORS},
         }) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty;
        TerminalPeer peer(pty.master, c.answers);
        TerminalSettings settings = settingsFor();
        settings.probeTimeoutMs = c.timeoutMs;
        std::string why;
        std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settings);
        ASSERT_TRUE(host.has_value()) << why;
        EXPECT_EQ(host->caps().background, c.method);
        // Empty in the third case too: what is reported after the host set a colour is not known
        // to be the user's.
        EXPECT_EQ(host->caps().savedBackground, "");
        host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
        FakeTerminal screen(80, 25);
        screen.feed(peer.until(pty.slave, MARK));
        EXPECT_EQ(screen.defaultBackground, std::nullopt);  // whatever was tried is reset
        EXPECT_TRUE(pty.settingsAsAtStart());
    }
}

TEST(TerminalHostTest, LinuxConsoleIsNotAskedAboutColours) {
    PseudoTerminal pty;
    // This peer would answer colour queries, so the palette method must follow from the terminal
    // name alone.
    TerminalPeer peer(pty.master, {});
    std::string why;
    std::optional<TerminalHost> host =
        TerminalHost::open(pty.slave, pty.slave, why, settingsFor("linux"));
    ASSERT_TRUE(host.has_value()) << why;
    EXPECT_EQ(host->caps().background, BackgroundMethod::LINUX_PALETTE);
    host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
    const std::string out = peer.until(pty.slave, MARK);
    // The common beginning of OSC 10, 11, 110 and 111, so one search rules out asking, setting and
    // resetting.
    EXPECT_EQ(out.find("\x1b]1"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos);  // it has no alternate screen
    // The Linux console's own sequence for resetting its palette.
    EXPECT_NE(out.find("\x1b]R"), std::string::npos);
    // The end of the sequence that sets the cursor shape.
    EXPECT_EQ(out.find(" q"), std::string::npos);
}

TEST(TerminalHostTest, KeysComeDecodedAndRepliesNever) {
    PseudoTerminal pty;
    TerminalPeer peer(pty.master, {});
    std::string why;
    std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
    ASSERT_TRUE(host.has_value()) << why;
    // The replies to the probe must have been used up and not be left over as typed keys.
    EXPECT_EQ(host->readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);

    // In order: the up arrow, a late colour reply that must vanish, a, Ctrl-C, é as two bytes of
    // UTF-8, bytes 26 and 28, and Enter. That makes seven keys; é becomes 130, its code in code
    // page 437.
    peer.send("\x1b[A\x1b]11;rgb:0000/0000/0000\x1b\\a\x03\xc3\xa9\x1a\x1c\r");
    const std::vector<KeyPress> expected = {
        extendedKey(scan::UP), characterKey('a'), characterKey(3), characterKey(130),
        characterKey(26),      characterKey(28),  characterKey(13)};
    for (const KeyPress key : expected) {
        const HostInput input = host->readKey(KeyWait::BLOCK);
        ASSERT_EQ(input.kind, HostInput::Kind::KEY);
        EXPECT_EQ(input.key, key);
    }
    // A lone Esc is the Esc key once the wait is over.
    peer.send("\x1b");
    EXPECT_EQ(host->readKey(KeyWait::BLOCK).key, characterKey(27));

    // A character without a code page 437 code beeps and is not delivered.
    peer.until(pty.slave, MARK);
    // The euro sign in UTF-8, then z. The read passes over the first and returns the second.
    peer.send("\xe2\x82\xacz");
    EXPECT_EQ(host->readKey(KeyWait::BLOCK).key, characterKey('z'));
    EXPECT_EQ(peer.until(pty.slave, MARK), "\a");

    peer.send("qq");
    // Waits for the first q. Both were sent in one write, so the second is there for
    // discardTypeAhead to drop.
    while (host->readKey(KeyWait::POLL).kind == HostInput::Kind::NONE) {
    }
    host->discardTypeAhead();
    EXPECT_EQ(host->readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);
    host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
}

TEST(TerminalHostTest, HangUpEndsTheInput) {
    PseudoTerminal pty;
    std::string why;
    TerminalSettings settings = settingsFor();
    // No peer runs in this test, so there is no reply to wait for.
    settings.probeTimeoutMs = 0;
    std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settings);
    ASSERT_TRUE(host.has_value()) << why;
    ::close(pty.master);
    pty.master = -1;
    // A read without a limit must return once the other end is gone, or the program would outlive
    // its terminal.
    EXPECT_EQ(host->readKey(KeyWait::BLOCK).kind, HostInput::Kind::END_OF_INPUT);
    host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
}

TEST(TerminalHostTest, KittyKeyboardIsEnabledAndPoppedAgain) {
    PseudoTerminal pty;
    TerminalPeer::Answers answers;
    answers.kitty = true;
    TerminalPeer peer(pty.master, answers);
    std::string why;
    std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
    ASSERT_TRUE(host.has_value()) << why;
    EXPECT_TRUE(host->caps().kittyKeyboard);
    FakeTerminal screen(80, 25);
    screen.feed(peer.until(pty.slave, MARK));
    // The terminal keeps these modes on a stack. One push needs exactly one pop, or the shell
    // would inherit the mode.
    EXPECT_EQ(screen.kittyPushes, 1);
    // The kitty form of Esc needs no wait.
    peer.send("\x1b[27u");
    EXPECT_EQ(host->readKey(KeyWait::BLOCK).key, characterKey(27));
    host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_EQ(screen.kittyPops, 1);
}

// A terminal host on a pseudo-terminal whose peer answers the probe, and the
// display service on it.
class HostOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        // When the open fails, the ASSERT below ends SetUp and GoogleTest skips the test body, so
        // display() is not called on an empty service.
        std::string why;
        std::optional<TerminalHost> opened =
            TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
        ASSERT_TRUE(opened.has_value()) << why;
        // Moved into its final place before the service is built on it.
        host.emplace(std::in_place_type<TerminalHost>, std::move(*opened));
        service.emplace(*host);
    }
    DisplayService& display() { return *service; }

    // The order of these four matters. The peer must be running before SetUp opens the host, whose
    // probe it answers. Destruction goes backwards: service, host, peer, and the descriptors last.
    PseudoTerminal pty;
    TerminalPeer peer{pty.master, {}};
    std::optional<Host> host;
    std::optional<DisplayService> service;
};

TEST_F(HostOnPty, ClosingScreenStaysOnTheNormalScreen) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().printText("menu", true);
    display().setScreenMode(ScreenMode::HIRES_80);
    display().setScreenMode(ScreenMode::TEXT_80);
    display().setColor(15);
    // Rows and columns count from 1 here and from 0 in FakeTerminal, so rows 18 to 23 are y 17 to
    // 22 below. Column 80 stays empty, which gives 79 blocks a row.
    for (int row = 18; row <= 23; ++row) {
        for (int column = 1; column <= 79; ++column) {
            display().locate(row, column);
            display().printText(std::string(1, static_cast<char>(BLOCK_CHAR)), true);
        }
    }
    display().setColor(7);
    display().locate(10);
    // Asks for the last screen to be kept; giveBack(true) below then leaves it on the normal
    // screen.
    display().keepAtEnd();
    FakeTerminal screen(80, 25, U'~');  // the user's screen before the run
    screen.feed(peer.until(pty.slave, MARK));
    display().giveBack(true);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_FALSE(screen.alternateScreen);
    for (int y = 0; y < 25; ++y) {
        // The empty rows show that the ~ of the user's screen was cleared before the closing
        // screen was drawn.
        EXPECT_EQ(screen.row(y), y >= 17 && y <= 22 ? blocks(79) : "") << y;
    }
    // In the 256-colour palette 231 is the white corner of the colour cube and 16 the black one.
    EXPECT_EQ(screen.at(0, 17).foreground, indexColor(231));
    EXPECT_EQ(screen.at(0, 17).background, indexColor(16));
    // locate(10) counts from 1, so the cursor rests on y 9, where the shell goes on.
    EXPECT_EQ(screen.cursorY, 9);
    EXPECT_EQ(screen.cursorX, 0);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursorShape, 0);
    EXPECT_TRUE(pty.settingsAsAtStart());
}

TEST_F(HostOnPty, AfterAnErrorTheUsersScreenComesBack) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().printText("Illegal function call", true);
    FakeTerminal screen(80, 25, U'~');
    display().giveBack(false);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_FALSE(screen.alternateScreen);
    // The ~ text is back: nothing was drawn over the normal screen while the alternate one was in
    // use.
    EXPECT_EQ(screen.row(0), std::string(80, '~'));
    EXPECT_TRUE(pty.settingsAsAtStart());
}

TEST_F(HostOnPty, SetColorThroughTheServiceWritesOneSequence) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().printText(std::string(40, static_cast<char>(BLOCK_CHAR)), true);
    display().showPending();
    // Drops the drawing so far, so the comparisons below see only what each colour change writes.
    peer.until(pty.slave, MARK);
    display().setColor(14);
    display().showPending();
    // This is the whole output: the default foreground, then the default background. None of the
    // 40 blocks is drawn again.
    EXPECT_EQ(peer.until(pty.slave, MARK), "\x1b]10;#ffffff\x1b\\\x1b]11;#ffff55\x1b\\");
    display().setColor(0);
    display().showPending();
    EXPECT_EQ(peer.until(pty.slave, MARK), "\x1b]10;#aaaaaa\x1b\\\x1b]11;#000000\x1b\\");
    // A follower's colour is any colour, the ink the set of its nearest.
    display().setBackgroundRgb(0x643219);
    display().showPending();
    EXPECT_EQ(peer.until(pty.slave, MARK), "\x1b]10;#ffffff\x1b\\\x1b]11;#643219\x1b\\");
    display().giveBack(false);
}

TEST_F(HostOnPty, ResizeIsRedrawnAtTheNextRead) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().printText("centred", true);
    display().showPending();
    peer.until(pty.slave, MARK);

    winsize size{};
    size.ws_col = 100;
    size.ws_row = 31;
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
    // A signal raised by a thread for itself is delivered before raise returns, so the host's
    // handler has run by the time of the read.
    raise(SIGWINCH);  // what the kernel sends the terminal's foreground group
    EXPECT_EQ(hostReadKey(*host, KeyWait::POLL).kind, HostInput::Kind::NONE);
    // Filled with # so that a row the host fails to clear would show.
    FakeTerminal screen(100, 31, U'#');
    // The host switched autowrap off in output already taken, which this new terminal has not
    // seen.
    screen.feed(AUTOWRAP_OFF);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_EQ(screen.row(2), "");
    // The 40 by 25 picture is centred on the new size: (31 - 25) / 2 = 3 rows from the top and
    // (100 - 40) / 2 = 30 columns from the left.
    EXPECT_EQ(screen.row(3), std::string(30, ' ') + "centred");
    display().giveBack(false);
}

// In a forked child: the terminal host on `slave` in the graphics mode, then
// `steps`, which end the child.
template <typename Steps>
[[noreturn]] void inChildOnTheTerminal(int slave, Steps steps) {
    std::string why;
    std::optional<TerminalHost> opened = TerminalHost::open(slave, slave, why, settingsFor());
    if (!opened) {
        // _exit and not exit, so that the child does not run the test program's exit handlers or
        // flush its copied buffers. The codes differ, so a failing status tells which way out was
        // taken.
        _exit(2);
    }
    Host host{std::in_place_type<TerminalHost>, std::move(*opened)};
    DisplayService display(host);
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    steps(display);
    // Reached only when the steps return instead of ending the process.
    _exit(4);
}

// The host in a job of its own on the pseudo-terminal, set up as a shell sets
// up a job, whatever the tests were started from: a session whose controlling
// terminal is the pseudo-terminal, its leader waiting like the shell, and the
// job in a process group of its own in the foreground. A stop signal then
// stops the job every time (the kernel drops one sent to an orphaned process
// group: a job whose shell is gone). The leader passes each change of the
// job's state (waitpid's status) to the test through a pipe. Every way out of
// the test ends both processes: the job is killed, the leader reaps it and
// is reaped.
class JobOnTerminal {
public:
    // Forks before any thread of the test starts: a child forked while
    // another thread holds the allocator's lock can hang in its first
    // allocation.
    template <typename Steps>
    JobOnTerminal(int slave, Steps steps) {
        // Carries plain ints from the leader: first the job's pid, then one wait status for each
        // change of state.
        int channel[2];
        if (::pipe(channel) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        leader_ = fork();
        if (leader_ == 0) {
            ::close(channel[0]);
            lead(slave, channel[1], steps);
        }
        ::close(channel[1]);
        // With its own write end closed, the test sees the pipe end when the leader exits, instead
        // of waiting out the full minute.
        reports_ = channel[0];
        if (leader_ < 0 || !receive(job_)) {
            ADD_FAILURE() << "no job started on the pseudo-terminal";
        }
    }
    ~JobOnTerminal() {
        // The check for job_ > 0 matters: kill with -1 would signal every process the user may
        // signal.
        if (job_ > 0 && !ended_) {
            kill(job_, SIGKILL);
        }
        // The leader exits by itself after reaping the job. It is killed only if that takes longer
        // than ten seconds.
        if (leader_ > 0 && !reaped(leader_, std::chrono::seconds(10))) {
            kill(leader_, SIGKILL);
            waitpid(leader_, nullptr, 0);
        }
        if (reports_ >= 0) {
            ::close(reports_);
        }
    }
    JobOnTerminal(const JobOnTerminal&) = delete;
    JobOnTerminal& operator=(const JobOnTerminal&) = delete;

    pid_t pid() const { return job_; }

    // The job's next change of state, as waitpid with WUNTRACED tells it;
    // false when none came within a minute.
    bool nextStatus(int& status) {
        if (!receive(status)) {
            return false;
        }
        // Any status but a stop means the leader has reaped the job, so the destructor must not
        // signal that pid again.
        ended_ = !WIFSTOPPED(status);
        return true;
    }

private:
    template <typename Steps>
    [[noreturn]] static void lead(int slave, int reports, Steps steps) {
        // A report written after the test has gone then fails with an error and does not kill the
        // leader.
        signal(SIGPIPE, SIG_IGN);
        // setsid needs a process that leads no process group, which a freshly forked child is.
        // Only a session leader can then make the slave its controlling terminal.
        if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
            _exit(5);
        }
        const pid_t job = fork();
        if (job == 0) {
            ::close(reports);
            // Must come before tcsetpgrp, which needs the new group to exist.
            setpgid(0, 0);
            // A job not yet in the foreground takes the terminal as a shell
            // gives it: SIGTTOU, which that would raise, ignored meanwhile.
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(slave, getpid());
            // Back to the default before the host starts, so that it runs under a job's usual
            // settings.
            signal(SIGTTOU, SIG_DFL);
            inChildOnTheTerminal(slave, steps);
        }
        send(reports, job);
        for (int status = 0; job > 0;) {
            // WUNTRACED makes waitpid report stops as well as the end, and the stop test needs to
            // see both.
            const pid_t waited = waitpid(job, &status, WUNTRACED);
            if (waited < 0 && errno == EINTR) {
                continue;
            }
            if (waited < 0) {
                _exit(6);
            }
            send(reports, status);
            // A stopped job will change state again, so the loop goes on; an ended one has been
            // reaped and the leader is done.
            if (!WIFSTOPPED(status)) {
                _exit(0);
            }
        }
        _exit(7);
    }

    // An int is far below the size up to which pipe writes are atomic, so the reader does not get
    // half of one.
    static void send(int reports, int value) {
        [[maybe_unused]] const ssize_t written = ::write(reports, &value, sizeof value);
    }

    bool receive(int& value) const {
        pollfd ready{reports_, POLLIN, 0};
        // A closed pipe also makes poll return 1. The read below then gets 0 bytes, which counts
        // as no report.
        if (reports_ < 0 || poll(&ready, 1, 60000) != 1) {
            return false;
        }
        return ::read(reports_, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    }

    // Asks every 5 ms because waitpid has no time limit of its own. An error other than EINTR
    // counts as reaped, since there is no child left to wait for.
    static bool reaped(pid_t pid, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const pid_t waited = waitpid(pid, nullptr, WNOHANG);
            if (waited == pid || (waited < 0 && errno != EINTR)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    pid_t leader_ = -1;
    // An int and not pid_t, because receive() fills it from the pipe.
    int job_ = -1;
    int reports_ = -1;
    bool ended_ = false;  // reaped by the leader: its pid may be another's by now
};

TEST(TerminalHostTest, SignalFromOutsideGivesTheTerminalBack) {
    PseudoTerminal pty;
    JobOnTerminal job(pty.slave, [](DisplayService& display) {
        display.setColor(5);
        kill(getpid(), SIGTERM);
        _exit(3);  // not reached: SIGTERM ends the process
    });
    // Started after the fork. Queries the job writes before this wait in the pseudo-terminal, and
    // the 20-second probe limit leaves time to answer them.
    TerminalPeer peer(pty.master, {});
    int status = 0;
    ASSERT_TRUE(job.nextStatus(status));
    // The host has to clean up and still let the process die of SIGTERM, so that its parent sees
    // the true cause.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(pty.settingsAsAtStart());
    FakeTerminal screen(80, 25);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_FALSE(screen.alternateScreen);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_TRUE(screen.autowrap);
    EXPECT_EQ(screen.defaultBackground, std::nullopt);
    // On this path both saved colours are written, foreground first, though a plain finish()
    // writes none where the reset is honoured.
    EXPECT_EQ(screen.colorTextsSet,
              (std::vector<std::string>{"rgb:d0d0/d0d0/d0d0", "rgb:1010/2020/3030"}));
}

TEST(TerminalHostTest, StopGivesTheTerminalBackAndContinueDrawsItAgain) {
    PseudoTerminal pty;
    JobOnTerminal job(pty.slave, [](DisplayService& display) {
        display.printText("before", true);
        display.showPending();
        // The job stops here until the test sends SIGCONT. The second text is printed only after
        // that.
        raise(SIGTSTP);  // as kill -TSTP would
        display.printText("after", true);
        display.showPending();
        // SIGSTOP cannot be caught, so the host has no chance to give the terminal back and the
        // test finds it as the program uses it.
        raise(SIGSTOP);  // lets the test look at the terminal taken again
        display.giveBack(false);
        _exit(0);
    });
    TerminalPeer peer(pty.master, {});
    int status = 0;
    // Waiting for the status first means the job has really stopped, so the checks below do not
    // race with its cleanup.
    ASSERT_TRUE(job.nextStatus(status));
    ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) << status;
    EXPECT_TRUE(pty.settingsAsAtStart());
    FakeTerminal screen(80, 25, U'~');
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_FALSE(screen.alternateScreen);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.row(0), std::string(80, '~'));
    EXPECT_EQ(screen.defaultBackground, std::nullopt);

    kill(job.pid(), SIGCONT);
    // This stop comes after the second drawing, so the output is complete when the test looks at
    // it.
    ASSERT_TRUE(job.nextStatus(status));
    ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP) << status;
    termios raw{};
    tcgetattr(pty.slave, &raw);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0U);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_TRUE(screen.alternateScreen);
    EXPECT_FALSE(screen.cursorVisible);
    // Indented by (80 - 40) / 2 = 20 columns, since the 40-column picture is centred.
    EXPECT_EQ(screen.row(0), std::string(20, ' ') + "before");  // drawn again, not only the change
    EXPECT_EQ(screen.row(1), std::string(20, ' ') + "after");
    EXPECT_TRUE(screen.defaultBackground.has_value());

    // Lets the job run its last steps, giveBack and _exit(0), which the status and the restored
    // settings confirm.
    kill(job.pid(), SIGCONT);
    ASSERT_TRUE(job.nextStatus(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(pty.settingsAsAtStart());
}

}  // namespace
}  // namespace vantorel

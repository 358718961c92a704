/*
 * Works out what a terminal can do, first from its terminfo entry and the colorTerm text, then
 * from its replies to queries. capsFromTerminfo refuses a terminal that cannot place the cursor;
 * ProbeReplies gathers answers one event at a time and leaves keys to the caller.
 */
#include "console/host/terminal_caps.hpp"

namespace vantorel {

namespace {

// Longer than any colour a terminal reports; anything longer is not one.
constexpr std::size_t MAX_COLOR_TEXT = 64;

}  // namespace

// Tests run from the deepest colour down, and colorTerm can only raise the result: 8 colours with
// "truecolor" gives TRUE_COLOR, 256 without it gives COLORS_256, and 88 falls to COLORS_16.
ColorDepth colorDepthFor(const TerminfoEntry& entry, std::string_view colorTerm) {
    constexpr int DIRECT_COLORS = 1 << 24;
    if (colorTerm == "truecolor" || colorTerm == "24bit" || entry.directColor ||
        entry.colors >= DIRECT_COLORS) {
        return ColorDepth::TRUE_COLOR;
    }
    if (entry.colors >= 256) {
        return ColorDepth::COLORS_256;
    }
    return ColorDepth::COLORS_16;
}

// Writes why only when it returns nullopt. Fields of TerminalCaps not set here keep their
// defaults.
std::optional<TerminalCaps> capsFromTerminfo(const std::string& term, std::string_view colorTerm,
                                             int fd, std::string& why) {
    if (term.empty()) {
        why = "TERM is not set: set it to this terminal's type";
        return std::nullopt;
    }
    const std::optional<TerminfoEntry> entry = lookUpTerminfo(term, fd);
    if (!entry) {
        why = "the terminal type '" + term + "' is not in the terminfo database";
        return std::nullopt;
    }
    if (!entry->placesCursor) {
        why = "the terminal type '" + term + "' cannot place the cursor";
        return std::nullopt;
    }
    TerminalCaps caps;
    caps.depth = colorDepthFor(*entry, colorTerm);
    caps.linuxConsole = isLinuxConsole(term);
    caps.alternateScreen = entry->alternateScreen;
    caps.cursorVisibility = entry->cursorVisibility;
    return caps;
}

// The hyphen matters: "linux-16color" matches, a longer word that merely begins with "linux" does
// not.
bool isLinuxConsole(std::string_view term) {
    return term == "linux" || term.starts_with("linux-");
}

// Strips the prefix and either terminator, ST or BEL. With oscNumber 11, ESC
// ]11;rgb:1e1e/1e1e/1e1e BEL gives rgb:1e1e/1e1e/1e1e; with 10 the prefix differs and the result
// is nullopt.
std::optional<std::string> colorReplyText(std::string_view replyBytes, int oscNumber) {
    const std::string prefix = "\x1b]" + std::to_string(oscNumber) + ";";
    if (!replyBytes.starts_with(prefix)) {
        return std::nullopt;
    }
    replyBytes.remove_prefix(prefix.size());
    if (replyBytes.ends_with("\x1b\\")) {
        replyBytes.remove_suffix(2);
    } else if (replyBytes.ends_with('\a')) {
        replyBytes.remove_suffix(1);
    } else {
        return std::nullopt;
    }
    if (replyBytes.empty() || replyBytes.size() > MAX_COLOR_TEXT) {
        return std::nullopt;
    }
    for (const char c : replyBytes) {
        // Printable ASCII only, and no '?': the text goes back to the
        // terminal as it came.
        if (c < ' ' || c > '~' || c == '?') {
            return std::nullopt;
        }
    }
    return std::string(replyBytes);
}

// True means the event was a reply or noise and is used up, even if its colour text was rejected;
// a rejected text leaves an earlier one in place. False marks input from the user.
bool ProbeReplies::take(const TerminalEvent& event, std::string_view bytes) {
    switch (event.kind) {
        case TerminalEvent::Kind::DEVICE_ATTRIBUTES:
            deviceAttributes = true;
            return true;
        case TerminalEvent::Kind::KITTY_FLAGS:
            kittyFlags = true;
            return true;
        case TerminalEvent::Kind::BACKGROUND_REPLY:
            if (std::optional<std::string> text = colorReplyText(bytes, 11)) {
                background = std::move(text);
            }
            return true;
        case TerminalEvent::Kind::IGNORED:
            // The decoder knows only the background reply; the foreground
            // one reaches here as a whole sequence without meaning.
            if (std::optional<std::string> text = colorReplyText(bytes, 10)) {
                foreground = std::move(text);
            }
            return true;
        case TerminalEvent::Kind::CURSOR_POSITION:
            return true;
        case TerminalEvent::Kind::KEY:
        case TerminalEvent::Kind::UNMAPPABLE:
            break;
    }
    return false;
}

}  // namespace vantorel

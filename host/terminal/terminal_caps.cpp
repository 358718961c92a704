/*
 * Gathers what is known of a terminal from two sources. capsFromTerminfo fills a TerminalCaps from
 * the terminfo entry and the given names, leaving the background method and the query results at
 * their defaults for the probe to settle. ProbeReplies::take then sorts the decoded replies to
 * that probe.
 */
#include "host/terminal/terminal_caps.hpp"

#include "platform/quoted_text.hpp"

namespace vantorel {

ColorDepth colorDepthFor(const TerminfoEntry& entry, std::string_view colorTerm) {
    constexpr int DIRECT_COLORS = 1 << 24;
    // One sign of direct colour is enough, whatever number of colours the entry gives. Below that
    // the count decides: 256 gives COLORS_256, 88 falls to COLORS_16.
    if (colorTerm == "truecolor" || colorTerm == "24bit" || entry.directColor ||
        entry.colors >= DIRECT_COLORS) {
        return ColorDepth::TRUE_COLOR;
    }
    if (entry.colors >= 256) {
        return ColorDepth::COLORS_256;
    }
    return ColorDepth::COLORS_16;
}

std::optional<TerminalCaps> capsFromTerminfo(const std::string& term, std::string_view colorTerm,
                                             int fd, std::string& why) {
    if (term.empty()) {
        why = "TERM is not set: set it to this terminal's type";
        return std::nullopt;
    }
    const std::optional<TerminfoEntry> entry = lookUpTerminfo(term, fd);
    if (!entry) {
        why = "the terminal type " + quotedText(term) +
              " is not in the terminfo database (TERM=xterm-256color suits most emulators)";
        return std::nullopt;
    }
    if (!entry->placesCursor) {
        why = "the terminal type " + quotedText(term) + " cannot place the cursor";
        return std::nullopt;
    }
    TerminalCaps caps;
    caps.depth = colorDepthFor(*entry, colorTerm);
    caps.linuxConsole = isLinuxConsole(term);
    caps.alternateScreen = entry->alternateScreen;
    caps.cursorVisibility = entry->cursorVisibility;
    return caps;
}

bool isLinuxConsole(std::string_view term) {
    // The hyphen matters: "linux-16color" matches, a longer name that merely begins with "linux"
    // does not.
    return term == "linux" || term.starts_with("linux-");
}

bool ProbeReplies::take(const TerminalEvent& event) {
    switch (event.kind) {
        case TerminalEvent::Kind::DEVICE_ATTRIBUTES:
            deviceAttributes = true;
            return true;
        case TerminalEvent::Kind::KITTY_FLAGS:
            kittyFlags = true;
            return true;
        // The decoder makes colour replies for 10 and 11 only, so the other case is 11. A second
        // reply for the same colour replaces the first.
        case TerminalEvent::Kind::COLOR_REPLY:
            (event.colorNumber == 10 ? foreground : background) = event.colorText;
            return true;
        // Counted as taken though nothing is stored, so the caller does not treat them as typed
        // keys.
        case TerminalEvent::Kind::IGNORED:
        case TerminalEvent::Kind::CURSOR_POSITION:
            return true;
        case TerminalEvent::Kind::KEY:
        case TerminalEvent::Kind::UNMAPPABLE:
            break;
    }
    return false;
}

}  // namespace vantorel

#include "host/terminal/terminfo.hpp"

// The terminfo header defines macros named after every capability (lines,
// columns, ...): it stays in this file alone.
#include <term.h>

namespace vantorel {

namespace {

// tigetstr gives (char*)-1 for a name that is no string capability and
// null for one the entry lacks.
bool hasString(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<const char*>(-1);  // NOLINT
}

bool hasFlag(const char* name) {
    return tigetflag(name) > 0;
}

}  // namespace

std::optional<TerminfoEntry> lookUpTerminfo(const std::string& term, int fd) {
    int status = 0;
    if (term.empty() || setupterm(term.c_str(), fd, &status) != 0) {
        return std::nullopt;
    }
    TerminfoEntry entry;
    entry.placesCursor = hasString("cup");
    entry.alternateScreen = hasString("smcup") && hasString("rmcup");
    entry.cursorVisibility = hasString("civis") && hasString("cnorm");
    entry.colors = tigetnum("colors");
    // RGB is the standard flag of direct colour; Tc the one terminals and
    // multiplexers set before it existed.
    entry.directColor = hasFlag("RGB") || hasFlag("Tc");
    del_curterm(cur_term);
    return entry;
}

}  // namespace vantorel

#pragma once

#include <optional>
#include <string>

namespace vantorel {

// What the terminfo database says of a terminal type, as far as the
// terminal host asks.
struct TerminfoEntry {
    bool placesCursor = false;      // cup: the picture can be drawn at all
    bool alternateScreen = false;   // smcup and rmcup
    bool cursorVisibility = false;  // civis and cnorm
    int colors = 0;                 // colors, -1 when not given
    bool directColor = false;       // the RGB or Tc flag
};

// The entry of `term`, read for output on fd; none when the database has no
// such type (or no database is there).
std::optional<TerminfoEntry> lookUpTerminfo(const std::string& term, int fd);

}  // namespace vantorel

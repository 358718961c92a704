#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// Outside input (an option or its value, a file name, a display's name, an
// address) as a message shows it: in single quotes, printable text as it is,
// and every byte that would do anything but show itself spelled out, so the
// message stays one line and no terminal takes part of it for a command.
// Control characters are "\n", "\r", "\t" or "\x1b" (C1 controls, which a
// terminal may obey in UTF-8 too, by their two bytes: "\xc2\x9b"); a byte
// that is not part of valid UTF-8 is "\xff"; a quote and a backslash are
// "\'" and "\\", so the text can always be read back.
std::string quotedText(std::string_view text);

}  // namespace vantorel

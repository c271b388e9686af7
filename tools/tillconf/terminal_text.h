// The terminal's character set and the shop's (code page 437): what is typed
// is converted to the shop's, what is stored is shown in the terminal's.
#pragma once

#include <optional>
#include <string>

namespace tillconf {

// Takes the terminal's character set from the locale. As in the program, a
// locale with none of its own (C, POSIX: plain ASCII) counts as UTF-8.
void chooseTerminalCharacterSet();
// A stored text as the terminal shows it, glyph for glyph.
std::string terminalText(const std::string& stored);
// Converts a typed text to the shop's character set with the program's own
// table; why it cannot be, or nothing.
std::optional<std::string> toShopText(const std::string& typed, std::string& stored);

}  // namespace tillconf

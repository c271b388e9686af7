// Code page 437, the character set of the screen and of the shop's files,
// and Unicode, the character set of the terminal.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The Unicode glyph shown for code `code` (0 and 255 are blank cells; the
// control codes 1-31 and 127 show their graphic glyphs).
char32_t cp437Glyph(unsigned char code);

// The code for a typed Unicode character, or -1 when code page 437 lacks it.
// Printable characters map to their code; the control characters a keyboard
// sends map to themselves (Ctrl+C 3, Tab 9, Enter 13, Esc 27), and both
// Backspace bytes (8 and 127) to 8.
int cp437FromUnicode(char32_t character);

// The UTF-8 text showing code page 437 text, glyph for glyph.
std::string cp437ToUtf8(std::string_view text);

// Appends the UTF-8 encoding of one Unicode character.
void appendUtf8(std::string& out, char32_t character);

}  // namespace kv

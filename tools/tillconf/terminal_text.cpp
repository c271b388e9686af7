#include "tillconf/terminal_text.h"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "numbers/format.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace tillconf {

namespace {

// True when the terminal speaks UTF-8, else the locale's own character set.
bool terminalIsUtf8 = true;

// The characters of a text typed at the terminal; nothing when it is not
// text of the terminal's character set.
std::optional<std::u32string> decodeTerminalText(const std::string& bytes) {
  if (terminalIsUtf8)
    return kv::decodeUtf8(bytes, kv::BadUtf8::refuse);
  std::u32string out;
  std::mbstate_t state{};
  for (std::size_t k = 0; k < bytes.size();) {
    wchar_t c;
    std::size_t n = std::mbrtowc(&c, bytes.data() + k, bytes.size() - k, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
      return std::nullopt;
    out += static_cast<char32_t>(c);
    k += n == 0 ? 1 : n;
  }
  return out;
}

// One character in the terminal's character set ("?" when it has none).
std::string terminalCharacter(char32_t c) {
  std::string out;
  if (terminalIsUtf8) {
    kv::appendUtf8(out, c);
    return out;
  }
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state);
  return n == static_cast<std::size_t>(-1) ? "?" : std::string(bytes, n);
}

// True for the characters that are no text: C0 and C1 controls and Delete
// (Esc, Tab, and the escape sequences of keys such as the arrows).
bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

}  // namespace

// Takes the terminal's character set from the locale. As in the program, a
// locale with none of its own (C, POSIX: plain ASCII) counts as UTF-8.
void chooseTerminalCharacterSet() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  terminalIsUtf8 =
      std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

// A stored text as the terminal shows it, glyph for glyph.
std::string terminalText(const std::string& stored) {
  std::string out;
  for (char byte : stored)
    out += terminalCharacter(kv::cp437Glyph(static_cast<unsigned char>(byte)));
  return out;
}

// Converts a typed text to the shop's character set with the program's own
// table; why it cannot be, or nothing.
std::optional<std::string> toShopText(const std::string& typed, std::string& stored) {
  std::optional<std::u32string> characters = decodeTerminalText(typed);
  if (!characters)
    return std::string("it is not text in the terminal's character set (") +
           (terminalIsUtf8 ? "UTF-8" : nl_langinfo(CODESET)) + ")";
  stored.clear();
  for (char32_t c : *characters) {
    if (isControl(c))
      return "control characters (such as Esc, Tab or the keys Up, Down, Left, Right) cannot be "
             "stored";
    int code = kv::cp437FromUnicode(c);
    if (code < 0)
      return "\"" + terminalCharacter(c) +
             "\" is not in the shop's character set (code page 437) and cannot be stored";
    stored += static_cast<char>(code);
  }
  return std::nullopt;
}

}  // namespace tillconf

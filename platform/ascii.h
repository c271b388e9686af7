// ASCII case, the one way the program upper-cases keys, codes and names and
// matches names without regard to case: letters a-z and A-Z only, every
// other byte (code page 437 ones included) as it is, whatever the locale (a
// Turkish locale's lower case of 'I' is not 'i').
#pragma once

#include <string>
#include <string_view>

namespace kv {

// `c` upper-cased when it is a letter a-z.
constexpr char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `c` lower-cased when it is a letter A-Z.
constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `a` against `b` with letters compared without regard to case (A-Z as
// a-z, whatever the locale): below 0, 0 or above 0, as strcmp.
inline int compareIgnoringAsciiCase(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t k = 0; k < n; ++k) {
    unsigned char x = static_cast<unsigned char>(asciiLower(a[k]));
    unsigned char y = static_cast<unsigned char>(asciiLower(b[k]));
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Whether two names are the same without regard to case (A-Z as a-z only).
inline bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return compareIgnoringAsciiCase(a, b) == 0;
}

// `text` with its letters a-z upper-cased.
inline std::string asciiUpperCased(std::string text) {
  for (char& c : text)
    c = asciiUpper(c);
  return text;
}

}  // namespace kv

// ASCII upper-casing, the one way the program upper-cases keys, codes and
// names: letters a-z only, every other byte (code page 437 ones included)
// as it is, whatever the locale.
#pragma once

#include <string>

namespace kv {

// `c` upper-cased when it is a letter a-z.
constexpr char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` with its letters a-z upper-cased.
inline std::string asciiUpperCased(std::string text) {
  for (char& c : text)
    c = asciiUpper(c);
  return text;
}

}  // namespace kv

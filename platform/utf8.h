// Reading UTF-8, the text of the terminal, of the command line and of what
// a shop command writes: the one decoder, strict as RFC 3629 has it (no
// overlong form, no surrogate, nothing past U+10FFFF).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// What the decoder does with a sequence that is not UTF-8: refuses the whole
// text, or puts a replacement character for its first byte and goes on at
// the next.
enum class BadUtf8 { refuse, replace };

// The characters of UTF-8 text; nothing when a sequence is bad and `bad` is
// refuse (with replace there is always a text).
std::optional<std::u32string> decodeUtf8(std::string_view bytes,
                                         BadUtf8 bad,
                                         char32_t replacement = U'\uFFFD');

}  // namespace kv

#include "platform/utf8.h"

namespace kv {

namespace {

// The length of the sequence a lead byte starts (0 for a byte that starts
// none: a continuation byte, C0, C1 or F5-FF).
int sequenceLength(unsigned char lead) {
  return lead < 0x80                   ? 1
         : lead >= 0xC2 && lead < 0xE0 ? 2
         : lead >= 0xE0 && lead < 0xF0 ? 3
         : lead >= 0xF0 && lead < 0xF5 ? 4
                                       : 0;
}

// The character of the sequence at `at` and its length; nothing when the
// bytes there are not one whole, shortest, non-surrogate sequence.
std::optional<std::pair<char32_t, std::size_t>> characterAt(std::string_view bytes,
                                                            std::size_t at) {
  auto lead = static_cast<unsigned char>(bytes[at]);
  int length = sequenceLength(lead);
  if (length == 0 || at + static_cast<std::size_t>(length) > bytes.size())
    return std::nullopt;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return std::nullopt;
  return std::pair{c, static_cast<std::size_t>(length)};
}

}  // namespace

std::optional<std::u32string> decodeUtf8(std::string_view bytes,
                                         BadUtf8 bad,
                                         char32_t replacement) {
  std::u32string out;
  for (std::size_t k = 0; k < bytes.size();) {
    auto found = characterAt(bytes, k);
    if (found) {
      out += found->first;
      k += found->second;
    } else if (bad == BadUtf8::refuse) {
      return std::nullopt;
    } else {
      out += replacement;
      ++k;
    }
  }
  return out;
}

}  // namespace kv

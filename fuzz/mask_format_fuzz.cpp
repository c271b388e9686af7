// The library's number formatter: an arbitrary number text laid out by an
// arbitrary mask keeps the mask's width (or is empty for an invalid mask),
// and formatNumber of an ordinary value gives its digits with the asked decimals.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "numbers/errors.h"
#include "numbers/number_format.h"

namespace {

// Whether a formatNumber result is digits, a point and exactly `decimals`
// digits after it, a minus sign first for a negative value.
bool plainFixedForm(const std::string& text, double value, int decimals) {
  std::string_view rest = text;
  if (value < 0 && rest.starts_with('-'))
    rest.remove_prefix(1);
  std::size_t point = rest.find('.');
  std::string_view whole = rest.substr(0, point);
  if (whole.empty() || whole.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  if (decimals == 0)
    return point == std::string_view::npos;
  if (point == std::string_view::npos)
    return false;
  std::string_view fraction = rest.substr(point + 1);
  return fraction.size() == static_cast<std::size_t>(decimals) &&
         fraction.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

// Byte 0 even: byte 1 is the number text's length, then the number text,
// then the mask. Byte 0 odd: byte 1 the decimals, then eight bytes of a value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2)
    return 0;
  if (data[0] % 2 == 0) {
    std::size_t length = std::min<std::size_t>(data[1], size - 2);
    std::string_view numberText(reinterpret_cast<const char*>(data + 2), length);
    std::string_view mask(reinterpret_cast<const char*>(data + 2 + length), size - 2 - length);
    std::string laidOut = kv::maskFormat(numberText, mask);
    if (!laidOut.empty() && laidOut.size() != mask.size())
      __builtin_trap();
    return 0;
  }
  int decimals = data[1] % 16;
  double value = 0;
  std::memcpy(&value, data + 2, std::min(sizeof value, size - 2));
  try {
    std::string text = kv::formatNumber(value, decimals);
    // Below 1E15 the value has its plain form; beyond, the field overflows.
    if (std::isfinite(value) && std::fabs(value) < 1e15 && !plainFixedForm(text, value, decimals))
      __builtin_trap();
  } catch (const kv::FatalError& e) {
    // Only a value without a number text stops the program.
    if (std::isfinite(value) || e.error != "Overflow")
      __builtin_trap();
  }
  return 0;
}

// The console's masks with an arbitrary mask and arbitrary values: a text
// or one of the console's errors, never a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "numbers/errors.h"
#include "numbers/format.h"

namespace {

// Reads from the input front to back; empty once it runs out.
struct InputBytes {
  const std::uint8_t* data;
  std::size_t size;
  bool empty() const { return size == 0; }
  std::uint8_t byte() {
    if (size == 0)
      return 0;
    --size;
    return *data++;
  }
  std::string text(std::size_t length) {
    length = std::min(length, size);
    std::string out(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;
    return out;
  }
};

// A number: now and then one of the awkward ones, else eight raw bytes.
double numberFrom(InputBytes& in) {
  static const double kSpecial[] = {0.0,
                                    -0.0,
                                    0.005,
                                    2.675,
                                    999.995,
                                    1e15,
                                    -1e15,
                                    1.5e16,
                                    1e300,
                                    -1e-300,
                                    5e-324,
                                    __builtin_inf(),
                                    -__builtin_inf(),
                                    __builtin_nan(""),
                                    32767.5,
                                    -32768.5};
  std::uint8_t kind = in.byte();
  if (kind < 128)
    return kSpecial[kind % (sizeof kSpecial / sizeof kSpecial[0])];
  double value = 0;
  std::string raw = in.text(sizeof value);
  std::memcpy(&value, raw.data(), raw.size());
  return value;
}

}  // namespace

// Byte 0: the mask's length; then the mask; then values, each a kind byte
// (odd: a text with a length byte; even: a number).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputBytes in{data, size};
  std::string mask = in.text(in.byte());
  std::vector<kv::FormatValue> values;
  while (!in.empty() && values.size() < 16) {
    if (in.byte() & 1)
      values.emplace_back(in.text(in.byte()));
    else
      values.emplace_back(numberFrom(in));
  }
  try {
    std::string laidOut = kv::formatUsing(mask, values);
    if (laidOut.size() > 1'000'000)
      __builtin_trap();
  } catch (const kv::FatalError& e) {
    // A text for a number field or the reverse, a mask without a field while
    // values remain, or a value that has no number text (infinite, NaN).
    if (e.error != "Type mismatch" && e.error != "Illegal function call" && e.error != "Overflow")
      __builtin_trap();
  }
  return 0;
}

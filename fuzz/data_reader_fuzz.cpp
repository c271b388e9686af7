// The comma-separated reader over arbitrary bytes: texts and numbers are
// read until the end or a fatal error, never a crash or a reader that
// stops advancing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/data_file.h"
#include "numbers/errors.h"

// The first byte chooses, bit by bit, whether each value is read as a text,
// a number or a 16-bit integer; the rest is the file's contents.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  unsigned pattern = data[0];
  std::string contents(reinterpret_cast<const char*>(data + 1), size - 1);
  kv::DataReader reader("fuzzed.dat", contents);
  // Every read takes at least one byte or a separator, so a file of n bytes
  // holds at most n + 1 values.
  std::size_t reads = 0;
  try {
    while (!reader.atEnd()) {
      if (++reads > contents.size() + 1)
        __builtin_trap();
      switch ((pattern >> (reads % 4 * 2)) & 3) {
        case 0:
          reader.readText();
          break;
        case 1:
          reader.readDouble();
          break;
        default:
          reader.readInteger();
          break;
      }
    }
  } catch (const kv::FatalError& e) {
    if (e.concerning != "fuzzed.dat")
      __builtin_trap();
  }
  return 0;
}

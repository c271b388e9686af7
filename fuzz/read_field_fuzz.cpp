// The typed-value reader driven by arbitrary keys on the headless platform:
// a value, a fatal error (Ctrl+C) or the end of the keys, never a crash.
#include <cstddef>
#include <cstdint>

#include "screen/console.h"
#include "numbers/errors.h"
#include "platform/headless_platform.h"

namespace {

// Turns bytes into keys: 0 followed by a byte is an extended key with that
// scan code, any other byte a key with that character.
void scriptKeys(kv::HeadlessPlatform& machine, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      machine.pressExtended(data[++i]);
    } else {
      machine.press(kv::Key{data[i], 0});
    }
  }
}

// The cursor stands on the screen: rows 1-25, columns 1-80 (81 pending).
bool cursorOnScreen() {
  kv::CursorState cursor = kv::cursorState();
  return cursor.row >= 1 && cursor.row <= kv::kScreenRows && cursor.column >= 1 &&
         cursor.column <= kv::kScreenColumns + 1;
}

}  // namespace

// Byte 0 chooses the kind of value, bytes 1 and 2 the cursor's starting row
// and column (so values typed near the screen's end scroll it); the rest are keys.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3)
    return 0;
  kv::HeadlessPlatform machine;
  machine.idlePollLimit = 10;
  kv::setPlatform(&machine);
  kv::resetConsole();
  kv::moveCursor(1 + data[1] % kv::kScreenRows, 1 + data[2] % kv::kScreenColumns);
  scriptKeys(machine, data + 3, size - 3);
  try {
    switch (data[0] % 3) {
      case 0:
        kv::readFieldText();
        break;
      case 1:
        kv::readFieldDouble();
        break;
      default:
        kv::readFieldInteger();
        break;
    }
    if (!cursorOnScreen())
      __builtin_trap();
  } catch (const kv::FatalError& e) {
    if (e.error != "*Break*")
      __builtin_trap();
  } catch (const kv::ScriptExhausted&) {
  }
  kv::setPlatform(nullptr);
  return 0;
}

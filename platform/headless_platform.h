// The platform without a terminal, for tests: keys come from a script,
// ticks and the date are set by the test, sounds and Num Lock are recorded.
// Printers and the serial port are the shop directory's entries, as on the
// real platform (a test's temporary directory holds them as plain files).
#pragma once

#include <deque>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/devices.h"

namespace kv {

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script is exhausted") {}
};

class HeadlessPlatform : public ShopDevices {
 public:
  // ---- the script ----
  // Each byte is a key with that character ("\r" is Enter, "\x1b" Esc).
  void type(std::string_view text);
  // An extended key by scan code.
  void pressExtended(int scanCode);
  void press(Key key);
  // n ticks pass (n empty key reads) before the next scripted key.
  void passTicks(int count);
  bool scriptEmpty() const { return script_.empty(); }

  // ---- what the test sets ----
  std::int64_t tickCount = 0;
  DateTime clock{1993, 3, 15, 9, 30, 0};
  // When set, printerReady answers this instead of testing lptN.
  std::optional<bool> printerReadyOverride;
  // Empty key reads allowed in a row before the script counts as exhausted.
  long idlePollLimit = 2'000'000;

  // ---- what the test reads ----
  ScreenCells presented{};
  CursorState presentedCursor;
  long presentCount = 0;
  bool numLock = false;
  int bellCount = 0;
  std::vector<Tone> tonesPlayed;
  int commandInterpreterRuns = 0;

  // ---- Platform ----
  void present(const ScreenCells& cells, const CursorState& cursor) override;
  std::optional<Key> readKey(int timeoutMs) override;
  std::int64_t ticks() override { return tickCount; }
  DateTime now() override { return clock; }
  bool printerReady(int number) override;
  void runCommandInterpreter() override { ++commandInterpreterRuns; }
  void bell() override { ++bellCount; }
  void playTones(const std::vector<Tone>& tones) override;
  void setNumLock(bool on) override { numLock = on; }

 private:
  struct Step {
    Key key;
    int ticks = 0;  // > 0: ticks that pass instead of a key
  };
  std::deque<Step> script_;
  long idlePolls_ = 0;
};

}  // namespace kv

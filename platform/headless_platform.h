// The platform without a terminal, for tests: keys come from a script,
// ticks and the date are set by the test, sounds and Num Lock are recorded.
// Printers and the serial port are the shop directory's entries, as on the
// real platform (a test's temporary directory holds them as plain files),
// and the test can put faults and slow devices in their way and read back
// every print job as the program made it.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"
#include "platform/shell_launch.h"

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

  // Called once, just before the next scripted key is handed out (a fault put
  // right while the printer error box waits, for instance).
  std::function<void()> beforeNextKey;

  // ---- what the test sets ----
  std::int64_t tickCount = 0;
  DateTime clock{1993, 3, 15, 9, 30, 0};
  // When set, printerReady answers this instead of testing lptN.
  std::optional<bool> printerReadyOverride;
  // Printer faults: the device fails once when the bytes offered to it in the
  // program's run reach each of these counts (0: at the first offer of a job's
  // bytes), taking the bytes up to it. Popped as they happen.
  std::deque<std::size_t> printerFaultsAt;
  // Ticks a slow printer lets pass before it takes the next bytes offered (each
  // write that waits lets one tick pass).
  int slowPrinterTicks = 0;
  // Whether printJobs keeps the bytes of every job (a benchmark turns it off).
  bool recordPrintJobs = true;
  // When set, the serial port fails with this cause.
  std::optional<std::string> serialPortFault;
  // Empty key reads allowed in a row before the script counts as exhausted.
  long idlePollLimit = 2'000'000;

  // ---- what the test reads ----
  ScreenCells presented{};
  CursorState presentedCursor;
  long presentCount = 0;
  // The time-outs of the key reads, in order (0: a poll that does not wait).
  std::vector<int> keyWaitsMs;
  bool numLock = false;
  int bellCount = 0;
  std::vector<Tone> tonesPlayed;
  int commandInterpreterRuns = 0;
  // The user's login shell as the password database would give it; unset: a
  // shell that gives a prompt. The interpreter runs (is counted, with the
  // launch it would have) only when it gives one; otherwise the bell.
  std::optional<std::string> loginShell;
  ShellLaunch lastShellLaunch;
  // The lines written to the system log.
  std::vector<std::string> logLines;
  // Every print job begun: its printer number, the bytes the printer took, and
  // how it ended.
  struct PrintJobRecord {
    int printer = 0;
    std::string bytes;
    bool ended = false;      // ended whole
    bool abandoned = false;  // given up
  };
  std::vector<PrintJobRecord> printJobs;
  int printerFaults = 0;  // faults reported by the printer
  // The screen as presented when the slow printer first waited, and how many
  // times the screen was presented while it waited.
  ScreenCells presentedAtWait{};
  ScreenCells presentedLastWhileWaiting{};
  long presentsWhileWaiting = 0;

  // ---- Platform ----
  void present(const ScreenCells& cells, const CursorState& cursor) override;
  std::optional<Key> readKey(int timeoutMs) override;
  std::int64_t ticks() override { return tickCount; }
  DateTime now() override { return clock; }
  bool printerReady(int number) override;
  void beginPrintJob(int number, const std::string& retryCopy = {}) override;
  DeviceOutcome writePrintJob(std::string_view bytes, int waitMs) override;
  DeviceOutcome endPrintJob(int waitMs) override;
  void abandonPrintJob() override;
  DeviceOutcome writeSerialPort(const std::string& portText,
                                std::string_view bytes,
                                int waitMs) override;
  void logMessage(const std::string& line) override { logLines.push_back(line); }
  bool commandInterpreterAvailable() override;
  void runCommandInterpreter() override;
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
  std::size_t offered_ = 0;  // bytes the printer took in this run
  bool waiting_ = false;     // the slow printer is waiting
};

}  // namespace kv

// The platform of the work without the screen (a report, the export, a
// backup from the command line): no terminal and no keyboard, the real
// clock, and print jobs that go to the shop's printer entries as the menu
// sends them, or to standard output. A box that waits for a key is answered
// at once with Esc, so a printer that fails gives its job up; every fault
// is kept in words for the report on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"

namespace kv {

class BatchPlatform : public ShopDevices {
 public:
  // Where the print jobs go: the shop's printer (lptN), or standard output.
  enum class PrintTo { printer, standardOutput };
  explicit BatchPlatform(PrintTo printTo) : printTo_(printTo) {}

  // The printer faults seen, one line each ("lpt1: Broken pipe").
  const std::vector<std::string>& faults() const { return faults_; }

  void present(const ScreenCells&, const CursorState&) override {}
  std::optional<Key> readKey(int timeoutMs) override;
  std::int64_t ticks() override;
  DateTime now() override;
  bool printerReady(int number) override;
  void beginPrintJob(int number, const std::string& retryCopy = {}) override;
  DeviceOutcome writePrintJob(std::string_view bytes, int waitMs) override;
  DeviceOutcome endPrintJob(int waitMs) override;
  void abandonPrintJob() override;
  void runCommandInterpreter() override {}
  void bell() override {}
  void playTones(const std::vector<Tone>&) override {}
  void setNumLock(bool) override {}
  // A line for the system log is also one of the faults said on standard
  // error (a box that follows it then needs no words of its own).
  void logMessage(const std::string& line) override;
  bool keepsPrintoutCopies() const override { return printTo_ == PrintTo::printer; }
  bool writesPrintJobsBehind() const override { return true; }
  // A printer's turn is waited for here, tried again every tick, up to the
  // turn wait (ten minutes unless set); then the fault is kept and the job
  // is given up. Standard output needs no turn.
  bool takePrinterTurn(int number) override;
  // How long a job waits for its printer's turn.
  void setPrinterTurnWaitMilliseconds(long milliseconds) { turnWaitMs_ = milliseconds; }

  static constexpr long kPrinterTurnWaitMilliseconds = 10L * 60 * 1000;

 private:
  void noteFault(const DeviceOutcome& outcome);
  PrintTo printTo_;
  int printerNumber_ = 1;
  std::vector<std::string> faults_;
  long turnWaitMs_ = kPrinterTurnWaitMilliseconds;
  // The last device answer was a fault already noted; else a box that
  // waits now follows a printer that took nothing for the time-out.
  bool faultNoted_ = false;
};

}  // namespace kv

/*
 * Carries print jobs either to the ShopDevices base or to standard output, and turns whatever goes
 * wrong into lines of text. The overrides share faultNoted_: it is set once a fault has its words
 * and cleared by the next key wait, which is how readKey tells a reported fault from a silent
 * time-out. printerNumber_ holds the printer last used, for faults that arrive without a device
 * name.
 */
#include "platform/batch_platform.h"
#include "platform/keys.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kv {

namespace {

// The printer entry's name, as a fault names it.
std::string printerEntry(int number) {
  return "lpt" + std::to_string(number);
}

}  // namespace

// Every box answers Esc: the printer error box gives the job up, and the
// printer test's box (which takes any key) goes on with the printout.
std::optional<Key> BatchPlatform::readKey(int /*timeoutMs*/) {
  // noteFault passes over an outcome that is merely waiting, so a box after a printer that took
  // nothing finds no fault noted and gets its words here.
  if (!faultNoted_)
    faults_.push_back(printerEntry(printerNumber_) +
                      ": Device timeout (the printer took nothing for about twenty seconds)");
  faultNoted_ = false;
  return Key{keychar::kEscape, 1};
}

std::int64_t BatchPlatform::ticks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return pcTicksOf(now);
}

DateTime BatchPlatform::now() {
  return localDateTime();
}

bool BatchPlatform::printerReady(int number) {
  if (printTo_ == PrintTo::standardOutput)
    return true;
  printerNumber_ = number;
  bool ready = ShopDevices::printerReady(number);
  if (!ready) {
    faults_.push_back(printerEntry(number) + ": the printer is not ready");
    faultNoted_ = true;  // the printer test's box follows
  }
  return ready;
}

bool BatchPlatform::takePrinterTurn(int number) {
  if (printTo_ == PrintTo::standardOutput)
    return true;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // False means another job holds the printer's lock; a lock file that cannot be opened counts
    // as a turn, so it causes no wait.
    if (ShopDevices::takePrinterTurn(number))
      return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 3.1 s gives 2000 - 800 = 1200 ms.
    long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    // Tested after the attempt, so even a wait of 0 tries once.
    if (waited >= turnWaitMs_)
      break;
    timespec tick{0, 55 * 1000000L};
    nanosleep(&tick, nullptr);
  }
  printerNumber_ = number;
  // Whole minutes, rounded down: 90000 ms is told as 1 minute, 59999 ms in milliseconds.
  long minutes = turnWaitMs_ / 60000;
  faults_.push_back(printerEntry(number) + ": Printer busy: another printout held it for " +
                    (minutes >= 1 ? std::to_string(minutes) + " minute(s)"
                                  : std::to_string(turnWaitMs_) + " ms") +
                    "; this one is given up");
  faultNoted_ = true;  // the wait's box follows
  return false;
}

void BatchPlatform::beginPrintJob(int number, const std::string& retryCopy) {
  printerNumber_ = number;
  if (printTo_ == PrintTo::printer)
    ShopDevices::beginPrintJob(number, retryCopy);
}

DeviceOutcome BatchPlatform::writePrintJob(std::string_view bytes, int waitMs) {
  if (printTo_ == PrintTo::printer) {
    DeviceOutcome out = ShopDevices::writePrintJob(bytes, waitMs);
    noteFault(out);
    return out;
  }
  DeviceOutcome out;
  while (out.taken < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + out.taken, bytes.size() - out.taken);
    if (n < 0 && errno == EINTR)
      continue;
    // A write of 0 bytes sets no errno, so it gets words of its own; taken still counts what went
    // out before.
    if (n <= 0) {
      out.kind = DeviceOutcome::kFault;
      out.cause = n < 0 ? std::strerror(errno) : "nothing written";
      out.device = "standard output";
      break;
    }
    out.taken += static_cast<std::size_t>(n);
  }
  noteFault(out);
  return out;
}

DeviceOutcome BatchPlatform::endPrintJob(int waitMs) {
  if (printTo_ == PrintTo::standardOutput)
    return {};
  DeviceOutcome out = ShopDevices::endPrintJob(waitMs);
  noteFault(out);
  return out;
}

void BatchPlatform::abandonPrintJob() {
  if (printTo_ == PrintTo::printer)
    ShopDevices::abandonPrintJob();
}

void BatchPlatform::logMessage(const std::string& line) {
  ShopDevices::logMessage(line);
  // Only an immediate repeat is dropped, but the flag is set either way, so the box that follows
  // adds no time-out.
  if (faults_.empty() || faults_.back() != line)
    faults_.push_back(line);
  faultNoted_ = true;
}

void BatchPlatform::noteFault(const DeviceOutcome& outcome) {
  if (outcome.kind != DeviceOutcome::kFault)
    return;
  std::string device = outcome.device.empty() ? printerEntry(printerNumber_) : outcome.device;
  faults_.push_back(device + ": " + (outcome.cause.empty() ? "printer fault" : outcome.cause));
  faultNoted_ = true;
}

}  // namespace kv

/*
 * Plays a scripted user and scripted device trouble over the real device code. Keys and tick
 * pauses queue up in one script that readKey takes from the front, while screens, key waits, tones
 * and print jobs are recorded for reading back. Print calls pass through to ShopDevices, with
 * slow-printer waits and scripted faults decided in writePrintJob before the bytes go on. The
 * count of bytes taken runs on across jobs, so a fault position is measured from the start of the
 * run, not of the job.
 */
#include "platform/headless_platform.h"

namespace kv {

void HeadlessPlatform::type(std::string_view text) {
  for (char c : text)
    script_.push_back({Key{static_cast<unsigned char>(c), 0}, 0});
}

void HeadlessPlatform::pressExtended(int scanCode) {
  script_.push_back({Key{0, static_cast<unsigned char>(scanCode)}, 0});
}

void HeadlessPlatform::press(Key key) {
  script_.push_back({key, 0});
}

void HeadlessPlatform::passTicks(int count) {
  // A step with a count of zero would be handed out as an empty key, so such counts add nothing.
  if (count > 0)
    script_.push_back({Key{}, count});
}

void HeadlessPlatform::present(const ScreenCells& cells, const CursorState& cursor) {
  presented = cells;
  presentedCursor = cursor;
  ++presentCount;
  if (waiting_) {
    ++presentsWhileWaiting;
    presentedLastWhileWaiting = cells;
  }
}

std::optional<Key> HeadlessPlatform::readKey(int timeoutMs) {
  keyWaitsMs.push_back(timeoutMs);
  if (!script_.empty()) {
    Step& front = script_.front();
    // passTicks(3) makes three reads come back empty, whatever their time-out; the third removes
    // the step.
    if (front.ticks > 0) {
      ++tickCount;
      if (--front.ticks == 0)
        script_.pop_front();
      return std::nullopt;
    }
    Key key = front.key;
    script_.pop_front();
    if (beforeNextKey) {
      // Cleared before the call, so that the hook runs once and may set another for a later key.
      auto hook = std::move(beforeNextKey);
      beforeNextKey = nullptr;
      hook();
    }
    idlePolls_ = 0;
    return key;
  }
  // With the script empty, a read that would wait throws at once; polls throw only after
  // idlePollLimit empty ones in a row.
  if (timeoutMs > 0 || ++idlePolls_ > idlePollLimit) {
    idlePolls_ = 0;
    throw ScriptExhausted();
  }
  return std::nullopt;
}

bool HeadlessPlatform::printerReady(int number) {
  if (printerReadyOverride)
    return *printerReadyOverride;
  return ShopDevices::printerReady(number);
}

void HeadlessPlatform::beginPrintJob(int number, const std::string& retryCopy) {
  printJobs.push_back({number, {}, false, false});
  ShopDevices::beginPrintJob(number, retryCopy);
}

DeviceOutcome HeadlessPlatform::writePrintJob(std::string_view bytes, int waitMs) {
  // Bytes written with no job open start one on printer 1, so that back() below has a record to
  // refer to.
  if (printJobs.empty() || printJobs.back().ended || printJobs.back().abandoned)
    beginPrintJob(1);
  if (slowPrinterTicks > 0 && !bytes.empty()) {
    if (!waiting_)
      presentedAtWait = presented;
    waiting_ = true;
    // Only a write that may wait uses up a tick; with waitMs 0 the count stays as it is.
    if (waitMs > 0) {
      --slowPrinterTicks;
      ++tickCount;
    }
    DeviceOutcome waiting;
    waiting.kind = DeviceOutcome::kWaiting;
    return waiting;
  }
  waiting_ = false;
  std::string_view offered = bytes;
  bool faults = false;
  if (!printerFaultsAt.empty() && !bytes.empty() &&
      printerFaultsAt.front() < offered_ + bytes.size()) {
    // With 80 bytes taken, a fault at 100 and 50 offered, the first 20 go to the device; a
    // position already passed lets none through.
    std::size_t at = printerFaultsAt.front() < offered_ ? offered_ : printerFaultsAt.front();
    offered = bytes.substr(0, at - offered_);
    printerFaultsAt.pop_front();
    faults = true;
  }
  DeviceOutcome out = ShopDevices::writePrintJob(offered, waitMs);
  offered_ += out.taken;
  if (recordPrintJobs)
    printJobs.back().bytes.append(offered.substr(0, out.taken));
  // A fault from the device itself keeps its own cause.
  if (faults && out.kind != DeviceOutcome::kFault) {
    out.kind = DeviceOutcome::kFault;
    out.cause = "Scripted fault";
    out.device = "lpt" + std::to_string(printJobs.back().printer);
  }
  if (out.kind == DeviceOutcome::kFault)
    ++printerFaults;
  return out;
}

DeviceOutcome HeadlessPlatform::endPrintJob(int waitMs) {
  DeviceOutcome out = ShopDevices::endPrintJob(waitMs);
  if (out.kind == DeviceOutcome::kDone && !printJobs.empty())
    printJobs.back().ended = true;
  if (out.kind == DeviceOutcome::kFault)
    ++printerFaults;
  return out;
}

void HeadlessPlatform::abandonPrintJob() {
  ShopDevices::abandonPrintJob();
  if (!printJobs.empty())
    printJobs.back().abandoned = true;
}

DeviceOutcome HeadlessPlatform::writeSerialPort(const std::string& portText,
                                                std::string_view bytes,
                                                int waitMs) {
  if (!serialPortFault)
    return ShopDevices::writeSerialPort(portText, bytes, waitMs);
  DeviceOutcome out;
  out.kind = DeviceOutcome::kFault;
  out.cause = *serialPortFault;
  out.device = "com" + portText;
  return out;
}

bool HeadlessPlatform::commandInterpreterAvailable() {
  return !loginShell || givesPrompt(*loginShell);
}

// As the terminal runs it: the bell for an account whose shell gives no
// prompt; the launch planned without start-up files (nothing is run).
void HeadlessPlatform::runCommandInterpreter() {
  if (!commandInterpreterAvailable()) {
    bell();
    return;
  }
  ++commandInterpreterRuns;
  lastShellLaunch = loginShell ? prepareShell(*loginShell, {}) : ShellLaunch{};
}

void HeadlessPlatform::playTones(const std::vector<Tone>& tones) {
  tonesPlayed.insert(tonesPlayed.end(), tones.begin(), tones.end());
}

}  // namespace kv

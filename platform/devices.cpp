#include "platform/devices.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/file_modes.h"
#include "platform/shop_commands.h"
#include "platform/shop_directory.h"

namespace kv {

namespace {

// Major device number of the USB printer class driver (usblp).
constexpr unsigned kUsbPrinterMajor = 180;
// The PC BIOS printer status of a ready printer (selected, not busy).
constexpr int kReadyStatus = 0x90;

// Printer N's entry lptN, walked (see ShopEntry).
ShopEntry printerEntry(int number) {
  return ShopEntry("lpt" + std::to_string(number));
}

std::string causeOf(int err) {
  return std::strerror(err);
}

// How a printer entry or serial port is named in a report: the entry, and the
// link's target when it is a link.
std::string deviceName(const ShopEntry& entry) {
  return entry.isLink() ? entry.name() + " -> " + entry.linkText() : entry.name();
}

// An entry that does not exist, or a link to nothing: printing creates it as
// a spool file when its folder takes a new file. A link into /dev/ that
// leads nowhere is a device that is not there (an unplugged printer).
bool missingEntryCreatable(const ShopEntry& entry) {
  if (entry.isLink() && entry.linkText().starts_with("/dev/"))
    return false;
  return entry.creatable() && entry.accessible(W_OK);
}

// Whether the device the entry leads to is driven by the USB printer class driver.
bool isUsbPrinter(const ShopEntry& entry) {
  return major(entry.status().st_rdev) == kUsbPrinterMajor || entry.path().starts_with("/dev/usb/");
}

// The PC BIOS status byte for a status read with LPGETSTATUS.
int biosPrinterStatus(int status, bool usbPrinter) {
  if (usbPrinter)
    return 0x80 | (status & 0x30) | ((status & 0x08) ? 0 : 0x08);
  return (status & 0xF8) ^ 0x48;
}

// The BIOS status test: not busy forced on, acknowledge forced off, then exactly 0x90.
bool statusReady(int biosStatus) {
  return ((biosStatus | 0x80) & ~0x40 & 0xFF) == kReadyStatus;
}

bool isSpoolCommand(const ShopEntry& entry) {
  return entry.found() && S_ISREG(entry.status().st_mode) && (entry.status().st_mode & 0111) != 0 &&
         entry.accessible(X_OK);
}

// The milliseconds since `start`.
long millisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

// Whether fd takes data now: poll's answer at once. False too when the
// reader of a pipe has gone (the caller then opens the entry anew).
bool takesDataNow(int fd, bool& readerGone) {
  struct pollfd p {
    fd, POLLOUT, 0
  };
  readerGone = false;
  if (::poll(&p, 1, 0) != 1)
    return false;
  readerGone = (p.revents & (POLLERR | POLLHUP)) != 0;
  return !readerGone && (p.revents & POLLOUT) != 0;
}

// Waits up to waitMs for fd to take data.
void waitWritable(int fd, int waitMs) {
  struct pollfd p {
    fd, POLLOUT, 0
  };
  ::poll(&p, 1, waitMs);
}

// Writes what fd takes of bytes without blocking, waiting while it takes
// nothing, up to waitMs in all. Returns the outcome with the bytes taken.
DeviceOutcome writeSome(int fd, std::string_view bytes, int waitMs) {
  DeviceOutcome out;
  auto start = std::chrono::steady_clock::now();
  while (out.taken < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + out.taken, bytes.size() - out.taken);
    if (n > 0) {
      out.taken += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN) {
      long left = waitMs - millisecondsSince(start);
      if (left <= 0) {
        out.kind = DeviceOutcome::kWaiting;
        return out;
      }
      waitWritable(fd, static_cast<int>(left));
      continue;
    }
    out.kind = DeviceOutcome::kFault;
    out.cause = causeOf(n < 0 ? errno : EIO);
    return out;
  }
  return out;
}

// The process groups of the commands that run now, for endRunningCommandsNow.
volatile std::sig_atomic_t runningSpoolGroup = 0;
volatile std::sig_atomic_t runningDrawerGroup = 0;

DeviceOutcome fault(std::string cause, std::string device) {
  DeviceOutcome out;
  out.kind = DeviceOutcome::kFault;
  out.cause = std::move(cause);
  out.device = std::move(device);
  return out;
}

}  // namespace

void endRunningCommandsNow() {
  if (runningSpoolGroup > 0)
    ::kill(-static_cast<pid_t>(runningSpoolGroup), SIGKILL);
  if (runningDrawerGroup > 0)
    ::kill(-static_cast<pid_t>(runningDrawerGroup), SIGKILL);
}

ShopDevices::~ShopDevices() {
  if (job_.open)
    abandonPrintJob();
  stopDrawerRun();
  closeHeld();
  releasePrinterTurn();
}

ShopDevices::ShopDevices(ShopDevices&& other) noexcept {
  *this = std::move(other);
}

ShopDevices& ShopDevices::operator=(ShopDevices&& other) noexcept {
  if (this == &other)
    return *this;
  if (job_.open)
    abandonPrintJob();
  stopDrawerRun();
  closeHeld();
  job_ = std::move(other.job_);
  drawer_ = std::move(other.drawer_);
  other.drawer_ = DrawerRun{};
  heldNumber_ = other.heldNumber_;
  heldFd_ = other.heldFd_;
  other.job_ = Job{};
  other.heldFd_ = -1;
  other.heldNumber_ = 0;
  releasePrinterTurn();
  turnFd_ = other.turnFd_;
  turnNumber_ = other.turnNumber_;
  other.turnFd_ = -1;
  other.turnNumber_ = 0;
  return *this;
}

bool ShopDevices::takePrinterTurn(int number) {
  if (turnFd_ >= 0 && turnNumber_ == number)
    return true;
  releasePrinterTurn();
  if (number < 1)
    return true;
  // The shop's lock file, the user's (one of another user's is not used: no turn is taken).
  // Two jobs that start at once may both find it missing: the one whose
  // making fails because the other made it walks it anew and opens it.
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    ShopEntry entry("kassavander.lock");
    if (entry.found() && entry.refusal().empty() && S_ISREG(entry.status().st_mode))
      fd = entry.open(O_RDWR | O_NOCTTY);
    else if (entry.creatable())
      fd = entry.create(O_RDWR | O_NOCTTY, 0600);
    else
      break;
  }
  if (fd < 0)
    return true;
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = number;
  byte.l_len = 1;
  int result;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &byte);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int error = errno;
    ::close(fd);
    return error != EAGAIN && error != EACCES;
  }
  turnFd_ = fd;
  turnNumber_ = number;
  return true;
}

void ShopDevices::releasePrinterTurn() {
  if (turnFd_ >= 0)
    ::close(turnFd_);
  turnFd_ = -1;
  turnNumber_ = 0;
}

void ShopDevices::closeHeld() {
  if (heldFd_ >= 0)
    ::close(heldFd_);
  heldFd_ = -1;
  heldNumber_ = 0;
}

bool ShopDevices::printerReady(int number) {
  if (number < 1)
    return false;
  ShopEntry entry = printerEntry(number);
  if (!entry.refusal().empty())
    return false;  // the print job says why
  if (!entry.found())
    return entry.error() == ENOENT && missingEntryCreatable(entry);
  const struct stat& st = entry.status();
  if (S_ISREG(st.st_mode))
    return isSpoolCommand(entry) || entry.accessible(W_OK);
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
    return false;
  // A pipe or device is opened once and kept for the job that follows, so that
  // a reader never sees the test as an end of file.
  if (job_.open && job_.number == number && job_.fd >= 0 && !job_.spooled) {
    bool gone = false;
    return takesDataNow(job_.fd, gone);
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (heldNumber_ != number || heldFd_ < 0) {
      closeHeld();
      int fd = entry.open(O_WRONLY | O_NONBLOCK | O_NOCTTY);
      if (fd < 0)
        return false;
      heldFd_ = fd;
      heldNumber_ = number;
    }
    if (S_ISCHR(st.st_mode)) {
      int status = 0;
      if (::ioctl(heldFd_, LPGETSTATUS, &status) != 0)
        return errno == ENOTTY;  // a device without printer status (a terminal, /dev/null)
      return statusReady(biosPrinterStatus(status, isUsbPrinter(entry)));
    }
    bool readerGone = false;
    if (takesDataNow(heldFd_, readerGone))
      return true;
    if (!readerGone)
      return false;  // a reader that takes nothing now: the pipe is full
    closeHeld();     // the reader went away; a new one may be there
  }
  return false;
}

void ShopDevices::beginPrintJob(int number, const std::string& retryCopy) {
  if (job_.open)
    abandonPrintJob();
  job_ = Job{};
  job_.open = true;
  job_.number = number;
  job_.copyPath = retryCopy;
}

DeviceOutcome ShopDevices::jobFault(const std::string& cause) {
  return fault(cause, job_.device.empty() ? job_.entry : job_.device);
}

// Opens the job's printer entry at its first bytes: walked once, and what
// the walk found is what is opened (a spool command is walked again for each
// run, which runs the file that walk checked).
DeviceOutcome ShopDevices::openEntry() {
  ShopEntry entry = printerEntry(job_.number);
  job_.entry = entry.name();
  job_.device = deviceName(entry);
  if (!entry.refusal().empty())
    return jobFault(entry.refusal());
  int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY;
  if (!entry.found()) {
    if (entry.error() != ENOENT || !missingEntryCreatable(entry))
      return jobFault(causeOf(entry.error() != 0 ? entry.error() : ENOENT));
    // A missing entry becomes a spool file.
    int fd = entry.create(flags | O_APPEND, 0600);
    if (fd < 0)
      return jobFault(causeOf(errno));
    giveShopFileMode(fd);
    job_.fd = fd;
    return {};
  }
  const struct stat& st = entry.status();
  if (S_ISDIR(st.st_mode))
    return jobFault(causeOf(EISDIR));
  if (isSpoolCommand(entry)) {
    job_.spooled = true;
    return {};  // run, once the rule for commands allows it, at the first bytes
  }
  if (S_ISREG(st.st_mode)) {
    flags |= O_APPEND;
  } else if (S_ISFIFO(st.st_mode)) {
    job_.pipe = true;
    job_.checked = std::move(entry);
    if (heldNumber_ == job_.number && heldFd_ >= 0) {
      bool readerGone = false;
      takesDataNow(heldFd_, readerGone);
      if (!readerGone) {
        job_.fd = heldFd_;  // the pipe the ready test opened
        heldFd_ = -1;
        heldNumber_ = 0;
        return {};
      }
      closeHeld();  // its reader went away; a new one may be there
    }
    return {};  // opened when the first bytes are given
  } else if (!S_ISCHR(st.st_mode)) {
    return jobFault("Not a printer, a pipe or a file");
  } else if (heldNumber_ == job_.number && heldFd_ >= 0) {
    job_.fd = heldFd_;  // the device the ready test opened
    heldFd_ = -1;
    heldNumber_ = 0;
    return {};
  }
  int fd = entry.open(flags);
  if (fd < 0)
    return jobFault(causeOf(errno));
  job_.fd = fd;
  return {};
}

DeviceOutcome ShopDevices::writePrintJob(std::string_view bytes, int waitMs) {
  checkTerminal();
  if (!job_.open)
    beginPrintJob(1);
  if (job_.fd < 0 && !job_.spooled && !job_.pipe) {
    if (bytes.empty())
      return {};
    DeviceOutcome opened = openEntry();
    if (opened.kind == DeviceOutcome::kFault)
      return opened;
  }
  if (!job_.spooled && !job_.pipe) {
    DeviceOutcome out = writeSome(job_.fd, bytes, waitMs);
    if (out.kind == DeviceOutcome::kFault) {
      ::close(job_.fd);  // the next offer opens the entry anew
      job_.fd = -1;
      out.device = job_.device;
    }
    return out;
  }
  // A spool command or a pipe is given the job from its retry copy, so that a
  // run that fails, or a new reader after one that left, gets all of it; each
  // is fed as far as it takes data within the wait (the bytes offered straight
  // from memory while it keeps up), the rest when the job ends.
  if (job_.copyPath.empty())
    job_.heldCopy.append(bytes);
  job_.offered += bytes.size();
  DeviceOutcome out = feedFromCopy(waitMs, bytes);
  if (out.kind == DeviceOutcome::kWaiting)
    out.kind = DeviceOutcome::kDone;
  out.taken = bytes.size();
  return out;
}

// Walks the printer entry anew and, when the rule for commands allows it,
// runs the very file that walk checked.
DeviceOutcome ShopDevices::startSpoolRun() {
  ShopEntry entry = printerEntry(job_.number);
  job_.entry = entry.name();
  job_.device = deviceName(entry);
  if (std::string refused = commandRefusal(entry); !refused.empty())
    return jobFault(refused);
  if (!isSpoolCommand(entry))
    return jobFault(job_.entry + " is no longer a spool command: not run");
  CommandRun run;
  std::string cause = startCommand(entry, run);
  if (!cause.empty())
    return jobFault(cause);
  job_.command = run.pid;
  job_.group = run.pid;
  runningSpoolGroup = run.pid;
  job_.fd = run.input;
  // A pipe of 1 MiB takes a whole batch of the job while the command reads,
  // so that little of it is read back from the copy at the job's end (a
  // smaller pipe, where the system allows no more, only costs time).
  if (::fcntl(job_.fd, F_SETPIPE_SZ, 1 << 20) < 0) {
  }
  job_.errorFd = run.errors;
  job_.errors.clear();
  job_.sent = 0;
  job_.inputClosed = false;
  return {};
}

// Opens the pipe for a reader that is to get the job from its start.
DeviceOutcome ShopDevices::reopenPipe() {
  job_.sent = 0;
  job_.unread = 0;
  if (heldNumber_ == job_.number && heldFd_ >= 0) {
    bool readerGone = false;
    takesDataNow(heldFd_, readerGone);
    if (!readerGone) {
      job_.fd = heldFd_;  // the pipe a ready test opened meanwhile
      heldFd_ = -1;
      heldNumber_ = 0;
      return {};
    }
    closeHeld();
  }
  int fd = job_.checked.open(O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    return jobFault(err == ENXIO ? "No program reads the pipe" : causeOf(err));
  }
  job_.fd = fd;
  job_.sent = 0;
  job_.unread = 0;
  return {};
}

// Feeds the current run of the spool command, or the pipe's reader, as much of
// the job as it takes (starting a run, or opening the pipe, at the job's
// first bytes), waiting up to waitMs. `fresh` are the job's last bytes, still
// in memory: a run that has caught up is given them from there.
DeviceOutcome ShopDevices::feedFromCopy(int waitMs, std::string_view fresh) {
  if (job_.offered == 0)
    return {};
  collectErrors();
  if (job_.spooled && job_.command < 0) {
    DeviceOutcome started = startSpoolRun();
    if (started.kind == DeviceOutcome::kFault)
      return started;
  } else if (job_.pipe && job_.fd < 0) {
    DeviceOutcome opened = reopenPipe();
    if (opened.kind == DeviceOutcome::kFault)
      return opened;
  }
  if (job_.fd < 0)
    return {};  // all given, the input closed
  constexpr std::size_t kChunk = 64 * 1024;
  DeviceOutcome fed;
  while (job_.sent < job_.offered) {
    std::size_t want = std::min(kChunk, job_.offered - job_.sent);
    std::string_view piece;
    std::size_t freshStart = job_.offered - fresh.size();
    if (job_.sent >= freshStart) {
      piece = fresh.substr(job_.sent - freshStart, want);
    } else if (job_.copyPath.empty()) {
      piece = std::string_view(job_.heldCopy).substr(job_.sent, want);
    } else {
      if (job_.copyFd < 0)
        job_.copyFd = ::open(job_.copyPath.c_str(), O_RDONLY | O_CLOEXEC);
      chunk_.resize(want);
      ssize_t n = job_.copyFd < 0
                      ? -1
                      : ::pread(job_.copyFd, chunk_.data(), want, static_cast<off_t>(job_.sent));
      if (n <= 0)
        return jobFault((n < 0 ? causeOf(errno) : causeOf(EIO)) + " (" + job_.copyPath + ")");
      piece = std::string_view(chunk_).substr(0, static_cast<std::size_t>(n));
    }
    DeviceOutcome out = writeSome(job_.fd, piece, waitMs);
    job_.sent += out.taken;
    fed.taken += out.taken;
    if (out.kind == DeviceOutcome::kFault) {
      std::string cause = out.cause;
      if (job_.spooled) {
        stopSpoolRun();
        std::string said = lastErrorLine();
        return jobFault(said.empty() ? "The spool command stopped reading (" + cause + ")" : said);
      }
      ::close(job_.fd);  // a new reader gets the job from its start
      job_.fd = -1;
      return jobFault(cause == causeOf(EPIPE) ? "The pipe's reader left before the job's end"
                                              : cause);
    }
    if (out.kind == DeviceOutcome::kWaiting) {
      fed.kind = DeviceOutcome::kWaiting;
      return fed;
    }
    waitMs = 0;
  }
  return fed;
}

void ShopDevices::collectErrors() {
  collectErrorsFrom(job_.errorFd, job_.errors);
}

std::string ShopDevices::lastErrorLine() const {
  return lastLineOf(job_.errors);
}

// Waits up to waitMs for the spool command's run to end; kDone on status 0.
DeviceOutcome ShopDevices::awaitSpoolRun(int waitMs) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    collectErrors();
    int status = 0;
    pid_t done = ::waitpid(job_.command, &status, WNOHANG);
    if (done == job_.command) {
      job_.command = -1;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
      collectErrors();
      endCommandGroup();  // nothing the failed run started prints later
      job_.sent = 0;
      std::string said = lastErrorLine();
      if (!said.empty())
        return jobFault(said);
      if (WIFEXITED(status))
        return jobFault("The spool command ended with status " +
                        std::to_string(WEXITSTATUS(status)));
      return jobFault("The spool command ended by signal " + std::to_string(WTERMSIG(status)));
    }
    if (done < 0 && errno != EINTR) {
      job_.command = -1;
      job_.sent = 0;
      return jobFault(causeOf(errno));
    }
    if (millisecondsSince(start) >= waitMs) {
      DeviceOutcome out;
      out.kind = DeviceOutcome::kWaiting;
      return out;
    }
    awaitCommandEnd(job_.command, job_.errorFd, kCommandPollMilliseconds);
  }
}

// At the end of a job on a pipe, waiting up to waitMs: done when the reader
// has read every byte; bytes left in the pipe by a reader that has gone are a
// fault.
DeviceOutcome ShopDevices::awaitPipeDrained(int waitMs) {
  DeviceOutcome out;
  for (int waited = 0;; waited += kCommandPollMilliseconds) {
    int unread = 0;
    if (::ioctl(job_.fd, FIONREAD, &unread) != 0 || unread <= 0)
      return out;
    bool readerGone = false;
    takesDataNow(job_.fd, readerGone);
    if (readerGone) {
      ::close(job_.fd);  // a new reader gets the job from its start
      job_.fd = -1;
      return jobFault("The pipe's reader left " + std::to_string(unread) + " bytes unread");
    }
    auto left = static_cast<std::size_t>(unread);
    if (waited >= waitMs) {
      out.taken = job_.unread > left ? job_.unread - left : 0;
      job_.unread = left;
      out.kind = DeviceOutcome::kWaiting;
      return out;
    }
    sleepMilliseconds(kCommandPollMilliseconds);
  }
}

// Ends the spool command's process group: TERM, then KILL after a short grace.
void ShopDevices::endCommandGroup() {
  endGroup(job_.group, job_.command);
  job_.group = -1;
  runningSpoolGroup = 0;
}

void ShopDevices::stopSpoolRun() {
  if (job_.fd >= 0)
    ::close(job_.fd);
  job_.fd = -1;
  collectErrors();
  endCommandGroup();
  if (job_.command > 0) {
    int status = 0;
    while (::waitpid(job_.command, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (job_.errorFd >= 0)
    ::close(job_.errorFd);
  job_.errorFd = -1;
  job_.command = -1;
  job_.sent = 0;
}

DeviceOutcome ShopDevices::endPrintJob(int waitMs) {
  checkTerminal();
  if (!job_.open)
    return {};
  if (job_.spooled || job_.pipe) {
    if (job_.offered == 0) {
      abandonPrintJob();  // no bytes: no run of the command at all
      return {};
    }
    if (!job_.inputClosed) {
      DeviceOutcome fed = feedFromCopy(waitMs);
      if (fed.kind != DeviceOutcome::kDone)
        return fed;
      if (job_.pipe) {
        DeviceOutcome drained = awaitPipeDrained(waitMs);
        if (drained.kind != DeviceOutcome::kDone)
          return drained;
        abandonPrintJob();  // the reader sees the end of the job here
        return {};
      }
      ::close(job_.fd);  // the end of the job for the command
      job_.fd = -1;
      job_.inputClosed = true;
      fed.kind = DeviceOutcome::kWaiting;
      fed.taken = 0;
      return fed;  // asked again at once, to await the run's end
    }
    DeviceOutcome ended = awaitSpoolRun(waitMs);
    if (ended.kind == DeviceOutcome::kFault)
      job_.inputClosed = false;  // asked again: a new run
    if (ended.kind == DeviceOutcome::kDone) {
      job_.group = -1;  // printed: what the command left running is its own
      runningSpoolGroup = 0;
      abandonPrintJob();
    }
    return ended;
  }
  if (job_.fd >= 0)
    ::close(job_.fd);
  job_ = Job{};
  return {};
}

void ShopDevices::abandonPrintJob() {
  if (job_.spooled)
    stopSpoolRun();
  else if (job_.fd >= 0)
    ::close(job_.fd);
  if (job_.copyFd >= 0)
    ::close(job_.copyFd);
  if (job_.errorFd >= 0)
    ::close(job_.errorFd);
  job_ = Job{};
}

void ShopDevices::logMessage(const std::string& line) {
  ::syslog(LOG_WARNING, "%s", line.c_str());
}

DeviceOutcome ShopDevices::writeSerialPort(const std::string& portText,
                                           std::string_view bytes,
                                           int waitMs) {
  checkTerminal();
  ShopEntry entry("com" + portText);
  if (drawer_.command > 0 && bytes.empty() && drawer_.entry == entry.name())
    return awaitDrawerRun(waitMs);
  stopDrawerRun();  // a run left from an opening that timed out
  std::string device = deviceName(entry);
  if (!entry.refusal().empty())
    return fault(entry.refusal(), device);
  int fd = -1;
  if (!entry.found() && !entry.isLink() && entry.error() == ENOENT) {
    // No entry: the first serial ports by number.
    int number = 0;
    bool numeric = !portText.empty();
    for (char c : portText) {
      if (c < '0' || c > '9' || number > 64) {
        numeric = false;
        break;
      }
      number = number * 10 + (c - '0');
    }
    if (!numeric || number < 1 || number > 64)
      return fault(causeOf(ENOENT), device);
    device = "/dev/ttyS" + std::to_string(number - 1);
    fd = ::open(device.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } else if (!entry.found()) {
    // A link that leads nowhere (an unplugged USB adapter) is a fault of its
    // own; the pulse never goes to another port.
    return fault(causeOf(entry.error() != 0 ? entry.error() : ENOENT), device);
  } else if (isSpoolCommand(entry)) {
    return startDrawerRun(entry, bytes, waitMs);
  } else if (S_ISDIR(entry.status().st_mode)) {
    return fault(causeOf(EISDIR), device);
  } else if (!S_ISCHR(entry.status().st_mode) && !S_ISFIFO(entry.status().st_mode)) {
    // The pulse goes to a port (or a pipe's reader), never into a file.
    return fault(entry.name() + " is not a serial port: not used", device);
  } else {
    fd = entry.open(O_WRONLY | O_NONBLOCK | O_NOCTTY);
  }
  if (fd < 0)
    return fault(causeOf(errno), device);
  DeviceOutcome out = writeSome(fd, bytes, waitMs);
  ::close(fd);
  if (out.kind == DeviceOutcome::kFault)
    out.device = device;
  return out;
}

// Runs the drawer command `entry` leads to for one opening (the very file
// checked): the pulse on its standard input, then its exit awaited.
DeviceOutcome ShopDevices::startDrawerRun(const ShopEntry& entry,
                                          std::string_view bytes,
                                          int waitMs) {
  std::string device = deviceName(entry);
  if (std::string refused = commandRefusal(entry); !refused.empty())
    return fault(refused, device);
  CommandRun run;
  if (std::string cause = startCommand(entry, run); !cause.empty())
    return fault(cause, device);
  drawer_.command = run.pid;
  runningDrawerGroup = run.pid;
  drawer_.errorFd = run.errors;
  drawer_.errors.clear();
  drawer_.entry = entry.name();
  drawer_.device = device;
  writeSome(run.input, bytes, waitMs);  // a command that reads nothing is told by its status
  ::close(run.input);
  DeviceOutcome out = awaitDrawerRun(waitMs);
  out.taken = bytes.size();
  return out;
}

// Waits up to waitMs for the drawer command to end; kDone on status 0, else a
// fault with its last error line.
DeviceOutcome ShopDevices::awaitDrawerRun(int waitMs) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    collectErrorsFrom(drawer_.errorFd, drawer_.errors);
    int status = 0;
    pid_t done = ::waitpid(drawer_.command, &status, WNOHANG);
    if (done == drawer_.command || (done < 0 && errno != EINTR)) {
      drawer_.command = -1;
      collectErrorsFrom(drawer_.errorFd, drawer_.errors);
      std::string said = lastLineOf(drawer_.errors);
      std::string entry = drawer_.device;
      bool ok = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      stopDrawerRun();
      if (ok)
        return {};
      if (!said.empty())
        return fault(said, entry);
      if (done < 0)
        return fault(causeOf(errno), entry);
      return fault(
          WIFEXITED(status)
              ? "The drawer command ended with status " + std::to_string(WEXITSTATUS(status))
              : "The drawer command ended by signal " + std::to_string(WTERMSIG(status)),
          entry);
    }
    if (millisecondsSince(start) >= waitMs) {
      DeviceOutcome out;
      out.kind = DeviceOutcome::kWaiting;
      return out;
    }
    awaitCommandEnd(drawer_.command, drawer_.errorFd, kCommandPollMilliseconds);
  }
}

// Ends what is left of a drawer command's run.
void ShopDevices::stopDrawerRun() {
  if (drawer_.command > 0) {
    pid_t leader = drawer_.command;
    endGroup(drawer_.command, leader);
    int status = 0;
    while (leader > 0 && ::waitpid(leader, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (drawer_.errorFd >= 0)
    ::close(drawer_.errorFd);
  drawer_ = DrawerRun{};
  runningDrawerGroup = 0;
}

}  // namespace kv

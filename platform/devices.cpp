#include "platform/devices.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/shop_directory.h"

extern char** environ;

namespace kv {

namespace {

// Major device number of the USB printer class driver (usblp).
constexpr unsigned kUsbPrinterMajor = 180;
// The PC BIOS printer status of a ready printer (selected, not busy).
constexpr int kReadyStatus = 0x90;
// How often a spool command's end is looked for while the job waits for it.
constexpr int kExitPollMilliseconds = 5;

std::string printerEntry(int number) {
  return resolveShopName("lpt" + std::to_string(number));
}

std::string causeOf(int err) {
  return std::strerror(err);
}

// The target a link names, or "" when path is no link.
std::string linkTarget(const std::string& path) {
  char link[4096];
  ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

// The directory part of path ("." for a bare name).
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// How a printer entry or serial port is named in a report: the entry, and the
// link's target when it is a link.
std::string deviceName(const std::string& path) {
  std::string target = linkTarget(path);
  return target.empty() ? path : path + " -> " + target;
}

// An entry that does not exist, or a link to nothing: printing creates it as
// a spool file when its directory takes a new file. A link into /dev/ that
// leads nowhere is a device that is not there (an unplugged printer).
bool missingEntryCreatable(const std::string& path) {
  std::string target = path;
  std::string named = linkTarget(path);
  if (!named.empty()) {
    if (named.rfind("/dev/", 0) == 0)
      return false;
    target = named[0] == '/' ? named : directoryOf(path) + "/" + named;
  }
  return ::access(directoryOf(target).c_str(), W_OK) == 0;
}

// Whether the device at path is driven by the USB printer class driver.
bool isUsbPrinter(const std::string& path, const struct stat& entry) {
  if (major(entry.st_rdev) == kUsbPrinterMajor)
    return true;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr)
    return false;
  bool usb = std::string_view(real).starts_with("/dev/usb/");
  std::free(real);
  return usb;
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

bool isSpoolCommand(const std::string& path, const struct stat& entry) {
  return S_ISREG(entry.st_mode) && (entry.st_mode & 0111) != 0 && ::access(path.c_str(), X_OK) == 0;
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

void sleepMilliseconds(int ms) {
  struct timespec t {
    ms / 1000, (ms % 1000) * 1'000'000L
  };
  ::nanosleep(&t, nullptr);
}

// Writes what fd takes of bytes without blocking, waiting up to waitMs when it
// takes nothing. Returns the outcome with the bytes taken.
DeviceOutcome writeSome(int fd, std::string_view bytes, int waitMs) {
  DeviceOutcome out;
  bool waited = false;
  while (out.taken < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + out.taken, bytes.size() - out.taken);
    if (n > 0) {
      out.taken += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN) {
      if (waited || waitMs <= 0) {
        out.kind = DeviceOutcome::kWaiting;
        return out;
      }
      waitWritable(fd, waitMs);
      waited = true;
      continue;
    }
    out.kind = DeviceOutcome::kFault;
    out.cause = causeOf(n < 0 ? errno : EIO);
    return out;
  }
  return out;
}

DeviceOutcome fault(std::string cause, std::string device) {
  DeviceOutcome out;
  out.kind = DeviceOutcome::kFault;
  out.cause = std::move(cause);
  out.device = std::move(device);
  return out;
}

}  // namespace

ShopDevices::~ShopDevices() {
  if (job_.open)
    abandonPrintJob();
  closeHeld();
}

ShopDevices::ShopDevices(ShopDevices&& other) noexcept {
  *this = std::move(other);
}

ShopDevices& ShopDevices::operator=(ShopDevices&& other) noexcept {
  if (this == &other)
    return *this;
  if (job_.open)
    abandonPrintJob();
  closeHeld();
  job_ = std::move(other.job_);
  heldNumber_ = other.heldNumber_;
  heldFd_ = other.heldFd_;
  other.job_ = Job{};
  other.heldFd_ = -1;
  other.heldNumber_ = 0;
  return *this;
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
  std::string path = printerEntry(number);
  struct stat entry;
  if (::stat(path.c_str(), &entry) != 0)
    return errno == ENOENT && missingEntryCreatable(path);
  if (S_ISREG(entry.st_mode))
    return isSpoolCommand(path, entry) || ::access(path.c_str(), W_OK) == 0;
  if (!S_ISCHR(entry.st_mode) && !S_ISFIFO(entry.st_mode))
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
      int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0)
        return false;
      heldFd_ = fd;
      heldNumber_ = number;
    }
    if (S_ISCHR(entry.st_mode)) {
      int status = 0;
      if (::ioctl(heldFd_, LPGETSTATUS, &status) != 0)
        return errno == ENOTTY;  // a device without printer status (a terminal, /dev/null)
      return statusReady(biosPrinterStatus(status, isUsbPrinter(path, entry)));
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

void ShopDevices::beginPrintJob(int number) {
  if (job_.open)
    abandonPrintJob();
  job_ = Job{};
  job_.open = true;
  job_.number = number;
}

DeviceOutcome ShopDevices::jobFault(const std::string& cause) {
  return fault(cause, deviceName(job_.entry));
}

// Opens the job's printer entry at its first bytes.
DeviceOutcome ShopDevices::openEntry() {
  job_.entry = printerEntry(job_.number);
  const std::string& path = job_.entry;
  struct stat entry;
  int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (::stat(path.c_str(), &entry) != 0) {
    int err = errno;
    if (err != ENOENT || !missingEntryCreatable(path))
      return jobFault(causeOf(err));
    flags |= O_APPEND | O_CREAT;  // a missing entry becomes a spool file
  } else if (S_ISDIR(entry.st_mode)) {
    return jobFault(causeOf(EISDIR));
  } else if (isSpoolCommand(path, entry)) {
    job_.spooled = true;
    return {};
  } else if (S_ISREG(entry.st_mode)) {
    flags |= O_APPEND;
  } else if (!S_ISCHR(entry.st_mode) && !S_ISFIFO(entry.st_mode)) {
    return jobFault("Not a printer, a pipe or a file");
  } else if (heldNumber_ == job_.number && heldFd_ >= 0) {
    bool readerGone = false;
    takesDataNow(heldFd_, readerGone);
    if (!readerGone) {
      job_.fd = heldFd_;  // the pipe or device the ready test opened
      heldFd_ = -1;
      heldNumber_ = 0;
      return {};
    }
    closeHeld();  // its reader went away; a new one may be there
  }
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    int err = errno;
    if (err == ENXIO && S_ISFIFO(entry.st_mode))
      return jobFault("No program reads the pipe");
    return jobFault(causeOf(err));
  }
  job_.fd = fd;
  return {};
}

DeviceOutcome ShopDevices::writePrintJob(std::string_view bytes, int waitMs) {
  if (!job_.open)
    beginPrintJob(1);
  if (job_.fd < 0 && !job_.spooled) {
    if (bytes.empty())
      return {};
    DeviceOutcome opened = openEntry();
    if (opened.kind == DeviceOutcome::kFault)
      return opened;
  }
  if (!job_.spooled) {
    DeviceOutcome out = writeSome(job_.fd, bytes, waitMs);
    if (out.kind == DeviceOutcome::kFault) {
      ::close(job_.fd);  // the next offer opens the entry anew
      job_.fd = -1;
      out.device = deviceName(job_.entry);
    }
    return out;
  }
  // A spool command: the job is kept whole, so that a run that fails can be
  // repeated with all of it; each run is fed as far as it takes data now.
  job_.copy.append(bytes);
  DeviceOutcome out = feedSpoolRun(0);
  if (out.kind == DeviceOutcome::kWaiting)
    out.kind = DeviceOutcome::kDone;
  out.taken = bytes.size();
  return out;
}

DeviceOutcome ShopDevices::startSpoolRun() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return jobFault(causeOf(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);  // the program ignores them; the command must not
  sigaddset(&signals, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string path = job_.entry.find('/') == std::string::npos ? "./" + job_.entry : job_.entry;
  char* direct[] = {path.data(), nullptr};
  std::string shell = "/bin/sh";
  char* throughShell[] = {shell.data(), path.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, direct, environ);
  if (rc == ENOEXEC)  // a script without a #! line is a shell script
    rc = ::posix_spawn(&pid, shell.c_str(), &actions, &attributes, throughShell, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return jobFault(causeOf(rc));
  }
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  job_.command = pid;
  job_.fd = fds[1];
  job_.sent = 0;
  return {};
}

// Feeds the current run of the spool command (starting it at the job's first
// bytes) as much of the job as it takes, waiting up to waitMs.
DeviceOutcome ShopDevices::feedSpoolRun(int waitMs) {
  if (job_.copy.empty())
    return {};
  if (job_.command < 0) {
    DeviceOutcome started = startSpoolRun();
    if (started.kind == DeviceOutcome::kFault)
      return started;
  }
  if (job_.fd < 0)
    return {};  // all given, the input closed
  std::string_view rest = std::string_view(job_.copy).substr(job_.sent);
  DeviceOutcome out = writeSome(job_.fd, rest, waitMs);
  job_.sent += out.taken;
  if (out.kind == DeviceOutcome::kFault) {
    std::string cause = out.cause;
    stopSpoolRun();
    return jobFault("The spool command stopped reading (" + cause + ")");
  }
  return out;
}

// Waits up to waitMs for the spool command's run to end; kDone on status 0.
DeviceOutcome ShopDevices::awaitSpoolRun(int waitMs) {
  for (int waited = 0;; waited += kExitPollMilliseconds) {
    int status = 0;
    pid_t done = ::waitpid(job_.command, &status, WNOHANG);
    if (done == job_.command) {
      job_.command = -1;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
      job_.sent = 0;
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
    if (waited >= waitMs) {
      DeviceOutcome out;
      out.kind = DeviceOutcome::kWaiting;
      return out;
    }
    sleepMilliseconds(kExitPollMilliseconds);
  }
}

void ShopDevices::stopSpoolRun() {
  if (job_.fd >= 0)
    ::close(job_.fd);
  job_.fd = -1;
  if (job_.command > 0) {
    ::kill(job_.command, SIGKILL);
    int status = 0;
    while (::waitpid(job_.command, &status, 0) < 0 && errno == EINTR) {
    }
  }
  job_.command = -1;
  job_.sent = 0;
}

DeviceOutcome ShopDevices::endPrintJob(int waitMs) {
  if (!job_.open)
    return {};
  if (job_.spooled) {
    if (job_.copy.empty()) {
      job_ = Job{};  // no bytes: no run of the command at all
      return {};
    }
    if (job_.fd >= 0 || job_.command < 0) {
      DeviceOutcome fed = feedSpoolRun(waitMs);
      if (fed.kind != DeviceOutcome::kDone)
        return fed;
      ::close(job_.fd);  // the end of the job for the command
      job_.fd = -1;
      fed.kind = DeviceOutcome::kWaiting;
      fed.taken = 0;
      return fed;  // asked again at once, to await the run's end
    }
    DeviceOutcome ended = awaitSpoolRun(waitMs);
    if (ended.kind == DeviceOutcome::kDone)
      job_ = Job{};
    return ended;
  }
  if (job_.fd >= 0)
    ::close(job_.fd);  // a reader of a pipe sees the end of the job here
  job_ = Job{};
  return {};
}

void ShopDevices::abandonPrintJob() {
  if (job_.spooled)
    stopSpoolRun();
  else if (job_.fd >= 0)
    ::close(job_.fd);
  job_ = Job{};
}

DeviceOutcome ShopDevices::writeSerialPort(const std::string& portText,
                                           std::string_view bytes,
                                           int waitMs) {
  std::string path = resolveShopName("com" + portText);
  struct stat entry;
  if (::lstat(path.c_str(), &entry) != 0) {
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
    if (numeric && number >= 1 && number <= 64)
      path = "/dev/ttyS" + std::to_string(number - 1);
  }
  // A link that leads nowhere (an unplugged USB adapter) is a fault of its own;
  // the pulse never goes to another port.
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::string cause = causeOf(errno);
    return fault(cause, deviceName(path));
  }
  DeviceOutcome out = writeSome(fd, bytes, waitMs);
  ::close(fd);
  if (out.kind == DeviceOutcome::kFault)
    out.device = deviceName(path);
  return out;
}

}  // namespace kv

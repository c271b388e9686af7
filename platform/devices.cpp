#include "platform/devices.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "console/errors.h"
#include "platform/shop_directory.h"

namespace kv {

namespace {

std::string printerEntry(int number) {
  return resolveShopName("lpt" + std::to_string(number));
}

void writeAll(int fd, std::string_view bytes, const std::string& what) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      int err = errno;
      ::close(fd);
      failWithErrno(err, what);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Major device number of the USB printer class driver (usblp).
constexpr unsigned kUsbPrinterMajor = 180;
// The PC BIOS printer status of a ready printer (selected, not busy).
constexpr int kReadyStatus = 0x90;

// Whether path opens for writing now without blocking (a pipe: a reader holds it open).
bool opensForWriting(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return false;
  ::close(fd);
  return true;
}

// The directory part of path ("." for a bare name).
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A missing entry is created by printing: ready when its directory takes a new
// file. A link to a device that is not there (an unplugged printer) is not ready.
bool missingEntryCreatable(const std::string& path) {
  std::string target = path;
  char link[4096];
  ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
  if (n > 0) {
    std::string named(link, static_cast<std::size_t>(n));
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

// A character device: the printer's status; a device with no printer status
// (a terminal, /dev/null) is ready when it opened for writing.
bool printerDeviceReady(const std::string& path, const struct stat& entry) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return false;
  int status = 0;
  int rc = ::ioctl(fd, LPGETSTATUS, &status);
  int err = errno;
  ::close(fd);
  if (rc != 0)
    return err == ENOTTY;
  return statusReady(biosPrinterStatus(status, isUsbPrinter(path, entry)));
}

}  // namespace

bool printerPathReady(const std::string& path) {
  struct stat entry;
  if (::stat(path.c_str(), &entry) != 0)
    return errno == ENOENT && missingEntryCreatable(path);
  if (S_ISCHR(entry.st_mode))
    return printerDeviceReady(path, entry);
  if (S_ISREG(entry.st_mode) || S_ISFIFO(entry.st_mode))
    return opensForWriting(path);
  return false;
}

void writeToPrinterPath(const std::string& path, std::string_view bytes) {
  // Only a missing entry becomes a spool file; a dangling link (an unplugged
  // printer) is not created. A pipe without a reader fails at once instead of
  // hanging; the writes themselves then block as a printer's do.
  struct stat entry;
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (::lstat(path.c_str(), &entry) != 0)
    flags |= O_CREAT;
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    if (errno == ENXIO || errno == ENOENT || errno == ENODEV)
      fail("Device timeout", path);
    failWithErrno(errno, path);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  writeAll(fd, bytes, path);
  ::close(fd);
}

std::string serialPortPath(const std::string& portText) {
  std::string entry = resolveShopName("com" + portText);
  if (::access(entry.c_str(), F_OK) == 0)
    return entry;
  int number = 0;
  for (char c : portText) {
    if (c < '0' || c > '9')
      return entry;
    number = number * 10 + (c - '0');
    if (number > 64)
      return entry;
  }
  if (portText.empty() || number < 1)
    return entry;
  return "/dev/ttyS" + std::to_string(number - 1);
}

bool ShopDevices::printerReady(int number) {
  return printerPathReady(printerEntry(number));
}

void ShopDevices::printBytes(std::string_view bytes) {
  writeToPrinterPath(printerEntry(1), bytes);
}

void ShopDevices::sendToSerialPort(const std::string& portText, std::string_view bytes) {
  std::string path = serialPortPath(portText);
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    fail("Device fault", "COM" + portText + " (" + path + ")");
  writeAll(fd, bytes, "COM" + portText);
  ::close(fd);
}

}  // namespace kv

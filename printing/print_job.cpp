#include "printing/print_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_modes.h"
#include "platform/shop_directory.h"

namespace kv {

namespace {

// Where the printouts given up are kept, in the shop directory.
constexpr const char* kUnprintedFolder = "unprinted";
// Names tried for one kind before the copy counts as failed.
constexpr int kNamesTried = 1000;

std::string causeOf(int err) {
  return std::strerror(err);
}

}  // namespace

PrintoutCopy::~PrintoutCopy() {
  keep();
}

std::string PrintoutCopy::begin(const std::string& kind) {
  keep();
  refusal_.clear();
  // The folder is used only when it (and every link on its way) is the
  // user's; one of another user's gets no copy (the printout still prints).
  ShopEntry entry(kUnprintedFolder);
  int made = 0;  // why the folder could not be made, when it could not
  if (!entry.found() && entry.refusal().empty()) {
    if (entry.createFolder(0700) == 0 || errno == EEXIST)
      entry = ShopEntry(kUnprintedFolder);
    else
      made = errno;
  }
  std::string folder = entry.name();
  if (!entry.refusal().empty()) {
    refusal_ = entry.refusal();
    return {};
  }
  if (!entry.found())
    return causeOf(made != 0            ? made
                   : entry.error() != 0 ? entry.error()
                                        : ENOENT) +
           " (" + folder + ")";
  if (!S_ISDIR(entry.status().st_mode))
    return causeOf(ENOTDIR) + " (" + folder + ")";
  int dir = entry.open(O_RDONLY | O_DIRECTORY);
  if (dir < 0)
    return causeOf(errno) + " (" + folder + ")";
  mode_t mode = shopFileMode();
  for (int n = 1; n <= kNamesTried; ++n) {
    std::string name = kind + (n == 1 ? "" : "-" + std::to_string(n)) + ".prn";
    int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(dir);
      // Made 0600, then given the shop's mode before anything is in it.
      if (mode != 0600 && ::fchmod(fd, mode) != 0) {
        // It stays 0600: narrower, never wider.
      }
      fd_ = fd;
      path_ = folder + "/" + name;
      size_ = 0;
      return {};
    }
    if (errno != EEXIST) {
      int err = errno;
      ::close(dir);
      return causeOf(err) + " (" + folder + "/" + name + ")";
    }
  }
  ::close(dir);
  return causeOf(EEXIST) + " (" + folder + "/" + kind + ".prn)";
}

std::string PrintoutCopy::append(std::string_view bytes) {
  if (fd_ < 0)
    return causeOf(EBADF) + " (" + kUnprintedFolder + ")";
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      // Nothing of these bytes stays, so that an offer made again appends them once.
      if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0 ||
          ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0)
        err = errno;
      return causeOf(err) + " (" + path_ + ")";
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += bytes.size();
  return {};
}

void PrintoutCopy::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  fd_ = -1;
  path_.clear();
  size_ = 0;
}

void PrintoutCopy::keep() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace kv

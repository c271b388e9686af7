#include "console/print_job.h"

#include <fcntl.h>
#include <pwd.h>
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

// Whether `uid` may own what the program uses: the user or root.
bool ownerAccepted(uid_t uid) {
  return uid == ::geteuid() || uid == 0;
}

// The name of the account `uid`, else its number.
std::string accountName(uid_t uid) {
  if (const passwd* entry = ::getpwuid(uid); entry != nullptr && entry->pw_name != nullptr)
    return entry->pw_name;
  return "user " + std::to_string(uid);
}

// Why the folder (made or found) is not used for copies, "" when it is: a
// folder (or a link) of another user's would give them the printouts.
std::string refusalOf(const std::string& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) ||
      ownerAccepted(st.st_uid))
    return {};
  return folder + " belongs to " + accountName(st.st_uid) + ": not used";
}

}  // namespace

PrintoutCopy::~PrintoutCopy() {
  keep();
}

std::string PrintoutCopy::begin(const std::string& kind) {
  keep();
  refusal_.clear();
  std::string folder = resolveShopName(kUnprintedFolder);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return causeOf(errno) + " (" + folder + ")";
  refusal_ = refusalOf(folder);
  if (!refusal_.empty())
    return {};
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return causeOf(ENOTDIR) + " (" + folder + ")";
  mode_t mode = shopFileMode();
  for (int n = 1; n <= kNamesTried; ++n) {
    std::string name = folder + "/" + kind + (n == 1 ? "" : "-" + std::to_string(n)) + ".prn";
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Made 0600, then given the shop's mode before anything is in it.
      if (mode != 0600 && ::fchmod(fd, mode) != 0) {
        // It stays 0600: narrower, never wider.
      }
      fd_ = fd;
      path_ = name;
      size_ = 0;
      return {};
    }
    if (errno != EEXIST)
      return causeOf(errno) + " (" + name + ")";
  }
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
      // A write that returns 0 sets no errno, so ENOSPC stands in as the cause.
      int err = n < 0 ? errno : ENOSPC;
      // Nothing of these bytes stays, so that an offer made again appends them once.
      if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0 ||
          ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0)
        err = errno;
      return causeOf(err) + " (" + path_ + ")";
    }
    done += static_cast<std::size_t>(n);
  }
  // Raised only after the last byte is written, so a failed append can cut back to the old end.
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
  // path_ stays set, so PrinterOutput::endJob can still report where the copy lies.
  fd_ = -1;
  size_ = 0;
}

}  // namespace kv

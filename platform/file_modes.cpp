#include "platform/file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shop_directory.h"

namespace kv {

namespace {

// The configuration file, whose mode the new files take (its name in the shop layer, too).
constexpr const char* kConfigurationFile = "posdata.cfg";

}  // namespace

mode_t shopFileMode() {
  ShopEntry entry(kConfigurationFile);
  if (!entry.found() || !entry.refusal().empty() || !S_ISREG(entry.status().st_mode))
    return 0600;
  return (entry.status().st_mode & 0666) | 0600;
}

void giveShopFileMode(int fd) {
  mode_t mode = shopFileMode() & 07777;
  if (mode != 0600 && ::fchmod(fd, mode) != 0) {
    // The file stays 0600: narrower than asked, never wider.
  }
}

int openCreatingWithMode(const std::string& path, int flags, mode_t mode) {
  if ((flags & O_CREAT) == 0)
    return ::open(path.c_str(), flags);
  for (int attempt = 0; attempt < 10; ++attempt) {
    int fd = ::open(path.c_str(), flags | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      if ((mode & 07777) != 0600 && ::fchmod(fd, mode & 07777) != 0) {
        // The file stays 0600: narrower than asked, never wider.
      }
      return fd;
    }
    if (errno != EEXIST)
      return -1;
    // There already: opened as it is, unless it went meanwhile.
    fd = ::open(path.c_str(), flags & ~(O_CREAT | O_EXCL));
    if (fd >= 0 || errno != ENOENT)
      return fd;
    // A link to a file not yet there: the file is made where it leads, 0600.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return ::open(path.c_str(), flags & ~O_EXCL, 0600);
  }
  errno = EEXIST;
  return -1;
}

}  // namespace kv

#include "shop/shop_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "console/errors.h"

namespace kv {

namespace {

// The descriptor of the shop directory while the lock is held, else -1.
int lockDescriptor = -1;

constexpr const char* kShopDirectory = "the shop directory";

}  // namespace

bool takeShopLock() {
  if (lockDescriptor >= 0)
    return true;
  // Opened read-only, the directory itself: no file is created, and a
  // save that renames a file over another leaves the lock in place.
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    failWithErrno(errno, kShopDirectory);
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
      return false;
    failWithErrno(error, kShopDirectory);
  }
  lockDescriptor = fd;
  return true;
}

void releaseShopLock() {
  if (lockDescriptor < 0)
    return;
  ::close(lockDescriptor);
  lockDescriptor = -1;
}

}  // namespace kv

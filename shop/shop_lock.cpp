#include "shop/shop_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "numbers/errors.h"

namespace kv {

namespace {

// The descriptor of the lock file while the lock is held, else -1.
int lockDescriptor = -1;

// The name of the account `uid`, else its number.
std::string accountName(uid_t uid) {
  if (const passwd* entry = ::getpwuid(uid); entry != nullptr && entry->pw_name != nullptr)
    return entry->pw_name;
  return "user " + std::to_string(uid);
}

[[noreturn]] void refuse(const std::string& why) {
  fail(std::string(kShopLockFileName) + " " + why +
       ": the shop directory cannot be locked. Remove it, then start again");
}

}  // namespace

int openShopLockFile() {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  // Made anew (never through an entry that is there), else opened as it is.
  for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
    fd = ::open(kShopLockFileName, kFlags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST)
      fd = ::open(kShopLockFileName, kFlags);
    if (fd < 0 && errno != ENOENT)
      break;
  }
  if (fd < 0) {
    if (errno == ELOOP)
      refuse("is a link");
    if (errno == EISDIR)
      refuse("is not a plain file");
    failWithErrno(errno, kShopLockFileName);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    failWithErrno(error, kShopLockFileName);
  }
  std::string why;
  if (!S_ISREG(st.st_mode))
    why = "is not a plain file";
  else if (st.st_uid != ::geteuid())
    why = "belongs to " + accountName(st.st_uid);
  else if (st.st_nlink != 1)
    why = "has another name too (a hard link)";
  // The user's own file: nobody else may open it.
  else if ((st.st_mode & 0077) != 0 && ::fchmod(fd, 0600) != 0)
    why = "cannot be made private";
  if (!why.empty()) {
    ::close(fd);
    refuse(why);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool takeShopLock() {
  if (lockDescriptor >= 0)
    return true;
  int fd = openShopLockFile();
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
      return false;
    failWithErrno(error, kShopLockFileName);
  }
  lockDescriptor = fd;
  return true;
}

int shopLockDescriptor() {
  return lockDescriptor;
}

void releaseShopLock() {
  if (lockDescriptor < 0)
    return;
  ::close(lockDescriptor);
  lockDescriptor = -1;
}

}  // namespace kv

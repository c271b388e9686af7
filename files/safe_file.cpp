#include "files/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "files/data_file.h"
#include "numbers/errors.h"
#include "platform/file_modes.h"

namespace kv {
namespace {

// Writes all bytes, going on after partial writes; false with errno set.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Flushes a file to the disk; a file that cannot be flushed (EINVAL) counts
// as flushed.
bool flushToDisk(int fd) {
  return ::fsync(fd) == 0 || errno == EINVAL;
}

// The directory part of a path ("." for a bare name) and the name part.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The file a path names after following its links (the path itself when it
// is no link); a link that dangles gives the path it points to.
std::string linkTarget(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return path;
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0)
      return path;
    std::string pointed(buffer.data(), static_cast<std::size_t>(n));
    if (pointed[0] != '/') {
      auto [directory, base] = splitPath(path);
      pointed = directory + "/" + pointed;
    }
    path = pointed;
  }
  return path;
}

// 64 random bits for a name nobody can guess beforehand.
std::uint64_t randomBits() {
  std::uint64_t bits = 0;
  ssize_t n;
  do {
    n = ::getrandom(&bits, sizeof bits, 0);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof bits)) {
    std::random_device device;
    bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  return bits;
}

// The length the file keeps when an end-of-file mark that ends it is cut
// off: the offset of the first mark of the run of marks and line ends that
// ends the file, else its size. -1 (errno set) when it cannot be read.
off_t lengthWithoutEndMark(int fd, off_t size) {
  off_t keep = size;
  char block[4096];
  for (off_t end = size; end > 0;) {
    off_t start =
        end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
    ssize_t n = ::pread(fd, block, static_cast<std::size_t>(end - start), start);
    if (n != end - start)
      return n < 0 ? -1 : keep;
    for (off_t k = end - start; k-- > 0;) {
      if (block[k] != '\r' && block[k] != '\n' && block[k] != kDataFileEndMark)
        return keep;
      if (block[k] == kDataFileEndMark)
        keep = start + k;
    }
    end = start;
  }
  return keep;
}

}  // namespace

std::string replacedFilePath(const std::string& name) {
  ShopEntry entry = checkedShopEntry(name);
  if (entry.found() || entry.creatable())
    return entry.path();
  return linkTarget(entry.name());  // a link that leads nowhere: the path it names
}

namespace {

// A link whose target is missing (a data disk that is not mounted) is never
// written through: a new empty file there would start the shop's files again.
void refuseDanglingLink(const std::string& name) {
  ShopEntry entry = checkedShopEntry(name);
  if (!entry.isLink() || entry.found())
    return;
  fail("File not found", name + " (a link to " + linkTarget(entry.name()) + ")");
}

}  // namespace

void replaceFile(const std::string& name, std::string_view contents,
                 const ReplaceOptions& options) {
  std::string target = shopFileName(name);
  struct stat old;
  bool hadOld = false;
  if (options.followLink) {
    refuseDanglingLink(name);
    // A link stays a link: its target is what is replaced.
    target = replacedFilePath(name);
    hadOld = ::lstat(target.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode))
      fail("Not a regular file", name);
  }
  auto [directory, base] = splitPath(target);
  // The new file has its mode (the old one's, a new one the shop's) from the start.
  mode_t mode = options.mode ? *options.mode : hadOld ? old.st_mode & 07777 : shopFileMode();
  std::string temporary;
  int fd = createTemporaryFile(target, temporary, mode);
  if (fd < 0)
    failWithErrno(errno, name);
  bool written = writeAll(fd, contents) && flushToDisk(fd);
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    failWithErrno(error, name);
  }
  int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0)
    failWithErrno(errno, name);
  bool flushed = flushToDisk(dir);
  error = errno;
  ::close(dir);
  if (!flushed)
    failWithErrno(error, name);
}

ScratchFileReplacement::ScratchFileReplacement(std::string name) : name_(std::move(name)) {}

ScratchFileReplacement::~ScratchFileReplacement() {
  if (fd_ >= 0)
    ::close(fd_);
  if (!temporary_.empty())
    ::unlink(temporary_.c_str());
}

// The temporary file beside the entry replaced. A scratch file is the
// program's own: an entry of its name (a link included, whoever made it) is
// replaced, never followed or written through, and the new file has the
// shop's mode, not the old entry's.
void ScratchFileReplacement::open() {
  target_ = shopFileName(name_);
  std::string temporary;
  fd_ = createTemporaryFile(target_, temporary, shopFileMode());
  if (fd_ < 0)
    failWithErrno(errno, name_);
  temporary_ = temporary;
}

void ScratchFileReplacement::failWith(int error) {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty())
    ::unlink(temporary_.c_str());
  temporary_.clear();
  failWithErrno(error, name_);
}

void ScratchFileReplacement::write(std::string_view bytes) {
  if (fd_ < 0 && temporary_.empty())
    open();
  if (!writeAll(fd_, bytes))
    failWith(errno);
}

void ScratchFileReplacement::commit() {
  if (fd_ < 0 && temporary_.empty())
    open();
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0)
    failWith(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0)
    failWith(errno);
  temporary_.clear();
}

void appendToFile(const std::string& name, std::string_view contents) {
  appendToFile(name, 0, [&](std::string_view) { return std::optional<std::string>(contents); });
}

bool appendToFile(const std::string& name,
                  std::size_t tailBytes,
                  const std::function<std::optional<std::string>(std::string_view tail)>& contents) {
  refuseDanglingLink(name);
  int fd = openDataFile(name, O_RDWR | O_APPEND | O_CREAT);
  struct stat before;
  bool written = ::fstat(fd, &before) == 0;
  int error = errno;
  std::string tail;
  if (written && tailBytes > 0 && before.st_size > 0) {
    off_t from = before.st_size > static_cast<off_t>(tailBytes)
                     ? before.st_size - static_cast<off_t>(tailBytes)
                     : 0;
    tail.resize(static_cast<std::size_t>(before.st_size - from));
    ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
    written = n >= 0;
    error = errno;
    tail.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  std::optional<std::string> made;
  if (written) {
    made = contents(tail);
    if (!made) {
      ::close(fd);
      return false;
    }
  }
  // An end-of-file mark that ends the file is cut off; a last line without
  // its line end gets one, so the new bytes stand on lines of their own. A
  // lone CR ends a line, as the readers take it.
  off_t keep = written ? lengthWithoutEndMark(fd, before.st_size) : -1;
  std::string bytes;
  if (keep < 0) {
    written = false;
    error = errno;
  } else {
    char last = '\n';
    if (keep > 0 && ::pread(fd, &last, 1, keep - 1) != 1)
      last = '\n';
    if (last != '\n' && last != '\r')
      bytes = "\r\n";
    bytes.append(*made);
    if (keep < before.st_size && ::ftruncate(fd, keep) != 0) {
      written = false;
      error = errno;
    }
  }
  if (written) {
    written = writeAll(fd, bytes) && flushToDisk(fd);
    error = errno;
    // A record that did not go down whole is taken back off the file.
    if (!written && ::ftruncate(fd, keep) != 0) {
      // Nothing more can be done for the file.
    }
  }
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written)
    failWithErrno(error, name);
  return true;
}

std::uint64_t appendPosition(const std::string& name) {
  if (!fileExists(name))
    return 0;
  int fd = openDataFile(name, O_RDONLY);
  struct stat st;
  off_t keep = ::fstat(fd, &st) == 0 ? lengthWithoutEndMark(fd, st.st_size) : -1;
  int error = errno;
  char last = '\n';
  if (keep > 0 && ::pread(fd, &last, 1, keep - 1) != 1)
    last = '\n';
  ::close(fd);
  if (keep < 0)
    failWithErrno(error, name);
  return static_cast<std::uint64_t>(keep) + (last != '\n' && last != '\r' ? 2 : 0);
}

int createTemporaryFile(const std::string& path, std::string& temporary, mode_t mode) {
  auto [directory, base] = splitPath(path);
  std::string prefix =
      (directory == "." ? "" : directory + "/") + "." + base + ".tmp-" + std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char random[17];
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(randomBits()));
    temporary = prefix + "-" + random;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
      continue;
    // Made 0600, then given its mode before anything is in it.
    if (fd >= 0 && (mode & 07777) != 0600 && ::fchmod(fd, mode & 07777) != 0) {
      // It stays 0600: narrower than asked, never wider.
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool isTemporaryFileName(const std::string& name, pid_t& pid) {
  std::size_t mark = name.rfind(".tmp-");
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2)
    return false;
  std::string rest = name.substr(mark + 5);
  std::size_t dash = rest.find('-');
  std::string digits = rest.substr(0, dash);
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // The random part; names without one come from earlier versions.
  if (dash != std::string::npos) {
    std::string random = rest.substr(dash + 1);
    if (random.size() != 16 || random.find_first_not_of("0123456789abcdef") != std::string::npos)
      return false;
  }
  pid = static_cast<pid_t>(std::stol(digits));
  return pid > 0;
}

void removeStaleTemporaryFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr)
    return;
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    pid_t pid;
    if (!isTemporaryFileName(name, pid) || pid == ::getpid())
      continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    if (::kill(pid, 0) != 0 && errno == ESRCH)
      stale.push_back(path);
  }
  ::closedir(dir);
  for (const std::string& path : stale)
    ::unlink(path.c_str());
}

}  // namespace kv

#include "files/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "files/data_file.h"
#include "numbers/errors.h"
#include "platform/ascii.h"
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

// Starts bytes of a file on their way to the disk without waiting for them
// (where the system cannot, the write-back comes in its own time).
bool startToDisk(int fd, off_t from, std::size_t count) {
  if (::sync_file_range(fd, from, static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE) != 0) {
    // Nothing lost: the bytes are written, only not yet on the disk.
  }
  return true;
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

// Where an append puts its bytes: the length the file keeps when an
// end-of-file mark that ends it is cut off (the offset of the first mark of
// the run of marks and line ends that ends the file, else its size), and the
// byte before that ('\n' at the start of the file, or when it cannot be
// read). `keep` is -1 (errno set) when the file cannot be read.
struct AppendPoint {
  off_t keep = 0;
  char last = '\n';
};

// The append point of a file of `size` bytes whose last bytes `tail` (empty,
// or what was just read of the end of the file) are in hand: read backwards
// from before them, a block at a time, only as far as the run of marks and
// line ends that ends the file goes.
AppendPoint appendPointOf(int fd, off_t size, std::string_view tail) {
  AppendPoint point{size, '\n'};
  bool lastKnown = size == 0;
  char block[4096];
  const char* bytes = tail.data();
  off_t end = size;
  off_t start = size - static_cast<off_t>(tail.size());
  for (;;) {
    for (off_t k = end - start; k-- > 0;) {
      char c = bytes[k];
      if (start + k == point.keep - 1) {
        point.last = c;
        lastKnown = true;
      }
      if (c != '\r' && c != '\n' && c != kDataFileEndMark)
        return point;
      if (c == kDataFileEndMark) {
        point.keep = start + k;
        lastKnown = point.keep == 0;
        point.last = '\n';
      }
    }
    end = start;
    if (end == 0)
      return point;
    start = end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
    ssize_t n = ::pread(fd, block, static_cast<std::size_t>(end - start), start);
    if (n != end - start) {
      if (n < 0) {
        point.keep = -1;
        return point;
      }
      break;
    }
    bytes = block;
  }
  // A short read: the byte before the kept length read on its own.
  if (!lastKnown && (point.keep <= 0 || ::pread(fd, &point.last, 1, point.keep - 1) != 1))
    point.last = '\n';
  return point;
}

// The bytes an append adds to make `contents` stand on lines of their own
// after the file's first `point.keep` bytes: a last line without its line
// end gets one (a lone CR ends a line, as the readers take it).
std::uint64_t lineEndBytesBefore(const AppendPoint& point) {
  return point.last != '\n' && point.last != '\r' ? 2 : 0;
}

// ---- data files kept open between appends ------------------------------
//
// The sales file and the journal are appended to at every sale. The first
// append opens such a file through the checked walk of the shop directory
// and keeps the descriptor, with the entry's spelling, the shop directory
// and the file's status as they were then. A later append (or
// appendPosition) of the same name looks the entry up once
// (fstatat, never following a link): while it is still that regular file
// with the same owner, mode and link count, in the same shop directory, the
// descriptor kept is used without another walk or opening. Anything else (the
// entry gone, renamed over, a link now, another link to the file, another
// owner or mode, another current directory) drops the descriptor and goes
// the checked way again. A second spelling of the name (SALEFILE.DAT beside
// salefile.dat) made while the file is held is not looked for again until
// the held file changes in one of those ways.

struct HeldFile {
  std::string name;      // as asked for
  std::string spelling;  // as the shop directory spells the entry
  int fd = -1;           // O_RDWR | O_APPEND | O_CLOEXEC
  struct stat status {};
  dev_t folderDevice = 0;  // the shop directory it was found in
  ino_t folderInode = 0;
  std::uint64_t lastUse = 0;
};

// A few files are held at most: the ones appended at every sale matter.
constexpr std::size_t kHeldFiles = 4;

struct HeldFiles {
  std::mutex lock;
  HeldFile files[kHeldFiles];
  std::uint64_t uses = 0;
};

HeldFiles& heldFiles() {
  static HeldFiles* held = new HeldFiles;  // never destroyed: used until the process ends
  return *held;
}

// True when `now` is still the file `held` opened.
bool sameFile(const struct stat& now, const struct stat& held) {
  return S_ISREG(now.st_mode) && now.st_dev == held.st_dev && now.st_ino == held.st_ino &&
         now.st_uid == held.st_uid && now.st_mode == held.st_mode &&
         now.st_nlink == held.st_nlink;
}

// The held file of `name`, taken out of the table, when its entry is still
// the file held; `now` is then its status. Nothing when none is held, or when
// the entry changed (the descriptor is then closed).
std::optional<HeldFile> takeHeldFile(const std::string& name, struct stat& now) {
  HeldFiles& held = heldFiles();
  std::lock_guard<std::mutex> guard(held.lock);
  for (HeldFile& file : held.files) {
    if (file.fd < 0 || file.name != name)
      continue;
    HeldFile taken = std::move(file);
    file.fd = -1;
    struct stat folder;
    if (::fstatat(AT_FDCWD, taken.spelling.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(now, taken.status) && ::fstatat(AT_FDCWD, ".", &folder, 0) == 0 &&
        folder.st_dev == taken.folderDevice && folder.st_ino == taken.folderInode)
      return taken;
    ::close(taken.fd);
    return std::nullopt;
  }
  return std::nullopt;
}

// Puts a file back in the table (or in it for the first time), in place of
// the one used longest ago when the table is full.
void keepHeldFile(HeldFile file) {
  HeldFiles& held = heldFiles();
  std::lock_guard<std::mutex> guard(held.lock);
  file.lastUse = ++held.uses;
  HeldFile* slot = &held.files[0];
  for (HeldFile& other : held.files) {
    if (other.fd >= 0 && other.name == file.name) {
      slot = &other;  // held meanwhile: replaced
      break;
    }
    if (slot->fd >= 0 && (other.fd < 0 || other.lastUse < slot->lastUse))
      slot = &other;
  }
  if (slot->fd >= 0)
    ::close(slot->fd);
  *slot = std::move(file);
}

// Closes the held files of `name` (any case), whose entry is being replaced:
// the old file is not kept on the disk by them until the next append.
void dropHeldFiles(const std::string& name) {
  HeldFiles& held = heldFiles();
  std::lock_guard<std::mutex> guard(held.lock);
  for (HeldFile& file : held.files) {
    if (file.fd >= 0 && sameIgnoringAsciiCase(file.name, name)) {
      ::close(file.fd);
      file.fd = -1;
    }
  }
}

// A file just opened through the walk, to be held after its append: a plain
// file of the shop directory itself, not reached through a link.
std::optional<HeldFile> fileToHold(const std::string& name,
                                   const DataFileOpening& opening,
                                   int fd,
                                   const struct stat& status) {
  struct stat folder;
  if (opening.link || opening.spelling.find('/') != std::string::npos ||
      ::fstatat(AT_FDCWD, ".", &folder, 0) != 0)
    return std::nullopt;
  HeldFile file;
  file.name = name;
  file.spelling = opening.spelling;
  file.fd = fd;
  file.status = status;
  file.folderDevice = folder.st_dev;
  file.folderInode = folder.st_ino;
  return file;
}

// The descriptor of one append: held again for the next append when it may
// be, otherwise closed (also when the append is left by a throw).
class AppendDescriptor {
 public:
  AppendDescriptor(int fd, std::optional<HeldFile> held) : fd_(fd), held_(std::move(held)) {}
  ~AppendDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  AppendDescriptor(const AppendDescriptor&) = delete;
  AppendDescriptor& operator=(const AppendDescriptor&) = delete;
  // Done with the file: held when `keep` and it may be, else closed; false
  // (errno set) when the closing failed.
  bool finish(bool keep) {
    int fd = std::exchange(fd_, -1);
    if (keep && held_) {
      keepHeldFile(std::move(*held_));
      return true;
    }
    return ::close(fd) == 0;
  }

 private:
  int fd_;
  std::optional<HeldFile> held_;
};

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
  dropHeldFiles(name);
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
                  const std::function<std::optional<std::string>(std::string_view tail)>& contents,
                  AppendFlush flush) {
  struct stat before;
  std::optional<HeldFile> held = takeHeldFile(name, before);
  bool written = true;
  int error = 0;
  int fd;
  if (held) {
    fd = held->fd;
  } else {
    refuseDanglingLink(name);
    DataFileOpening opening;
    fd = openDataFile(name, O_RDWR | O_APPEND | O_CREAT, opening);
    written = ::fstat(fd, &before) == 0;
    error = errno;
    if (written)
      held = fileToHold(name, opening, fd, before);
  }
  AppendDescriptor descriptor(fd, std::move(held));
  std::string tail;
  bool wholeTail = false;
  if (written && tailBytes > 0 && before.st_size > 0) {
    off_t from = before.st_size > static_cast<off_t>(tailBytes)
                     ? before.st_size - static_cast<off_t>(tailBytes)
                     : 0;
    tail.resize(static_cast<std::size_t>(before.st_size - from));
    ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
    written = n >= 0;
    error = errno;
    wholeTail = n == static_cast<ssize_t>(tail.size());
    tail.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  std::optional<std::string> made;
  if (written) {
    made = contents(tail);
    if (!made) {
      descriptor.finish(true);
      return false;
    }
  }
  // An end-of-file mark that ends the file is cut off; a last line without
  // its line end gets one, so the new bytes stand on lines of their own.
  AppendPoint point{-1, '\n'};
  if (written) {
    point = appendPointOf(fd, before.st_size, wholeTail ? std::string_view(tail) : "");
    error = errno;
  }
  std::string bytes;
  if (point.keep < 0) {
    written = false;
  } else {
    if (lineEndBytesBefore(point) > 0)
      bytes = "\r\n";
    bytes.append(*made);
    if (point.keep < before.st_size && ::ftruncate(fd, point.keep) != 0) {
      written = false;
      error = errno;
    }
  }
  if (written) {
    written = writeAll(fd, bytes) && (flush == AppendFlush::synced
                                          ? flushToDisk(fd)
                                          : startToDisk(fd, point.keep, bytes.size()));
    error = errno;
    // A record that did not go down whole is taken back off the file.
    if (!written && ::ftruncate(fd, point.keep) != 0) {
      // Nothing more can be done for the file.
    }
  }
  if (!descriptor.finish(written) && written) {
    written = false;
    error = errno;
  }
  if (!written)
    failWithErrno(error, name);
  return true;
}

void flushHeldFiles() {
  HeldFiles& held = heldFiles();
  std::lock_guard<std::mutex> guard(held.lock);
  for (HeldFile& file : held.files)
    if (file.fd >= 0 && !flushToDisk(file.fd)) {
      // The program is ending: there is no one left to tell, and every record was written.
    }
}

std::uint64_t appendPosition(const std::string& name) {
  struct stat st;
  if (std::optional<HeldFile> held = takeHeldFile(name, st)) {
    AppendPoint point = appendPointOf(held->fd, st.st_size, "");
    int error = errno;
    if (point.keep < 0) {
      ::close(held->fd);
      failWithErrno(error, name);
    }
    keepHeldFile(std::move(*held));
    return static_cast<std::uint64_t>(point.keep) + lineEndBytesBefore(point);
  }
  if (!fileExists(name))
    return 0;
  int fd = openDataFile(name, O_RDONLY);
  AppendPoint point{-1, '\n'};
  if (::fstat(fd, &st) == 0)
    point = appendPointOf(fd, st.st_size, "");
  int error = errno;
  ::close(fd);
  if (point.keep < 0)
    failWithErrno(error, name);
  return static_cast<std::uint64_t>(point.keep) + lineEndBytesBefore(point);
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
  long value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  pid = static_cast<pid_t>(value);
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

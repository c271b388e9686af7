/*
 * Copies files, or text held in memory, to a target by way of a temporary file beside it, which is
 * filled, flushed, checked for size and only then renamed over the target. A failure travels up as
 * an errno value, becomes a short constant text, and reaches the caller as a pointer where nullptr
 * means success. The rest works on names: which entries belong in a backup, how their modes are
 * written to a list and read back, and how dated folders are numbered and chosen for removal. A
 * caller flushes the folder itself after the renames.
 */
#include "accessories/backup_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ascii.h"
#include "files/safe_file.h"

namespace kv {

namespace {

struct CopyFailure {
  int errnoValue;
  const char* reason;
};

// Why a copy failed, in a word a user knows.
constexpr CopyFailure kCopyFailures[] = {
    {ENOSPC, "Disk full"}, {EDQUOT, "Disk full"}, {EFBIG, "Disk full"},
    {EROFS, "Read-only"},  {EACCES, "No access"}, {EPERM, "No access"},
};

// The bytes copied at once.
constexpr std::size_t kCopyPieceBytes = 1 << 20;

// A copy that read fewer bytes than the source held when it was opened.
constexpr const char* kCopyShort = "Copy incomplete";

// Copies `length` bytes at `offset` of `from` to the same offset of `to`,
// through the kernel where it can (copy_file_range), else through a
// buffer. False with errno set; a source that ends early is EIO.
bool copyRange(int from, int to, off_t offset, off_t length, std::vector<char>& buffer) {
  // The kernel call advances both offsets itself and the buffered path advances them by hand, so a
  // switch halfway through goes on from the byte reached.
  off_t in = offset, out = offset;
  // A buffer that already has a size means an earlier range fell back to plain reading, so the
  // kernel is not tried again for this file.
  bool kernelCopy = buffer.empty();
  while (length > 0) {
    std::size_t piece = static_cast<std::size_t>(std::min<off_t>(length, kCopyPieceBytes));
    ssize_t n;
    if (kernelCopy) {
      n = ::copy_file_range(from, &in, to, &out, piece, 0);
      // These errors mean that the kernel copy does not work for this pair of files, not that the
      // data is bad; other errors end the copy.
      if (n < 0 && errno != EINTR) {
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EPERM)
          return false;
        kernelCopy = false;  // the file systems cannot: the plain way
        buffer.resize(kCopyPieceBytes);
        continue;
      }
    } else {
      n = ::pread(from, buffer.data(), piece, in);
      for (ssize_t done = 0; n > 0 && done < n;) {
        ssize_t w = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(n - done), out);
        if (w < 0 && errno == EINTR)
          continue;
        // A write of 0 bytes sets no errno and would repeat forever, so it is reported as a full
        // disk.
        if (w <= 0) {
          if (w == 0)
            errno = ENOSPC;
          return false;
        }
        done += w;
        out += w;
      }
      if (n > 0)
        in += n;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    // The source ended before `length` was used up, as when it was shortened after its size was
    // read. copyFailureReason turns EIO into kCopyShort.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    length -= n;
  }
  return true;
}

// Copies the first `size` bytes of `from` to `to`: the parts that hold data
// (SEEK_DATA, SEEK_HOLE), the holes left as holes where the file system
// keeps them. False with errno set.
bool copyWithHoles(int from, int to, off_t size) {
  std::vector<char> buffer;
  off_t offset = 0;
  while (offset < size) {
    off_t data = ::lseek(from, offset, SEEK_DATA);
    off_t hole = size;
    if (data < 0 && errno == ENXIO)
      break;  // only a hole is left
    if (data < 0) {
      data = offset;  // holes unknown here: all of it is data
    } else {
      // The end of a file counts as a hole, so a file without holes gives one range. If the source
      // has grown, the answer may lie past `size` and is cut back to it.
      hole = ::lseek(from, data, SEEK_HOLE);
      if (hole < 0 || hole > size)
        hole = size;
    }
    if (data >= size)
      break;
    if (!copyRange(from, to, data, hole - data, buffer))
      return false;
    offset = hole;
  }
  // Skipped holes write nothing, so a hole at the end would leave the copy short. With `size`
  // 10000 and data only in the first 4096 bytes, this extends the copy from 4096 to 10000.
  return ::ftruncate(to, size) == 0;
}

// The reason a source cannot be read: missing, a link that leads nowhere,
// not a regular file, another user's; nullptr when it can be opened.
const char* sourceRefusal(const std::string& source, struct stat& st) {
  // stat follows links and lstat does not: when the first finds nothing but the second finds a
  // link, the link's goal is missing.
  if (::stat(source.c_str(), &st) != 0) {
    struct stat link;
    if (errno == ENOENT && ::lstat(source.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return "Link leads nowhere";
    return errno == ENOENT ? "Not found" : "Read error";
  }
  if (!S_ISREG(st.st_mode))
    return "Not a regular file";
  if (!ownedByUser(st))
    return "Another user's";
  return nullptr;
}

bool caseEqual(const std::string& a, const char* b) {
  return sameIgnoringAsciiCase(a, b);
}

// "lpt" or "com" followed by digits, any case.
bool isDeviceEntryName(const std::string& name) {
  if (name.size() < 4 || name.size() > 6)
    return false;
  std::string prefix = name.substr(0, 3);
  if (!caseEqual(prefix, "lpt") && !caseEqual(prefix, "com"))
    return false;
  // Together with the length check this leaves one to three digits: "lpt1" and "COM12" pass, "lpt"
  // and "com1234" do not.
  return name.find_first_not_of("0123456789", 3) == std::string::npos;
}

}  // namespace

bool ownedByUser(const struct stat& file) {
  return file.st_uid == ::geteuid() || file.st_uid == 0;
}

// The table is searched first, then EIO is told apart, and anything else is "Disk error". The
// texts are constants, so the pointer stays valid and callers need not free it.
const char* copyFailureReason(int errnoValue) {
  for (const CopyFailure& failure : kCopyFailures)
    if (failure.errnoValue == errnoValue)
      return failure.reason;
  return errnoValue == EIO ? kCopyShort : "Disk error";
}

const char* copyToTemporary(const std::string& source,
                            const std::string& target,
                            int mode,
                            std::string& temporary,
                            mode_t& sourceMode) {
  struct stat st;
  // The path is checked before it is opened, because opening a pipe or a device can itself have an
  // effect.
  if (const char* refusal = sourceRefusal(source, st))
    return refusal;
  // Opened without blocking, and checked again: what stands there now.
  int from = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (from < 0)
    return errno == ENOENT ? "Not found" : "Read error";
  if (::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(from);
    return "Not a regular file";
  }
  if (!ownedByUser(st)) {
    ::close(from);
    return "Another user's";
  }
  // Only the permission bits are kept; set-user-ID, set-group-ID and sticky bits are dropped.
  sourceMode = st.st_mode & 0777;
  int to = createTemporaryFile(target, temporary);
  if (to < 0) {
    // close may change errno, so the value is kept first.
    int error = errno;
    ::close(from);
    return copyFailureReason(error);
  }
  // A file system without modes (FAT) keeps none: no failure for that.
  (void)::fchmod(to, mode < 0 ? sourceMode : static_cast<mode_t>(mode));
  const char* reason = nullptr;
  struct stat copy;
  // The size comes from the opened file, so bytes added to the source later are left out. The
  // flush comes before the caller's rename, so that the target's name does not come to stand for
  // data not yet on disk.
  if (!copyWithHoles(from, to, st.st_size) || ::fsync(to) != 0)
    reason = copyFailureReason(errno);
  else if (::fstat(to, &copy) != 0 || copy.st_size != st.st_size)
    reason = kCopyShort;
  ::close(from);
  // Some file systems report a failed write only at close, so its result counts too, but an
  // earlier reason is kept.
  if (::close(to) != 0 && reason == nullptr)
    reason = copyFailureReason(errno);
  if (reason != nullptr) {
    ::unlink(temporary.c_str());
    // After a failed copy the name is empty, so the caller has nothing to rename or remove.
    temporary.clear();
  }
  return reason;
}

const char* writeToTemporary(const std::string& target,
                             std::string_view contents,
                             mode_t mode,
                             std::string& temporary) {
  int fd = createTemporaryFile(target, temporary);
  if (fd < 0)
    return copyFailureReason(errno);
  (void)::fchmod(fd, mode & 0777);
  const char* reason = nullptr;
  // A write may take only part of the text: if 300 of 1000 bytes go out, the next call starts at
  // byte 300 with 700 left. Empty contents skip the loop and give an empty file.
  for (std::size_t done = 0; done < contents.size() && reason == nullptr;) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      reason = copyFailureReason(n < 0 ? errno : ENOSPC);
    else
      done += static_cast<std::size_t>(n);
  }
  struct stat copy;
  if (reason == nullptr && ::fsync(fd) != 0)
    reason = copyFailureReason(errno);
  else if (reason == nullptr &&
           (::fstat(fd, &copy) != 0 || copy.st_size != static_cast<off_t>(contents.size())))
    reason = kCopyShort;
  if (::close(fd) != 0 && reason == nullptr)
    reason = copyFailureReason(errno);
  if (reason != nullptr) {
    ::unlink(temporary.c_str());
    temporary.clear();
  }
  return reason;
}

namespace {

// Renames a temporary file made by copyToTemporary or writeToTemporary over
// `target`; the reason when it failed (the temporary file removed), else nullptr.
const char* putInPlace(const std::string& temporary, const std::string& target) {
  // The temporary file lies in the target's folder, so the rename replaces the target in one step.
  // Until then, and when the rename fails, the old target stays as it was.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return copyFailureReason(error);
  }
  return nullptr;
}

}  // namespace

const char* copyFileTo(const std::string& source,
                       const std::string& target,
                       int mode,
                       mode_t& sourceMode) {
  std::string temporary;
  if (const char* reason = copyToTemporary(source, target, mode, temporary, sourceMode))
    return reason;
  return putInPlace(temporary, target);
}

const char* writeFileTo(const std::string& target, std::string_view contents, mode_t mode) {
  std::string temporary;
  if (const char* reason = writeToTemporary(target, contents, mode, temporary))
    return reason;
  return putInPlace(temporary, target);
}

// A rename changes the folder, not the file, so flushing the file alone does not fix its new name
// on disk. Call this after the last rename or removal in the folder.
bool flushFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool flushed = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot
  ::close(fd);
  return flushed;
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives the same empty list as an empty one.
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr)
    return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int order = compareIgnoringAsciiCase(a, b);
    // Names that differ only in case are ordered by their bytes, so the result does not depend on
    // the order readdir gives.
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}

bool isBackedUpShopFile(const std::string& name) {
  // A slash is refused, so a name accepted by readModeList is an entry of the folder itself and
  // not a path.
  if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos)
    return false;
  bool dat = name.size() > 4 && caseEqual(name.substr(name.size() - 4), ".dat");
  return dat || caseEqual(name, "posdata.cfg") || caseEqual(name, "printers.cfg") ||
         isDeviceEntryName(name);
}

std::string modeListText(const std::map<std::string, mode_t>& modes) {
  std::string text;
  for (const auto& [name, mode] : modes) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 0777));
    text += std::string(octal) + " " + name + "\n";
  }
  return text;
}

// Entries are added as lines are read, so after false `modes` may hold those before the bad line.
// A name listed twice keeps its last mode.
bool readModeList(const std::string& text, std::map<std::string, mode_t>& modes) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // The first character that is not an octal digit must be the space at index 4, so exactly four
    // digits stand before it and stoi cannot fail: "0644 a.dat" gives 420, which is octal 644. An
    // empty line is refused.
    if (line.size() < 6 || line[4] != ' ' || line.find_first_not_of("01234567") != 4)
      return false;
    std::string name = line.substr(5);
    if (!isBackedUpShopFile(name))
      return false;
    modes[name] = static_cast<mode_t>(std::stoi(line.substr(0, 4), nullptr, 8)) & 0777;
  }
  return true;
}

// ---- dated backups -------------------------------------------------------

bool isDatedFolderName(const std::string& name, std::string& date, int& number) {
  auto digitsAt = [&](std::size_t from, std::size_t count) {
    if (from + count > name.size())
      return false;
    for (std::size_t k = from; k < from + count; ++k)
      if (name[k] < '0' || name[k] > '9')
        return false;
    return true;
  };
  if (!digitsAt(0, 4) || name.size() < 10 || name[4] != '-' || !digitsAt(5, 2) || name[7] != '-' ||
      !digitsAt(8, 2))
    return false;
  // Both results are set before the suffix is checked, so they count only when the function
  // returns true.
  date = name.substr(0, 10);
  number = 1;
  if (name.size() == 10)
    return true;
  std::size_t digits = name.size() - 11;
  // At most six digits keep the number within an int. A leading zero is refused, so each number
  // has one spelling; "-1" fails below, since the day's first folder has no suffix.
  if (name[10] != '-' || digits == 0 || digits > 6 || !digitsAt(11, digits) || name[11] == '0')
    return false;
  number = std::stoi(name.substr(11));
  return number >= 2;
}

// With "2027-01-03" and "2027-01-03-3" present the result is "2027-01-03-4"; the gap at 2 is not
// filled. The name is not reserved, so the caller must be ready for mkdir to find it taken.
std::string newDatedFolderName(const std::string& drive, const std::string& date) {
  // After the day's last one, so that the names sort as the backups were made.
  int last = 0;
  for (const std::string& name : folderEntries(drive)) {
    std::string day;
    int number;
    if (isDatedFolderName(name, day, number) && day == date)
      last = std::max(last, number);
  }
  std::string name = last == 0 ? date : date + "-" + std::to_string(last + 1);
  struct stat st;
  for (int number = last + 2; ::lstat((drive + "/" + name).c_str(), &st) == 0; ++number)
    name = date + "-" + std::to_string(number);
  return name;
}

std::vector<std::string> datedFoldersBeyond(const std::string& drive,
                                            const std::string& newest,
                                            int keep) {
  std::vector<std::tuple<std::string, int, std::string>> dated;
  for (const std::string& name : folderEntries(drive)) {
    std::string date;
    int number;
    struct stat st;
    if (name != newest && isDatedFolderName(name, date, number) &&
        ::lstat((drive + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      dated.emplace_back(date, number, name);
  }
  // Sorting by date and then by number as an integer puts "-10" after "-9", which sorting the
  // names as text would not.
  std::sort(dated.begin(), dated.end());
  std::vector<std::string> beyond;
  // `newest` is not in the list but counts as one of those kept. With `keep` 3 and four other
  // folders, two stay and the two oldest are returned; with `keep` 1 or less, all four are.
  std::size_t kept = keep > 1 ? static_cast<std::size_t>(keep - 1) : 0;
  // Adding `kept` to k, rather than subtracting it from the size, avoids unsigned wraparound when
  // there are fewer folders than are to be kept.
  for (std::size_t k = 0; k + kept < dated.size(); ++k)
    beyond.push_back(std::get<2>(dated[k]));
  return beyond;
}

}  // namespace kv

/*
 * Turns values into comma-separated lines, reads such lines back, and does the file work beneath
 * on plain POSIX descriptors. Bytes travel from readWholeFile into a DataReader, whose readInteger
 * goes through readDouble and that through readText, so one position moves forward a value at a
 * time. In the other direction, a line from writeFormLine can go to replaceFile, which swaps in a
 * whole new file, or to appendToFile, which extends the existing one. File names pass through
 * shopFileName before they are opened, while errors carry the name the caller gave.
 */
#include "console/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include "console/errors.h"
#include "platform/shop_directory.h"

namespace kv {
namespace {

constexpr char kEndOfFileMark = 26;

// True for the characters that may stand after the last value.
bool isTrailing(char c) {
  return c == ' ' || c == '\r' || c == '\n';
}

// A number value: blanks, sign, digits, point, digits, D or E exponent,
// blanks. Sets `value`; false when the text is not such a number.
enum class NumberRead { kNumber, kNotANumber, kOutOfRange };
// Rebuilds the text in `normal` in the form std::from_chars accepts: no plus sign, and "e" in
// place of D. A blank text counts as 0, so an empty field reads as zero. "-1.5D2" becomes "-1.5e2"
// and gives -150.
NumberRead parseNumber(std::string_view text, double& value) {
  std::size_t k = 0;
  auto skipBlanks = [&] {
    while (k < text.size() && text[k] == ' ')
      ++k;
  };
  auto isDigit = [&] { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  skipBlanks();
  if (k == text.size()) {
    value = 0;
    return NumberRead::kNumber;
  }
  std::string normal;
  if (text[k] == '-' || text[k] == '+')
    normal += text[k++] == '-' ? "-" : "";
  // Where the first significant digit stands, in places left of the point.
  long order = 0;
  bool significant = false, point = false, anyDigit = false;
  while (isDigit() || (k < text.size() && text[k] == '.' && !point)) {
    if (text[k] == '.') {
      point = true;
    } else {
      anyDigit = true;
      if (text[k] != '0')
        significant = true;
      if (significant && !point)
        ++order;
      if (!significant && point)
        --order;
    }
    normal += text[k++];
  }
  if (!anyDigit)
    return NumberRead::kNotANumber;
  if (k < text.size() && (text[k] == 'D' || text[k] == 'd' || text[k] == 'E' || text[k] == 'e')) {
    ++k;
    std::string exponent = "e";
    if (k < text.size() && (text[k] == '-' || text[k] == '+'))
      exponent += text[k++];
    bool exponentDigits = false;
    long power = 0;
    while (isDigit()) {
      exponentDigits = true;
      // The cap keeps `power` from overflowing on a very long exponent; the digits still go into
      // the text unchanged.
      if (power < 100000)
        power = power * 10 + (text[k] - '0');
      exponent += text[k++];
    }
    // An exponent letter with no digits after it is dropped, so "5E" reads as 5.
    if (exponentDigits) {
      normal += exponent;
      order += exponent[1] == '-' ? -power : power;
    }
  }
  skipBlanks();
  if (k != text.size())
    return NumberRead::kNotANumber;
  const char* first = normal.data() + (normal[0] == '-' ? 1 : 0);
  const char* last = normal.data() + normal.size();
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec == std::errc() && end != last)
    return NumberRead::kNotANumber;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves `value` untouched here. "1D400" has order 401 and is an overflow; "1D-400"
    // has order -399 and becomes 0.
    if (order > 0 && significant)
      return NumberRead::kOutOfRange;
    value = 0;
  } else if (ec != std::errc() || !std::isfinite(value)) {
    return NumberRead::kOutOfRange;
  }
  if (normal[0] == '-')
    value = -value;
  return NumberRead::kNumber;
}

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
      // A write that takes nothing sets no errno, so one is supplied for the caller to report.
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

}  // namespace

// A text "A" and the number 5 give "A",5 and CR LF; no values give a bare CR LF.
std::string writeFormLine(const std::vector<FormatValue>& values) {
  std::string line;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0)
      line += ',';
    if (const auto* text = std::get_if<std::string>(&values[k])) {
      line += '"' + *text + '"';
    } else {
      line += numberText(std::get<double>(values[k]));
    }
  }
  return line + "\r\n";
}

DataReader::DataReader(std::string fileName, std::string contents)
    : fileName_(std::move(fileName)), contents_(std::move(contents)) {
  // Cutting the contents at the first mark here means the reading methods need no check for it.
  std::size_t mark = contents_.find(kEndOfFileMark);
  if (mark != std::string::npos)
    contents_.resize(mark);
}

// Looks ahead without moving the position. A comma counts as something left to read, even when
// only empty values follow.
bool DataReader::atEnd() const {
  for (std::size_t k = position_; k < contents_.size(); ++k)
    if (!isTrailing(contents_[k]))
      return false;
  return true;
}

std::string DataReader::readText() {
  if (atEnd())
    fail("Input past end of file", fileName_);
  const std::string& s = contents_;
  // A reference, so each step below moves the reader itself.
  std::size_t& k = position_;
  while (k < s.size() && s[k] == ' ')
    ++k;
  std::string value;
  if (k < s.size() && s[k] == '"') {
    // Commas and line ends inside the quotes belong to the value. Without a closing quote the
    // value runs to the end of the contents.
    std::size_t close = s.find('"', k + 1);
    if (close == std::string::npos)
      close = s.size();
    value = s.substr(k + 1, close - k - 1);
    k = close < s.size() ? close + 1 : close;
    // Whatever stands between the closing quote and the separator is skipped.
    while (k < s.size() && s[k] != ',' && s[k] != '\r' && s[k] != '\n')
      ++k;
  } else {
    std::size_t start = k;
    while (k < s.size() && s[k] != ',' && s[k] != '\r' && s[k] != '\n')
      ++k;
    value = s.substr(start, k - start);
    // Only unquoted values lose their trailing blanks; quoted ones keep them.
    while (!value.empty() && value.back() == ' ')
      value.pop_back();
  }
  // The separator: a comma or one line end (CR, LF or CR LF).
  if (k < s.size() && s[k] == ',') {
    ++k;
  } else if (k < s.size() && s[k] == '\r') {
    ++k;
    if (k < s.size() && s[k] == '\n')
      ++k;
  } else if (k < s.size() && s[k] == '\n') {
    ++k;
  }
  return value;
}

double DataReader::readDouble() {
  double value = 0;
  // The value is consumed before it is parsed, and quotes make no difference: "12" in quotes reads
  // as 12.
  switch (parseNumber(readText(), value)) {
    case NumberRead::kNumber:
      return value;
    case NumberRead::kNotANumber:
      fail("Type mismatch", fileName_);
    case NumberRead::kOutOfRange:
      fail("Overflow", fileName_);
  }
  return value;
}

std::int16_t DataReader::readInteger() {
  // Rounding comes before the range check, halves away from zero: 32767.4 is accepted as 32767,
  // while 32767.5 becomes 32768 and overflows.
  double value = std::round(readDouble());
  if (!(value >= -32768 && value <= 32767))
    fail("Overflow", fileName_);
  return static_cast<std::int16_t>(value);
}

std::string shopFileName(const std::string& name) {
  return resolveShopName(name);
}

bool fileExists(const std::string& name) {
  struct stat st;
  return ::stat(shopFileName(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string readWholeFile(const std::string& name) {
  std::string path = shopFileName(name);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    failWithErrno(errno, name);
  struct stat st;
  // Opening a directory for reading succeeds, so it has to be turned away here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail("File not found", name);
  }
  std::string contents;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // Saved first, because close may change errno.
      int error = errno;
      ::close(fd);
      failWithErrno(error, name);
    }
    if (n == 0)
      break;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return contents;
}

// The old file stays untouched until the rename, so a failure before that leaves it as it was. The
// data is flushed before the rename, so the name does not come to point at unwritten contents
// after a crash.
void replaceFile(const std::string& name, std::string_view contents) {
  std::string target = shopFileName(name);
  auto [directory, base] = splitPath(target);
  // Placed beside the target because rename cannot cross file systems. For "data/stock.dat" and
  // process 1234 this is "data/.stock.dat.tmp-1234".
  std::string temporary =
      (directory == "." ? "" : directory + "/") + "." + base + ".tmp-" + std::to_string(::getpid());
  struct stat old;
  bool hadOld = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    failWithErrno(errno, name);
  // Keeps the old file's permissions on the new one.
  if (hadOld && ::fchmod(fd, old.st_mode & 07777) != 0) {
    // The new file keeps the default permissions.
  }
  bool written = writeAll(fd, contents) && flushToDisk(fd);
  int error = errno;
  // A failed close counts as a failed write, but an earlier error keeps its own cause.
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
  // The rename is an entry in the directory, so the directory is flushed too. An error from here
  // on is reported although the new file is already in place.
  int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0)
    failWithErrno(errno, name);
  bool flushed = flushToDisk(dir);
  error = errno;
  ::close(dir);
  if (!flushed)
    failWithErrno(error, name);
}

void appendToFile(const std::string& name, std::string_view contents) {
  std::string path = shopFileName(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    failWithErrno(errno, name);
  struct stat before;
  // The length before writing is what a failed append is cut back to; it has meaning only for a
  // regular file.
  bool sized = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  bool written = writeAll(fd, contents) && flushToDisk(fd);
  // Taken before the truncation and the close, either of which could replace the cause of the
  // failure.
  int error = errno;
  // A record that did not go down whole is taken back off the file.
  if (!written && sized && ::ftruncate(fd, before.st_size) != 0) {
    // Nothing more can be done for the file.
  }
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written)
    failWithErrno(error, name);
}

}  // namespace kv

#include "files/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "numbers/errors.h"
#include "numbers/number_reading.h"
#include "platform/file_modes.h"
#include "platform/platform.h"
#include "platform/shop_directory.h"

namespace kv {
namespace {

// Bytes read from a data file at once.
constexpr std::size_t kBlockBytes = 65536;

// True for the characters that may stand after the last value.
bool isTrailing(char c) {
  return c == ' ' || c == '\r' || c == '\n';
}

// True for the characters that end an unquoted value.
bool endsValue(char c) {
  return c == ',' || c == '\r' || c == '\n';
}

// The first double quote in [p, end), or end: eight bytes at a time while
// eight remain (a byte equal to the quote is a zero byte of the word xor
// quotes; a borrow only marks bytes after the first zero), then byte by byte.
const char* findQuote(const char* p, const char* end) {
  constexpr std::uint64_t kQuotes = 0x2222222222222222;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    word ^= kQuotes;
    std::uint64_t zeros = (word - 0x0101010101010101) & ~word & 0x8080808080808080;
    if (zeros != 0)
      return p + __builtin_ctzll(zeros) / 8;
  }
  while (p < end && *p != '"')
    ++p;
  return p;
}

// True for what may follow an end-of-file mark that merely ends a file.
bool endsFile(char c) {
  return c == '\r' || c == '\n' || c == kDataFileEndMark;
}

// Counts the length of the line that goes on over `bytes`; false when it
// passes kMaxDataLineBytes.
bool lineWithinBound(std::string_view bytes, std::size_t& lineLength) {
  for (char c : bytes) {
    lineLength = c == '\n' || c == '\r' ? 0 : lineLength + 1;
    if (lineLength > kMaxDataLineBytes)
      return false;
  }
  return true;
}

// Reads up to `count` bytes, going on after interruptions; -1 on failure.
ssize_t readSome(int fd, char* buffer, std::size_t count) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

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
  std::size_t mark = contents_.find(kDataFileEndMark);
  if (mark != std::string::npos) {
    afterMark_ = contents_.substr(mark);
    contents_.resize(mark);
    markSeen_ = true;
  }
}

DataReader::DataReader(std::string fileName, std::size_t blockBytes, ReadExtent extent)
    : fileName_(std::move(fileName)),
      blockBytes_(blockBytes == 0 ? 1 : blockBytes),
      fd_(openDataFile(fileName_, O_RDONLY)),
      ended_(false) {
  if (extent == ReadExtent::completeLines)
    unread_ = lengthToLastLineEnd(fd_);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  // Room for the unread rest of one block and the next: the buffer is not
  // moved as the blocks come, while values stay within a block.
  contents_.reserve(2 * blockBytes_);
}

DataReader::~DataReader() {
  if (fd_ >= 0)
    ::close(fd_);
}

bool DataReader::readBlock() {
  if (ended_)
    return false;
  std::size_t old = contents_.size();
  std::size_t wanted = std::min(blockBytes_, unread_);
  contents_.resize(old + wanted);
  ssize_t n = wanted == 0 ? 0 : readSome(fd_, contents_.data() + old, wanted);
  if (n < 0) {
    int error = errno;
    contents_.resize(old);
    failWithErrno(error, fileName_);
  }
  contents_.resize(old + static_cast<std::size_t>(n));
  unread_ -= static_cast<std::size_t>(n);
  if (n == 0)
    ended_ = true;
  std::size_t mark = contents_.find(kDataFileEndMark, old);
  if (mark != std::string::npos) {
    afterMark_ = contents_.substr(mark);
    contents_.resize(mark);
    markSeen_ = true;
    ended_ = true;
  }
  return contents_.size() > old;
}

bool DataReader::readUpTo(std::size_t k) {
  while (k >= contents_.size()) {
    if (ended_)
      return false;
    // A value and its line end within the bound; more is never read.
    if (k - valueStart_ > kMaxDataLineBytes + 2)
      fail("Line too long", fileName_);
    if (!readBlock())
      return false;
  }
  return true;
}

void DataReader::dropBlock() {
  dropped_ += position_;
  contents_.erase(0, position_);
  position_ = 0;
}

bool DataReader::atEnd() {
  valueStart_ = position_;
  for (std::size_t k = position_; has(k); ++k)
    if (!isTrailing(contents_[k]))
      return false;
  return true;
}

bool DataReader::readQuotedInBuffer(std::string& value) {
  if (position_ >= contents_.size() || contents_[position_] != '"')
    return false;
  // As atEnd and dropReadBytes leave it before a value that begins here.
  dropReadBytes();
  const char* data = contents_.data();
  std::size_t size = contents_.size();
  std::size_t open = position_ + 1;
  const void* quote = std::memchr(data + open, '"', size - open);
  if (quote == nullptr)
    return false;
  std::size_t close = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
  std::size_t next = close + 1;
  if (next >= size)
    return false;
  if (data[next] == ',' || data[next] == '\n') {
    ++next;
  } else if (data[next] == '\r' && next + 1 < size) {
    next += data[next + 1] == '\n' ? 2 : 1;
  } else {
    return false;
  }
  value.assign(data + open, close - open);
  position_ = next;
  return true;
}

void DataReader::readText(std::string& value) {
  if (!readQuotedInBuffer(value))
    value = readText();
}

std::string DataReader::readText() {
  if (atEnd())
    fail("Input past end of file", fileName_);
  dropReadBytes();
  const std::string& s = contents_;
  // The position is kept in a local while the value is read (as a member
  // it would be stored and the buffer's size loaded again at every byte).
  std::size_t k = position_;
  while (has(k) && s[k] == ' ')
    ++k;
  // The value is s[begin, end); the buffer only grows meanwhile.
  std::size_t begin = k;
  std::size_t end = k;
  if (has(k) && s[k] == '"') {
    std::size_t close = k + 1;
    while (has(close)) {
      const void* quote = std::memchr(s.data() + close, '"', s.size() - close);
      if (quote != nullptr) {
        close = static_cast<std::size_t>(static_cast<const char*>(quote) - s.data());
        break;
      }
      close = s.size();
    }
    begin = k + 1;
    end = close;
    k = has(close) ? close + 1 : close;
    // Whatever stands between the closing quote and the separator is skipped.
    while (has(k) && !endsValue(s[k]))
      ++k;
  } else {
    while (has(k) && !endsValue(s[k]))
      ++k;
    end = k;
    while (end > begin && s[end - 1] == ' ')
      --end;
  }
  // The separator: a comma or one line end (CR, LF or CR LF).
  if (has(k) && s[k] == ',') {
    ++k;
  } else if (has(k) && s[k] == '\r') {
    ++k;
    if (has(k) && s[k] == '\n')
      ++k;
  } else if (has(k) && s[k] == '\n') {
    ++k;
  }
  position_ = k;
  return std::string(s, begin, end - begin);
}

std::string DataReader::textAfterMark() {
  // The unread values before the mark are passed over.
  while (!markSeen_ && !ended_) {
    dropped_ += contents_.size();
    contents_.clear();
    position_ = valueStart_ = 0;
    readBlock();
  }
  if (!markSeen_)
    return {};
  std::size_t lineLength = 0;
  if (!lineWithinBound(afterMark_, lineLength))
    fail("Line too long", fileName_);
  if (fd_ >= 0) {
    char block[kBlockBytes];
    // Past the extent (the complete lines) nothing is read.
    while (unread_ > 0) {
      ssize_t n = readSome(fd_, block, std::min(sizeof block, unread_));
      if (n < 0)
        failWithErrno(errno, fileName_);
      if (n == 0)
        break;
      unread_ -= static_cast<std::size_t>(n);
      std::string_view bytes(block, static_cast<std::size_t>(n));
      if (!lineWithinBound(bytes, lineLength))
        fail("Line too long", fileName_);
      afterMark_.append(bytes);
    }
    ::close(fd_);
    fd_ = -1;
  }
  for (char c : afterMark_)
    if (!endsFile(c))
      return afterMark_;
  return {};
}

bool DataReader::readRegisterFormLine(std::string& first,
                                      std::string& second,
                                      std::span<double> numbers,
                                      std::span<WrittenDecimal> written) {
  std::string_view firstText, secondText;
  if (!readRegisterFormLine(firstText, secondText, numbers, written))
    return false;
  first.assign(firstText);
  second.assign(secondText);
  return true;
}

bool DataReader::readRegisterFormLine(std::string_view& first,
                                      std::string_view& second,
                                      std::span<double> numbers,
                                      std::span<WrittenDecimal> written) {
  if (position_ >= contents_.size() || contents_[position_] != '"')
    return false;
  // As atEnd and dropReadBytes leave it before a value that begins here.
  dropReadBytes();
  const char* data = contents_.data();
  const char* p = data + position_;
  const char* limit = data + contents_.size();
  // A text in double quotes (up to the next one, as the general reading
  // takes it), then a comma.
  auto quoted = [&](std::string_view& text) {
    if (p == limit || *p != '"')
      return false;
    const char* close = findQuote(p + 1, limit);
    if (limit - close < 2 || close[1] != ',')
      return false;
    text = std::string_view(p + 1, static_cast<std::size_t>(close - p - 1));
    p = close + 2;
    return true;
  };
  std::string_view firstText, secondText;
  if (!quoted(firstText) || !quoted(secondText))
    return false;
  // The numbers are read as the general reading reads them; an empty or
  // blank one (which may stand where the file ends) and any that is no number
  // are left to the general reading, with its errors.
  if (numbers.empty())
    return false;
  double* read = numbers.data();
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    // The register writes no blank before a number: one that begins with a
    // blank, or is empty, is left to the general reading.
    if (p == limit || *p == ' ' || endsValue(*p))
      return false;
    // The common number in one pass where it stands; anything else (an
    // exponent, a blank after it) as the whole value, by the one reading.
    const char* start = p;
    WrittenDecimal decimal;
    if (!readPlainDecimalAt(p, limit, read[k], decimal) || p == limit || !endsValue(*p)) {
      decimal.places = -1;
      p = start;
      while (p < limit && !endsValue(*p))
        ++p;
      if (p == limit)
        return false;
      std::string_view text(start, static_cast<std::size_t>(p - start));
      if (readNumberText(text, read[k]) != NumberReading::kNumber)
        return false;
    }
    if (!written.empty())
      written[k] = decimal;
    // Commas between the numbers; after the last one the line end, CR LF, LF
    // or a lone CR (a CR that ends the buffer may yet be followed by its LF).
    bool last = k + 1 == numbers.size();
    if (!last && *p == ',')
      p += 1;
    else if (last && *p == '\n')
      p += 1;
    else if (last && limit - p >= 2 && p[0] == '\r')
      p += p[1] == '\n' ? 2 : 1;
    else
      return false;
  }
  first = firstText;
  second = secondText;
  position_ = static_cast<std::size_t>(p - data);
  return true;
}

double DataReader::readDouble() {
  double value = 0;
  switch (readNumberText(readText(), value)) {
    case NumberReading::kNumber:
      return value;
    case NumberReading::kNotANumber:
      fail("Type mismatch", fileName_);
    case NumberReading::kOutOfRange:
      fail("Overflow", fileName_);
  }
  return value;
}

std::int16_t DataReader::readInteger() {
  double value = std::round(readDouble());
  if (!(value >= -32768 && value <= 32767))
    fail("Overflow", fileName_);
  return static_cast<std::int16_t>(value);
}

void logShopRefusal(const std::string& refusal) {
  try {
    platform().logMessage(refusal);
  } catch (const std::logic_error&) {
    logRefusal(refusal);  // a program without a platform (tillconf)
  }
}

ShopEntry checkedShopEntry(const std::string& name) {
  ShopEntry entry(name);
  if (!entry.refusal().empty()) {
    logShopRefusal(entry.refusal());
    throw RefusedEntry(entry.refusal());
  }
  return entry;
}

std::string shopFileName(const std::string& name) {
  return checkedShopEntry(name).name();
}

bool fileExists(const std::string& name) {
  ShopEntry entry(name);
  return !entry.refusal().empty() || (entry.found() && !S_ISDIR(entry.status().st_mode));
}

int openDataFile(const std::string& name, int flags) {
  DataFileOpening opening;
  return openDataFile(name, flags, opening);
}

int openDataFile(const std::string& name, int flags, DataFileOpening& opening) {
  // A pipe or a device is never opened: opening one may block or act.
  flags |= O_NONBLOCK | O_NOCTTY;
  for (int attempt = 0;; ++attempt) {
    ShopEntry entry = checkedShopEntry(name);
    int fd;
    if (entry.found()) {
      if (!S_ISREG(entry.status().st_mode))
        fail("Not a regular file", name);
      fd = entry.open(flags & ~O_CREAT);
    } else if ((flags & O_CREAT) != 0 && entry.creatable()) {
      // A file made here has the shop's file mode from the start.
      fd = entry.create(flags & ~O_CREAT, 0600);
      if (fd < 0 && errno == EEXIST && attempt == 0)
        continue;  // made meanwhile: walked anew
      if (fd >= 0)
        giveShopFileMode(fd);
    } else {
      failWithErrno(entry.error() != 0 ? entry.error() : ENOENT, name);
    }
    if (fd < 0)
      failWithErrno(errno, name);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      fail("Not a regular file", name);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opening.spelling = entry.name();
    opening.link = entry.isLink();
    return fd;
  }
}

std::size_t lengthToLastLineEnd(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size <= 0)
    return 0;
  char buffer[kBlockBytes];
  off_t end = st.st_size;
  while (end > 0) {
    off_t start =
        end > static_cast<off_t>(sizeof buffer) ? end - static_cast<off_t>(sizeof buffer) : 0;
    ssize_t n;
    do {
      n = ::pread(fd, buffer, static_cast<std::size_t>(end - start), start);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
      return 0;
    for (ssize_t k = n; k > 0; --k)
      if (buffer[k - 1] == '\n' || buffer[k - 1] == '\r')
        return static_cast<std::size_t>(start + k);
    end = start;
  }
  return 0;
}

std::string unfinishedLastLine(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return {};
  auto start = static_cast<off_t>(lengthToLastLineEnd(fd));
  std::string tail;
  char buffer[kBlockBytes];
  for (off_t at = start; at < st.st_size;) {
    ssize_t n;
    do {
      n = ::pread(fd, buffer, sizeof buffer, at);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
      break;
    std::string_view bytes(buffer, static_cast<std::size_t>(n));
    std::size_t mark = bytes.find(kDataFileEndMark);
    tail.append(bytes.substr(0, mark));
    if (mark != std::string_view::npos)
      break;
    at += n;
  }
  return tail;
}

std::string readWholeFile(const std::string& name) {
  int fd = openDataFile(name, O_RDONLY);
  std::string contents;
  std::size_t lineLength = 0;
  char buffer[kBlockBytes];
  while (true) {
    ssize_t n = readSome(fd, buffer, sizeof buffer);
    if (n < 0) {
      int error = errno;
      ::close(fd);
      failWithErrno(error, name);
    }
    if (n == 0)
      break;
    std::string_view bytes(buffer, static_cast<std::size_t>(n));
    if (!lineWithinBound(bytes, lineLength)) {
      ::close(fd);
      fail("Line too long", name);
    }
    contents.append(bytes);
  }
  ::close(fd);
  return contents;
}

}  // namespace kv

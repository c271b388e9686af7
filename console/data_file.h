// The data-file form: comma-separated lines (texts in double quotes, bare
// numbers, CR LF), their reading, and the shop directory's files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/format.h"

namespace kv {

// One data-file line in the write form: values separated by single commas,
// texts in double quotes, numbers as their number text, then CR LF.
std::string writeFormLine(const std::vector<FormatValue>& values);

// The end-of-file mark of the shop's older files: nothing after it is read.
inline constexpr char kDataFileEndMark = 26;

// The longest line a data file may hold; a longer one is "Line too long".
inline constexpr std::size_t kMaxDataLineBytes = 1 << 20;

// Reads values from the contents of one data file by the comma-separated
// reading rules. Errors are fatal and name the file.
class DataReader {
 public:
  // Reads from bytes already in memory.
  DataReader(std::string fileName, std::string contents);
  // Reads a file of the shop directory a block at a time (see
  // openDataFile); no line may be longer than kMaxDataLineBytes.
  explicit DataReader(std::string fileName);
  ~DataReader();
  DataReader(const DataReader&) = delete;
  DataReader& operator=(const DataReader&) = delete;
  // True when nothing but blanks, line ends and end-of-file marks remain.
  bool atEnd();
  // Reads the next value as a text.
  std::string readText();
  // Reads the next value as a text into `value` (its storage reused).
  void readText(std::string& value);
  // Reads the next value as a number: "Type mismatch" when it is not one.
  double readDouble();
  // Reads the next value as a 16-bit integer (rounded); "Overflow" outside
  // -32768..32767.
  std::int16_t readInteger();
  // What stands from the end-of-file mark on (the mark included), when
  // anything but line ends and further marks follows it; empty otherwise.
  // Reads the rest of the file.
  std::string textAfterMark();

 private:
  // True when byte k of the unread part is there (reading more as needed).
  bool has(std::size_t k) { return k < contents_.size() || readUpTo(k); }
  // has() past the bytes read so far: reads blocks until byte k is there.
  bool readUpTo(std::size_t k);
  // Reads the next block of the file; false at its end.
  bool readBlock();
  // Drops the bytes already read (once a block of them has been read).
  void dropReadBytes() {
    if (fd_ >= 0 && position_ >= kReaderBlockBytes)
      dropBlock();
    valueStart_ = position_;
  }
  void dropBlock();
  // The common value, a quoted text whose closing quote and separator are
  // already in the buffer: read into `value`; false (nothing read) otherwise.
  bool readQuotedInBuffer(std::string& value);
  // Bytes read from the file at once: the buffer stays within a few pages
  // (the data files read this way are small), and pages that are reused
  // are not faulted in again.
  static constexpr std::size_t kReaderBlockBytes = 16384;

  std::string fileName_;
  std::string contents_;  // unread bytes up to the mark
  std::size_t position_ = 0;
  std::size_t valueStart_ = 0;  // where the value being read began
  int fd_ = -1;
  bool ended_ = true;      // nothing more comes from the file
  std::string afterMark_;  // bytes read from the mark on
  bool markSeen_ = false;
};

// ---- the shop directory ------------------------------------------------

// The name of an existing entry of the current directory that matches
// `name` without regard to case (an exact match first); `name` itself when
// none exists.
std::string shopFileName(const std::string& name);
// True when a file (not a directory) of that name exists, any case.
bool fileExists(const std::string& name);
// Opens a file of the shop directory (any case) without ever blocking:
// a pipe, a device or a directory is refused with "Not a regular file";
// other failures are fatal with the error's text. Returns the descriptor.
int openDataFile(const std::string& name, int flags);
// The length of an open file up to and including its last line feed (0 when
// it has none): its complete lines, while a record may be being appended.
std::size_t lengthToLastLineEnd(int fd);
// The whole contents of a regular file; "File not found" (etc.) when it
// cannot be read, "Line too long" past kMaxDataLineBytes in one line.
std::string readWholeFile(const std::string& name);
}  // namespace kv

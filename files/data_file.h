// The data-file form: comma-separated lines (texts in double quotes, bare
// numbers, CR LF), their reading, and the shop directory's files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numbers/format.h"
#include "platform/shop_directory.h"

namespace kv {

// One data-file line in the write form: values separated by single commas,
// texts in double quotes, numbers as their number text, then CR LF.
std::string writeFormLine(const std::vector<FormatValue>& values);

// The end-of-file mark of the shop's older files: nothing after it is read.
inline constexpr char kDataFileEndMark = 26;

// The longest line a data file may hold; a longer one is "Line too long".
inline constexpr std::size_t kMaxDataLineBytes = 1 << 20;

// How much of a file a DataReader reads: all of it, or its complete lines
// (up to its last line end, as it stands when opened: a record being
// appended meanwhile is not read half). A line of a data file ends at CR LF,
// LF or a lone CR, for every reading of the data files.
enum class ReadExtent { wholeFile, completeLines };

// Reads values from the contents of one data file by the comma-separated
// reading rules. Errors are fatal and name the file.
class DataReader {
 public:
  // Bytes read from a file at once unless told: the buffer stays within a
  // few pages (most data files are small), and pages that are reused are
  // not faulted in again.
  static constexpr std::size_t kDefaultBlockBytes = 16384;

  // Reads from bytes already in memory.
  DataReader(std::string fileName, std::string contents);
  // Reads a file of the shop directory a block at a time (see
  // openDataFile); no line may be longer than kMaxDataLineBytes.
  explicit DataReader(std::string fileName)
      : DataReader(std::move(fileName), kDefaultBlockBytes, ReadExtent::wholeFile) {}
  // The same, reading `blockBytes` at a time (at least 1), and of the file
  // the extent.
  DataReader(std::string fileName,
             std::size_t blockBytes,
             ReadExtent extent = ReadExtent::wholeFile);
  ~DataReader();
  DataReader(const DataReader&) = delete;
  DataReader& operator=(const DataReader&) = delete;
  // Gives back the bytes of a reader from memory, read or not, so that
  // their storage is used again.
  std::string releaseContents() { return std::move(contents_); }
  // True when nothing but blanks, line ends and end-of-file marks remain.
  bool atEnd();
  // The offset in the file (or the contents) of the next byte to read.
  std::uint64_t offset() const { return dropped_ + position_; }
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
  // Reads the next line when it stands in the register's form, two texts in
  // double quotes and then numbers, each value ended by a comma and the last
  // by the line end (CR LF, LF or a lone CR), and is wholly read in already: straight
  // from the buffer, with the values the general reading gives it. False,
  // with nothing read (though `numbers` may have been written), for any
  // other line (and for any error), which the values read one by one then take.
  // `written`, when given, is as long as `numbers` and gets the decimal each
  // number's text writes (see readPlainDecimalAt).
  bool readRegisterFormLine(std::string& first,
                            std::string& second,
                            std::span<double> numbers,
                            std::span<WrittenDecimal> written = {});
  // The same with the two texts as views into the buffer, which hold until
  // the next read.
  bool readRegisterFormLine(std::string_view& first,
                            std::string_view& second,
                            std::span<double> numbers,
                            std::span<WrittenDecimal> written = {});

 private:
  // True when byte k of the unread part is there (reading more as needed).
  bool has(std::size_t k) { return k < contents_.size() || readUpTo(k); }
  // has() past the bytes read so far: reads blocks until byte k is there.
  bool readUpTo(std::size_t k);
  // Reads the next block of the file; false at its end.
  bool readBlock();
  // Drops the bytes already read (once a block of them has been read).
  void dropReadBytes() {
    if (fd_ >= 0 && position_ >= blockBytes_)
      dropBlock();
    valueStart_ = position_;
  }
  void dropBlock();
  // The common value, a quoted text whose closing quote and separator are
  // already in the buffer: read into `value`; false (nothing read) otherwise.
  bool readQuotedInBuffer(std::string& value);

  std::string fileName_;
  std::size_t blockBytes_ = kDefaultBlockBytes;
  std::size_t unread_ = static_cast<std::size_t>(-1);  // bytes of the extent still to read
  std::string contents_;                               // unread bytes up to the mark
  std::size_t position_ = 0;
  std::uint64_t dropped_ = 0;   // bytes of the file dropped from the buffer
  std::size_t valueStart_ = 0;  // where the value being read began
  int fd_ = -1;
  bool ended_ = true;      // nothing more comes from the file
  std::string afterMark_;  // bytes read from the mark on
  bool markSeen_ = false;
};

// ---- the shop directory ------------------------------------------------

// The shop directory's entry `name` (any case), walked: when it, a link on
// its way or what it leads to is another user's, or two entries match the
// name in different case, the refusal is written to the system log and
// thrown (RefusedEntry).
ShopEntry checkedShopEntry(const std::string& name);
// Writes why an entry of the shop directory is not used to the system log.
void logShopRefusal(const std::string& refusal);
// The name of the existing entry of the current directory that matches
// `name` without regard to case; `name` itself when none exists. Refuses as
// checkedShopEntry does.
std::string shopFileName(const std::string& name);
// True when a file (not a directory) of that name exists, any case; also
// for an entry that is refused (its use says why).
bool fileExists(const std::string& name);
// Opens a file of the shop directory (any case) without ever blocking: the
// file the walk of its entry found, never another name (see
// checkedShopEntry); a pipe, a device or a directory is refused with "Not a
// regular file"; other failures are fatal with the error's text. With
// O_CREAT a missing file is made where the walk ended. Returns the descriptor.
int openDataFile(const std::string& name, int flags);
// What the walk of an opening found: the entry as the shop directory spells
// it, and whether that entry is a link.
struct DataFileOpening {
  std::string spelling;
  bool link = false;
};
// The same, telling what the walk found.
int openDataFile(const std::string& name, int flags, DataFileOpening& opening);
// The length of an open file up to and including its last line end, a CR or
// an LF (0 when it has none): its complete lines, while a record may be being
// appended.
std::size_t lengthToLastLineEnd(int fd);
// The bytes of an open file after its last line end, up to the first
// end-of-file mark among them: an unfinished last line (a record torn by a
// power cut, or one being appended now); empty when the file ends at a line
// end or with end-of-file marks.
std::string unfinishedLastLine(int fd);
// The whole contents of a regular file; "File not found" (etc.) when it
// cannot be read, "Line too long" past kMaxDataLineBytes in one line.
std::string readWholeFile(const std::string& name);
}  // namespace kv

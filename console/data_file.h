// The data-file form: comma-separated lines (texts in double quotes, bare
// numbers, CR LF), their reading, and the shop directory's files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/format.h"

namespace kv {

// One data-file line in the write form: values separated by single commas,
// texts in double quotes, numbers as their number text, then CR LF.
std::string writeFormLine(const std::vector<FormatValue>& values);

// Reads values from the contents of one data file by the comma-separated
// reading rules. Errors are fatal and name the file.
class DataReader {
 public:
  DataReader(std::string fileName, std::string contents);
  // True when nothing but blanks, line ends and end-of-file marks remain.
  bool atEnd() const;
  // Reads the next value as a text.
  std::string readText();
  // Reads the next value as a number: "Type mismatch" when it is not one.
  double readDouble();
  // Reads the next value as a 16-bit integer (rounded); "Overflow" outside
  // -32768..32767.
  std::int16_t readInteger();

 private:
  std::string fileName_;
  std::string contents_;
  std::size_t position_ = 0;
};

// ---- the shop directory ------------------------------------------------

// The name of an existing entry of the current directory that matches
// `name` without regard to case (an exact match first); `name` itself when
// none exists.
std::string shopFileName(const std::string& name);
// True when a file (not a directory) of that name exists, any case.
bool fileExists(const std::string& name);
// The whole contents of a file; "File not found" (etc.) when it cannot be read.
std::string readWholeFile(const std::string& name);
// Replaces a file safely: temporary file in the same directory, flushed,
// renamed over the old one. Failures are fatal and leave the old file.
void replaceFile(const std::string& name, std::string_view contents);
// Appends bytes with one write and flushes them; creates the file if missing.
void appendToFile(const std::string& name, std::string_view contents);

}  // namespace kv

// What a command writes to standard output: the printer's bytes (code page
// 437, CR LF), or the same text for reading on a terminal or in a mail
// (UTF-8, LF). Taken by every command that writes a printout to standard
// output (`report`, and `reprint`).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/batch_platform.h"

namespace kv {

enum class OutputEncoding { printer, utf8 };

// The encoding an --encoding=VALUE names: "cp437" (the printer's bytes, as
// without the option) or "utf-8" (any case; "utf8" too); nothing otherwise.
std::optional<OutputEncoding> outputEncodingNamed(const std::string& value);

// The refusal's reason for an --encoding value, else empty; sets `encoding`.
std::string takeEncodingOption(const std::string& value, OutputEncoding& encoding);

// Turns printed bytes into text for reading, piece by piece: each code page
// 437 character as `iconv -f CP437 -t UTF-8` converts it (the control codes
// stay themselves), and CR LF as LF (a CR that ends a piece waits for the
// next one).
class ReadableText {
 public:
  // The text of the next piece.
  std::string convert(std::string_view bytes);
  // What is still held at the end (a CR that ended the last piece).
  std::string finish();

 private:
  bool heldReturn_ = false;
};

// The platform of a command without the screen whose printout goes to
// standard output as text for reading.
class ReadableOutputPlatform : public BatchPlatform {
 public:
  ReadableOutputPlatform() : BatchPlatform(PrintTo::standardOutput) {}
  DeviceOutcome writePrintJob(std::string_view bytes, int waitMs) override;
  DeviceOutcome endPrintJob(int waitMs) override;

 private:
  ReadableText text_;
};

}  // namespace kv

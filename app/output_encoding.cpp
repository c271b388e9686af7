/*
 * Lets a printout made of code page 437 bytes be read as UTF-8. Each piece of a print job goes
 * through one converter, which carries a trailing CR over to the next piece. Ending the job writes
 * out a CR still held before the base platform ends it.
 */
#include "app/output_encoding.h"

#include "platform/ascii.h"
#include "platform/cp437.h"

namespace kv {

std::optional<OutputEncoding> outputEncodingNamed(const std::string& value) {
  std::string name = asciiUpperCased(value);
  if (name == "CP437")
    return OutputEncoding::printer;
  if (name == "UTF-8" || name == "UTF8")
    return OutputEncoding::utf8;
  return std::nullopt;
}

std::string takeEncodingOption(const std::string& value, OutputEncoding& encoding) {
  std::optional<OutputEncoding> named = outputEncodingNamed(value);
  if (!named)
    return "the encoding is utf-8 or cp437, not '" + value + "'";
  encoding = *named;
  return {};
}

std::string ReadableText::convert(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char byte : bytes) {
    auto code = static_cast<unsigned char>(byte);
    // A held CR comes out only when no LF follows: CR LF gives LF, while CR CR LF gives CR LF.
    if (heldReturn_ && code != '\n')
      out += '\r';
    heldReturn_ = code == '\r';
    if (heldReturn_)
      continue;
    if (code < 0x80)
      out += byte;
    else
      appendUtf8(out, code == 0xFF ? U'\u00A0' : cp437Glyph(code));
  }
  return out;
}

std::string ReadableText::finish() {
  std::string out = heldReturn_ ? "\r" : "";
  heldReturn_ = false;
  return out;
}

DeviceOutcome ReadableOutputPlatform::writePrintJob(std::string_view bytes, int waitMs) {
  std::string text = text_.convert(bytes);
  DeviceOutcome out = BatchPlatform::writePrintJob(text, waitMs);
  // The count is in the caller's bytes, not the converted ones: a 0xC4 line character counts as
  // one though its UTF-8 takes three.
  if (out.kind != DeviceOutcome::kFault)
    out.taken = bytes.size();
  return out;
}

DeviceOutcome ReadableOutputPlatform::endPrintJob(int waitMs) {
  std::string rest = text_.finish();
  if (!rest.empty()) {
    DeviceOutcome out = BatchPlatform::writePrintJob(rest, waitMs);
    if (out.kind == DeviceOutcome::kFault)
      return out;
  }
  return BatchPlatform::endPrintJob(waitMs);
}

}  // namespace kv

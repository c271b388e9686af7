// The floor the reports are measured against: a tight single-threaded
// formatter of report C over the sales file (read in runs of 1 MiB as the
// program reads it, parsed, summed, formatted into one buffer, written in
// runs of 1 MiB), and the shop and the day its heading shows.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kvbench {

// The report's day, shown in the heading of report C.
inline constexpr int kReportYear = 1996, kReportMonth = 7, kReportDay = 4;
// The month of the month-filtered report: March of '95.
inline constexpr int kFilterMonth = 3, kFilterYear = 95;
// The shop in the heading.
inline const char* const kShopName = "Corner Computer Shop";
inline const char* const kShopAddress = "12 Main Street";
inline const char* const kShopCity = "Springfield";
inline const char* const kShopState = "IL";
inline const char* const kShopZip = "62701";

// ---- the fixed lines of the reports ---------------------------------------------

inline std::string reportDate() {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", kReportMonth, kReportDay, kReportYear);
  return text;
}

inline std::string ruleLine(char c) {
  return "    " + std::string(70, c) + "\r\n";
}

// Report C's nine heading lines.
inline std::string salesTaxHeading(const std::string& date = reportDate()) {
  return "\r\nSALES TAX REPORT     " + date + "\r\n" + ruleLine('-') + "    " + kShopName +
         "\r\n    " + kShopAddress + "\r\n    " + kShopCity + ", " + kShopState + "  " + kShopZip +
         "\r\n" + ruleLine('=') + std::string(9, ' ') + "DATE" + std::string(10, ' ') +
         "TOTAL SALES" + std::string(8, ' ') + "TAXES\r\n" + ruleLine('-');
}

// ---- the floor: a tight formatter of this file ------------------------------------

// The significant digits of a magnitude's number text (15 at most) and the
// power of ten of the first: the shortest round-trip digits when there are 15
// or fewer, else the exact value rounded at its 16th digit, halves up.
inline int significant(double magnitude, char* digits, int& exponent) {
  char text[800];
  char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
  char* e = std::find(text, end, 'e');
  int count = 0;
  for (char* p = text; p < e; ++p)
    if (*p != '.')
      digits[count++] = *p;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
  if (count <= 15)
    return count;
  end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 767).ptr;
  digits[0] = text[0];
  std::memcpy(digits + 1, text + 2, 14);
  bool up = text[16] >= '5';
  for (int k = 14; up && k >= 0; --k) {
    up = digits[k] == '9';
    digits[k] = up ? '0' : static_cast<char>(digits[k] + 1);
  }
  if (up) {
    digits[0] = '1';
    ++exponent;
  }
  return 15;
}

// The value's number text rounded to whole cents, halves away from zero.
inline std::uint64_t roundedCents(double value) {
  char digits[20];
  int exponent = 0;
  if (value == 0)
    return 0;
  // The double nearest a whole number of cents is that number; the one
  // nearest a decimal of 7 places (an amount times a tax rate) rounds as it.
  double magnitude = std::fabs(value);
  if (magnitude < 1e13) {
    auto cents = static_cast<std::uint64_t>(magnitude * 100 + 0.5);
    if (static_cast<double>(cents) / 100 == magnitude)
      return cents;
  }
  if (magnitude < 1e8) {
    auto units = static_cast<std::uint64_t>(magnitude * 1e7 + 0.5);
    if (static_cast<double>(units) / 1e7 == magnitude)
      return (units / 10000 + 5) / 10;
  }
  int count = significant(std::fabs(value), digits, exponent);
  std::uint64_t cents = 0;
  for (int k = 0; k <= exponent + 2; ++k)
    cents = cents * 10 + static_cast<std::uint64_t>(k < count ? digits[k] - '0' : 0);
  int next = exponent + 3;
  if (next >= 0 && next < count && digits[next] >= '5')
    ++cents;
  return cents;
}

// The value's cents as its line shows them, with the value's sign: the
// reports add these, so that a total is the sum of its lines.
inline std::int64_t shownCents(double value) {
  auto cents = static_cast<std::int64_t>(roundedCents(value));
  return value < 0 ? -cents : cents;
}

// Writes `value` rounded to cents, right-aligned in `width` characters, with
// a floating "$" and thousands commas as asked; "%" and the whole amount when
// it does not fit (a width below 0: no width). Returns the end of what was written.
inline char* money(char* out, double value, int width, bool dollar, bool commas) {
  std::uint64_t cents = roundedCents(value);
  char field[40];
  char* p = field + sizeof field;
  *--p = static_cast<char>('0' + cents % 10);
  *--p = static_cast<char>('0' + cents / 10 % 10);
  *--p = '.';
  std::uint64_t whole = cents / 100;
  int digits = 0;
  do {
    if (commas && digits > 0 && digits % 3 == 0)
      *--p = ',';
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
    ++digits;
  } while (whole > 0);
  if (dollar)
    *--p = '$';
  if (value < 0)
    *--p = '-';
  int length = static_cast<int>(field + sizeof field - p);
  if (width < 0) {
  } else if (length > width) {
    *out++ = '%';
  } else {
    std::memset(out, ' ', static_cast<std::size_t>(width - length));
    out += width - length;
  }
  std::memcpy(out, p, static_cast<std::size_t>(length));
  return out + length;
}

// The output file, written in runs of 1 MiB.
class RunWriter {
 public:
  explicit RunWriter(const char* path)
      : fd_(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    buffer_.resize(kRun + 4096);
  }
  ~RunWriter() {
    flush();
    ::close(fd_);
  }
  // Room for one line.
  char* at() { return buffer_.data() + used_; }
  void advance(char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.data());
    if (used_ >= kRun)
      flush();
  }
  void append(std::string_view text) {
    std::memcpy(at(), text.data(), text.size());
    advance(at() + text.size());
  }

 private:
  static constexpr std::size_t kRun = 1 << 20;
  void flush() {
    if (used_ > 0 && ::write(fd_, buffer_.data(), used_) < 0)
      std::perror("write");
    used_ = 0;
  }
  int fd_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// The sales file, read in runs of 1 MiB into one buffer: whole lines at a time.
class RunReader {
 public:
  explicit RunReader(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
    buffer_.resize(kRun + kRun);
  }
  ~RunReader() { ::close(fd_); }
  // The next whole lines; empty at the end of the file (which ends with a line end).
  std::string_view next() {
    std::memmove(buffer_.data(), buffer_.data() + used_, kept_);
    ssize_t n = fd_ < 0 ? 0 : ::read(fd_, buffer_.data() + kept_, kRun);
    std::size_t have = kept_ + static_cast<std::size_t>(n > 0 ? n : 0);
    std::string_view bytes(buffer_.data(), have);
    used_ = bytes.rfind('\n') + 1;  // 0 when there is no line end at all
    kept_ = have - used_;
    return bytes.substr(0, used_);
  }

 private:
  static constexpr std::size_t kRun = 1 << 20;
  int fd_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::size_t kept_ = 0;
};

// One parsed record of the file: views of the code and the date, three amounts.
struct Record {
  std::string_view code;
  std::string_view date;
  double amounts[3];
};

// Parses the record at `p` (the register's write form); returns its end.
inline const char* parseRecord(const char* p, const char* end, Record& r) {
  auto quoted = [&](std::string_view& field) {
    const char* close = static_cast<const char*>(std::memchr(p + 1, '"', end - p - 1));
    field = std::string_view(p + 1, static_cast<std::size_t>(close - p - 1));
    p = close + 2;
  };
  quoted(r.code);
  quoted(r.date);
  for (double& amount : r.amounts) {
    p = std::from_chars(p, end, amount).ptr;
    ++p;  // the comma, or the CR
  }
  return p + 1;  // the LF
}

// Two digits of a date as a number.
inline int twoDigits(std::string_view text) {
  return (text[0] - '0') * 10 + (text[1] - '0');
}

// The floor of report C (month 0: the whole file) into `path`.
inline void floorSalesTaxReport(const char* sales,
                                int month,
                                int year,
                                const char* path,
                                const std::string& date = reportDate()) {
  RunWriter out(path);
  out.append(salesTaxHeading(date));
  std::int64_t sums[3] = {0, 0, 0};
  Record r;
  RunReader in(sales);
  for (std::string_view lines = in.next(); !lines.empty(); lines = in.next()) {
    const char* end = lines.data() + lines.size();
    for (const char* p = lines.data(); p < end;) {
      p = parseRecord(p, end, r);
      if (month != 0 && (twoDigits(r.date) != month || twoDigits(r.date.substr(8)) != year))
        continue;
      char* o = out.at();
      std::memset(o, ' ', 7);
      std::memcpy(o + 7, r.date.data(), 10);
      std::memset(o + 17, ' ', 3);
      o = money(o + 20, r.amounts[0], 12, true, true);
      std::memset(o, ' ', 7);
      o = money(o + 7, r.amounts[1], 8, true, false);
      std::memcpy(o, " \r\n", 3);
      out.advance(o + 3);
      for (int k = 0; k < 3; ++k)
        sums[k] += shownCents(r.amounts[k]);
    }
  }
  out.append("\r\n" + ruleLine('-'));
  char line[200];
  char* o = line;
  std::memcpy(o, "      Totals:       ", 20);
  o = money(o + 20, static_cast<double>(sums[0]) / 100, 12, true, true);
  std::memset(o, ' ', 4);
  o = money(o + 4, static_cast<double>(sums[1]) / 100, 11, true, true);
  std::memcpy(o, " \r\n", 3);
  out.append(std::string_view(line, static_cast<std::size_t>(o + 3 - line)));
  out.append(ruleLine('=') + std::string(34, ' ') + "END OF REPORT\r\n\r\n");
}

}  // namespace kvbench

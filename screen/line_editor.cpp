// The line editor of typed values and the parsing of what was typed.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "screen/console.h"
#include "numbers/errors.h"
#include "numbers/format.h"
#include "numbers/number_reading.h"
#include "platform/keys.h"

namespace kv {

namespace {

constexpr int kMaxFieldLength = 255;
constexpr int kTextWindowCells = 24 * kScreenColumns;

// The text being typed and where it stands on the screen.
class LineEditor {
 public:
  explicit LineEditor(bool refuseControls = false)
      : refuseControls_(refuseControls),
        pendingRow_(pendingCursorRow()),
        start_((cursorRow() - 1) * kScreenColumns + (cursorColumn() - 1)) {}

  // Runs the editor until Enter; returns the typed text.
  std::string run();

 private:
  void show();
  void handleCharacter(unsigned char c);
  void handleExtended(int code);
  void insertOrOverwrite(unsigned char c);
  void placeCursorAfterText();
  void leavePendingColumn();

  bool refuseControls_;  // a stored value: control characters are not typed into it
  std::string text_;
  int cursor_ = 0;
  bool insert_ = false;
  int pendingRow_;  // the row of the pending column 81 the entry started in, until the first echo
  int start_;       // screen offset of the first character
  int drawn_ = 0;
};

// Shows the text from the start position, scrolling the window when it runs past row 24.
void LineEditor::show() {
  if (pendingRow_ != 0 && !text_.empty())
    leavePendingColumn();
  int needed = std::max<int>(static_cast<int>(text_.size()), cursor_) + 1;
  while (start_ + needed > kTextWindowCells && start_ >= kScreenColumns &&
         start_ < kTextWindowCells) {
    int row = cursorRow(), column = cursorColumn();
    moveCursor(24, 1);
    putText("", true);  // a line end on row 24 scrolls the text window
    moveCursor(row, column);
    start_ -= kScreenColumns;
  }
  auto& cells = screenMemory();
  auto attribute = static_cast<std::uint16_t>(currentAttribute() << 8);
  int length = static_cast<int>(text_.size());
  for (int i = 0; i < std::max(length, drawn_); ++i) {
    int offset = start_ + i;
    if (offset >= kScreenCells)
      break;
    unsigned char c = i < length ? static_cast<unsigned char>(text_[i]) : ' ';
    cells[offset] = static_cast<std::uint16_t>(c | attribute);
  }
  drawn_ = length;
  int at = std::min(start_ + cursor_, kScreenCells - 1);
  moveCursor(at / kScreenColumns + 1, at % kScreenColumns + 1);
}

void LineEditor::insertOrOverwrite(unsigned char c) {
  if (insert_ || cursor_ >= static_cast<int>(text_.size())) {
    if (static_cast<int>(text_.size()) >= kMaxFieldLength) {
      soundBell();
      return;
    }
    text_.insert(text_.begin() + cursor_, static_cast<char>(c));
  } else {
    text_[cursor_] = static_cast<char>(c);
  }
  ++cursor_;
}

void LineEditor::handleCharacter(unsigned char c) {
  switch (c) {
    case keychar::kCtrlC:
      fail("*Break*");
    case keychar::kBackspace:
      if (cursor_ > 0) {
        text_.erase(--cursor_, 1);
      } else if (!text_.empty()) {
        text_.erase(0, 1);
      }
      break;
    case keychar::kTab:
      do {
        if (static_cast<int>(text_.size()) >= kMaxFieldLength) {
          soundBell();
          break;
        }
        text_.insert(text_.begin() + cursor_, ' ');
        ++cursor_;
      } while (cursor_ % 8 != 0);
      break;
    case keychar::kEscape:
      text_.clear();
      cursor_ = 0;
      insert_ = false;
      break;
    default:
      if (refuseControls_ && isControlCharacter(static_cast<char>(c))) {
        soundBell();
        break;
      }
      insertOrOverwrite(c);
      break;
  }
}

bool isBlank(char c) {
  return c == ' ';
}

void LineEditor::handleExtended(int code) {
  int length = static_cast<int>(text_.size());
  switch (code) {
    case scan::kLeft:
      cursor_ = std::max(cursor_ - 1, 0);
      break;
    case scan::kRight:
      if (cursor_ >= length) {
        if (length >= kMaxFieldLength) {
          soundBell();
          break;
        }
        text_.push_back(' ');
      }
      ++cursor_;
      break;
    case scan::kCtrlLeft:
      while (cursor_ > 0 && isBlank(text_[cursor_ - 1]))
        --cursor_;
      while (cursor_ > 0 && !isBlank(text_[cursor_ - 1]))
        --cursor_;
      break;
    case scan::kCtrlRight:
      while (cursor_ < length && !isBlank(text_[cursor_]))
        ++cursor_;
      while (cursor_ < length && isBlank(text_[cursor_]))
        ++cursor_;
      break;
    case scan::kHome:
      cursor_ = 0;
      break;
    case scan::kEnd:
      cursor_ = length;
      break;
    case scan::kCtrlEnd:
      text_.erase(cursor_);
      break;
    case scan::kDelete:
      if (cursor_ < length)
        text_.erase(cursor_, 1);
      return;
    case scan::kInsert:
      insert_ = !insert_;
      return;
    default:
      if (!scan::isFunctionKey(code))
        soundBell();
      return;
  }
  insert_ = false;  // the movement keys switch back to overwrite
}

// Leaves the cursor just past the last character, as the console's writes would.
void LineEditor::placeCursorAfterText() {
  int end = start_ + static_cast<int>(text_.size());
  if (!text_.empty() && end % kScreenColumns == 0) {
    moveCursorToPendingColumn(std::min((end - 1) / kScreenColumns + 1, kScreenRows));
    return;
  }
  end = std::min(end, kScreenCells - 1);
  moveCursor(end / kScreenColumns + 1, end % kScreenColumns + 1);
}

// The line end that the first echo makes when the entry starts in the pending
// column 81: the text then starts at column 1 of the next row (row 24 scrolls).
void LineEditor::leavePendingColumn() {
  moveCursorToPendingColumn(pendingRow_);
  putText("", true);
  pendingRow_ = 0;
  start_ = (cursorRow() - 1) * kScreenColumns + (cursorColumn() - 1);
}

// The cursor shows at the typing position while the entry waits, whatever
// an earlier screen did with it; afterwards it is as that screen left it.
std::string LineEditor::run() {
  bool wasVisible = cursorVisible();
  showCursor();
  for (;;) {
    show();
    Key key = waitForKey();
    if (key.character == keychar::kEnter)
      break;
    if (key.character != 0) {
      handleCharacter(key.character);
    } else {
      handleExtended(key.scanCode);
    }
  }
  insert_ = false;
  if (pendingRow_ != 0) {
    moveCursorToPendingColumn(pendingRow_);  // nothing echoed: one line end from there
  } else {
    show();
    placeCursorAfterText();
  }
  putText("", true);
  if (!wasVisible)
    hideCursor();
  return text_;
}

void skipBlanks(const std::string& s, std::size_t& i) {
  while (i < s.size() && s[i] == ' ')
    ++i;
}

bool onlyBlanksFrom(const std::string& s, std::size_t i) {
  skipBlanks(s, i);
  return i == s.size();
}

// The text value of an entry, or nothing when it must be typed again.
std::optional<std::string> parseText(const std::string& entry) {
  std::size_t i = 0;
  skipBlanks(entry, i);
  if (i < entry.size() && entry[i] == '"') {
    std::size_t close = entry.find('"', i + 1);
    if (close == std::string::npos)
      return entry.substr(i + 1);
    if (!onlyBlanksFrom(entry, close + 1))
      return std::nullopt;
    return entry.substr(i + 1, close - i - 1);
  }
  std::size_t comma = entry.find(',', i);
  if (comma != std::string::npos)
    return std::nullopt;
  std::string value = entry.substr(i);
  while (!value.empty() && value.back() == ' ')
    value.pop_back();
  return value;
}

enum class NumberResult { Ok, Redo, Overflow };

// Reads the entry as a number by the program's one number reading.
NumberResult parseNumber(const std::string& entry, double& value) {
  switch (readNumberText(entry, value)) {
    case NumberReading::kNumber:
      return NumberResult::Ok;
    case NumberReading::kNotANumber:
      return NumberResult::Redo;
    case NumberReading::kOutOfRange:
      break;
  }
  return NumberResult::Overflow;
}

// The rejection of an entry: it is typed again from column 1 below.
void showRedo(bool overflow) {
  if (overflow)
    putText("Overflow", true);
  putText("", true);
  putText("Redo from start", true);
}

std::string typeEntry(bool refuseControls = false) {
  return LineEditor(refuseControls).run();
}

// A text entry, typed again until it parses.
std::string readText(bool refuseControls) {
  for (;;) {
    if (auto value = parseText(typeEntry(refuseControls)))
      return *value;
    showRedo(false);
  }
}

}  // namespace

std::string readFieldText() {
  return readText(false);
}

std::string readStoredFieldText() {
  return readText(true);
}

double readFieldDouble() {
  for (;;) {
    double value = 0;
    NumberResult result = parseNumber(typeEntry(), value);
    if (result == NumberResult::Ok)
      return value;
    showRedo(result == NumberResult::Overflow);
  }
}

namespace {

// Reads a 16-bit integer: a number out of its range gets "Overflow"; a
// number with a fraction is rounded, or refused when only whole ones count.
std::int16_t readIntegerField(bool wholeOnly) {
  for (;;) {
    double value = 0;
    NumberResult result = parseNumber(typeEntry(), value);
    if (result == NumberResult::Ok && wholeOnly && value != std::trunc(value))
      result = NumberResult::Redo;
    if (result == NumberResult::Ok) {
      double rounded = std::round(value);
      if (rounded >= -32768 && rounded <= 32767)
        return static_cast<std::int16_t>(rounded);
      result = NumberResult::Overflow;
    }
    showRedo(result == NumberResult::Overflow);
  }
}

}  // namespace

std::int16_t readFieldInteger() {
  return readIntegerField(false);
}

std::int16_t readFieldWholeNumber() {
  return readIntegerField(true);
}

}  // namespace kv

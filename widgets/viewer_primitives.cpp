#include "widgets/viewer_primitives.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "screen/console.h"
#include "screen/screen.h"
#include "platform/ascii.h"
#include "platform/keys.h"

namespace kv {

namespace {


// Cursor shapes of the colour screen: a tall block in insert mode, the
// usual underline in overtype mode.
constexpr int kInsertFirstScanLine = 3;
constexpr int kOvertypeFirstScanLine = 6;
constexpr int kCursorLastScanLine = 7;
// A visible cursor at least this many scan lines tall means insert mode.
constexpr int kInsertCursorHeight = 4;

// Characters a numbers-only field takes.
constexpr std::string_view kNumberCharacters = "-+.Ee0123456789";

// Where the previous edit ended, for a resumed call.
struct FieldPlace {
  bool known = false;
  int row = 0;
  int column = 0;
  int width = 0;
  int cursor = 0;  // 0-based cell of the field
  bool insert = false;
};

FieldPlace previousField;

// One edit in progress.
struct FieldEdit {
  std::string field;
  std::string passedIn;  // the text as passed in, for Alt+R
  int row = 0;
  int column = 0;
  int cursor = 0;
  bool insert = false;
  bool numbersOnly = false;
  bool upperCase = false;
};

int fieldWidth(const FieldEdit& edit) {
  return static_cast<int>(edit.field.size());
}

// Index of the last non-blank character, or -1.
int lastNonBlank(const std::string& field) {
  std::size_t last = field.find_last_not_of(' ');
  return last == std::string::npos ? -1 : static_cast<int>(last);
}

// The text as the field first shows it: upper-cased when asked, as wide as the field.
std::string freshFieldText(const std::string& text, bool upperCase, std::size_t width) {
  std::string field = text;
  if (upperCase)
    field = asciiUpperCased(std::move(field));
  field.resize(width, ' ');
  return field;
}

// Writes the field's characters in attribute straight into the screen.
void paintField(const FieldEdit& edit, int attribute) {
  auto& cells = screenMemory();
  for (int i = 0; i < fieldWidth(edit) && edit.column + i <= kScreenColumns; ++i) {
    auto character = static_cast<unsigned char>(edit.field[i]);
    cells[(edit.row - 1) * kScreenColumns + (edit.column + i - 1)] =
        static_cast<std::uint16_t>(character | (attribute << 8));
  }
}

// Shows the cursor in the shape of the mode, on its cell.
void showEditCursor(const FieldEdit& edit) {
  setCursorShape(edit.insert ? kInsertFirstScanLine : kOvertypeFirstScanLine, kCursorLastScanLine);
  showCursor(edit.row, std::min(edit.column + edit.cursor, kScreenColumns));
}

// Sets up a resumed edit in the previous call's field; false when there is none.
bool resumeEdit(FieldEdit& edit, int exitCode, int column) {
  if (!previousField.known || (exitCode != 1 && exitCode != 2))
    return false;
  edit.row = previousField.row;
  edit.column = previousField.column;
  edit.field = screenTextAt(edit.row, edit.column, previousField.width);
  edit.insert = previousField.insert;
  int last = static_cast<int>(edit.field.size()) - 1;
  edit.cursor = exitCode == 1 ? previousField.cursor : std::clamp(column - edit.column, 0, last);
  return true;
}

// Sets up an edit from scratch: the text at (row, column), the mode from the cursor.
void startEdit(FieldEdit& edit, const std::string& text, int row, int column) {
  edit.row = row;
  edit.column = column;
  edit.field = freshFieldText(text, edit.upperCase, text.size());
  edit.cursor = 0;
  int height = cursorLastScanLine() - cursorFirstScanLine() + 1;
  edit.insert = cursorVisible() && height >= kInsertCursorHeight;
}

// Acts on a typed character; an exit code when the edit ends.
std::optional<int> typeCharacter(FieldEdit& edit, unsigned char c) {
  if (edit.numbersOnly && kNumberCharacters.find(static_cast<char>(c)) == std::string_view::npos)
    return std::nullopt;
  int last = fieldWidth(edit) - 1;
  if (edit.insert) {
    edit.field.insert(edit.field.begin() + edit.cursor, ' ');
    edit.field.pop_back();
  }
  edit.field[edit.cursor] =
      edit.upperCase ? asciiUpper(static_cast<char>(c)) : static_cast<char>(c);
  if (edit.cursor == last)
    return c;
  ++edit.cursor;
  return std::nullopt;
}

// Deletes the character at the cursor; a space enters at the end.
void deleteAtCursor(FieldEdit& edit) {
  edit.field.erase(edit.field.begin() + edit.cursor);
  edit.field.push_back(' ');
}

// Acts on a key with a character below 32.
std::optional<int> controlCharacter(FieldEdit& edit, unsigned char c) {
  if (c != keychar::kBackspace)
    return c;
  if (edit.cursor == 0)
    return c;
  --edit.cursor;
  deleteAtCursor(edit);
  return std::nullopt;
}

// Acts on an extended key.
std::optional<int> extendedKey(FieldEdit& edit, int scan) {
  int last = fieldWidth(edit) - 1;
  switch (scan) {
    case scan::kLeft:
      if (edit.cursor == 0)
        return -scan;
      --edit.cursor;
      return std::nullopt;
    case scan::kRight:
      if (edit.cursor == last)
        return -scan;
      ++edit.cursor;
      return std::nullopt;
    case scan::kDelete:
      deleteAtCursor(edit);
      return std::nullopt;
    case scan::kHome:
      edit.cursor = 0;
      return std::nullopt;
    case scan::kEnd:
      edit.cursor = std::min(lastNonBlank(edit.field) + 1, last);
      return std::nullopt;
    case scan::kAltC:
      edit.field.assign(edit.field.size(), ' ');
      edit.cursor = 0;
      return std::nullopt;
    case scan::kAltR:
      edit.field = freshFieldText(edit.passedIn, edit.upperCase, edit.field.size());
      return std::nullopt;
    case scan::kInsert:
      edit.insert = !edit.insert;
      return std::nullopt;
    default:
      return -scan;
  }
}

// Acts on one key; an exit code when the edit ends.
std::optional<int> handleFieldKey(FieldEdit& edit, Key key) {
  if (key.character == 0)
    return extendedKey(edit, key.scanCode);
  if (key.character < 32)
    return controlCharacter(edit, key.character);
  return typeCharacter(edit, key.character);
}

}  // namespace

// ---- screen -------------------------------------------------------------------

void showLineBlock(std::span<const std::string> lines, int firstColumn, int width, int attribute) {
  auto& cells = screenMemory();
  int top = cursorRow(), left = cursorColumn();
  std::size_t skip = firstColumn > 1 ? static_cast<std::size_t>(firstColumn - 1) : 0;
  int columns = std::min(width, kScreenColumns - left + 1);
  bool keep = (attribute & 0xFF) == kKeepAttribute;  // 255, or -1 as a 16-bit value
  for (std::size_t k = 0; k < lines.size() && top + static_cast<int>(k) <= kScreenRows; ++k) {
    const std::string& line = lines[k];
    std::uint16_t* row = &cells[(top + k - 1) * kScreenColumns + (left - 1)];
    for (int i = 0; i < columns; ++i) {
      std::size_t at = skip + static_cast<std::size_t>(i);
      auto character = static_cast<unsigned char>(at < line.size() ? line[at] : ' ');
      if (keep)
        row[i] = static_cast<std::uint16_t>((row[i] & 0xFF00) | character);
      else
        row[i] = static_cast<std::uint16_t>(character | ((attribute & 0xFF) << 8));
    }
  }
}

void splitAttribute(int attribute, int& foreground, int& background) {
  foreground = (attribute & 15) + (attribute & 128) / 8;
  background = (attribute & 112) / 16;
}

// ---- strings ----------------------------------------------------------------

int countOccurrences(const std::string& text, const std::string& pattern) {
  if (text.empty() || pattern.empty())
    return 0;
  auto matchesAt = [&](std::size_t at) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] != '?' && pattern[i] != text[at + i])
        return false;
    }
    return true;
  };
  int count = 0;
  std::size_t at = 0;
  while (at + pattern.size() <= text.size()) {
    if (matchesAt(at)) {
      ++count;
      at += pattern.size();
    } else {
      ++at;
    }
  }
  return count;
}

void clearHighBits(std::string& text) {
  for (char& c : text)
    c = static_cast<char>(c & 0x7F);
}

void blankControls(std::string& text, const std::string& fill) {
  char replacement = fill.empty() ? ' ' : fill[0];
  // Every character is stored again, so that the loop runs on whole vectors.
  for (char& c : text)
    c = static_cast<unsigned char>(c) < 32 ? replacement : c;
}

void dropFirstString(std::span<std::string> entries, int n) {
  if (n < 1 || entries.empty())
    return;
  std::size_t count = std::min(static_cast<std::size_t>(n) + 1, entries.size());
  for (std::size_t i = 0; i + 1 < count; ++i)
    entries[i].swap(entries[i + 1]);
}

void insertFirstString(std::span<std::string> entries, std::string& newString, int n) {
  if (n < 1 || entries.empty())
    return;
  std::size_t count = std::min(static_cast<std::size_t>(n) + 1, entries.size());
  for (std::size_t i = count - 1; i > 0; --i)
    entries[i].swap(entries[i - 1]);
  entries[0].swap(newString);
}

// ---- the field editor ---------------------------------------------------------

void editField(std::string& text,
               int& length,
               int& exitCode,
               bool numbersOnly,
               bool upperCase,
               int exitAttribute,
               int editAttribute,
               int row,
               int column) {
  FieldEdit edit;
  edit.passedIn = text;
  edit.numbersOnly = numbersOnly;
  edit.upperCase = upperCase;
  if (!resumeEdit(edit, exitCode, column)) {
    if (text.empty())
      return;
    startEdit(edit, text, row, column);
  }
  int savedFirst = cursorFirstScanLine(), savedLast = cursorLastScanLine();
  bool savedVisible = cursorVisible();
  std::optional<int> ended;
  while (!ended) {
    paintField(edit, editAttribute);
    showEditCursor(edit);
    ended = handleFieldKey(edit, waitForKey());
  }
  exitCode = *ended;
  length = lastNonBlank(edit.field) + 1;
  text = edit.field;
  paintField(edit, exitAttribute);
  setCursorShape(savedFirst, savedLast);
  if (!savedVisible)
    hideCursor();
  previousField = {true, edit.row, edit.column, fieldWidth(edit), edit.cursor, edit.insert};
}

void resetFieldEditor() {
  previousField = FieldPlace{};
}

}  // namespace kv

#include "calculator/number_field.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "screen/console.h"
#include "numbers/number_reading.h"
#include "screen/screen.h"
#include "platform/keys.h"

namespace kv {

namespace {

// The error signal: two sixteenth notes at 120 quarter notes a minute,
// each sounding for seven eighths of its 125 ms.
// Two sixteenth notes at 120 quarter notes a minute: each sounds for seven
// eighths of its 125 ms and is silent for the rest.
const std::vector<Tone> kErrorSignal = {{311, 109}, {0, 16}, {247, 109}, {0, 16}};



// Character keys that end the field, with their key codes.
struct EndingKey {
  unsigned char character;
  int keyCode;
};
constexpr EndingKey kEndingKeys[] = {
    {'+', kPlusKeyCode},   {'-', kMinusKeyCode}, {'*', kTimesKeyCode}, {'/', kDivideKeyCode},
    {'=', kEqualsKeyCode}, {keychar::kEscape, kEscapeKeyCode}, {keychar::kEnter, kEnterKeyCode},
};

// The field while it is edited.
struct Field {
  int row;
  int start;
  int end;
  int attribute;
  int column;
  bool insert = false;
  std::string text = std::string(kNumberFieldWidth, ' ');
};

// What follows a key: read the field back, keep the text as read, or the final check.
enum class Next { kReread, kKeepText, kFinish };

// Writes text into the field's row from column on, in the field's attribute.
void writeAt(const Field& field, int column, std::string_view text) {
  moveCursor(field.row, column);
  putTextAtCursor(text, field.attribute);
}

// The cursor shape of the mode: a block when inserting, else an underline.
void setModeShape(const Field& field) {
  setCursorShape(field.insert ? 0 : 7, 7);
}

// Brings the cursor back into the field and shows it there.
void showFieldCursor(Field& field) {
  field.column = std::clamp(field.column, field.start, field.end);
  setModeShape(field);
  showCursor(field.row, field.column);
}

// Waits for a key.
Key awaitKey() {
  return waitForKey();
}

// Backspace: nothing at the start; at the end it clears the last position
// (or the one before when that is blank); elsewhere it clears left of the cursor.
void backspace(Field& field) {
  if (field.column == field.start)
    return;
  if (field.column == field.end) {
    if (screenCharAt(field.row, field.column) == ' ')
      --field.column;
  } else {
    --field.column;
  }
  writeAt(field, field.column, " ");
}

// Del: the characters right of the cursor move one place left.
void deleteAtCursor(const Field& field) {
  std::size_t right = static_cast<std::size_t>(field.column - field.start + 1);
  writeAt(field, field.column, field.text.substr(right) + " ");
}

// A digit or point under the cursor; inserting moves the characters from
// the cursor up to two before the end one place right.
void typeCharacter(Field& field, char character) {
  int typedAt = field.column;
  writeAt(field, typedAt, std::string(1, character));
  ++field.column;
  if (!field.insert || field.column > field.end)
    return;
  int from = typedAt - field.start;
  int last = field.end - 2 - field.start;
  if (last < from)
    return;
  std::size_t count = static_cast<std::size_t>(last - from + 1);
  writeAt(field, field.column, field.text.substr(static_cast<std::size_t>(from), count));
}

// End: the cursor just after the last non-blank character (the start when all blank);
// after a full field it is brought back onto the last position.
void moveToLastCharacter(Field& field) {
  std::size_t last = field.text.find_last_not_of(' ');
  field.column = field.start + (last == std::string::npos ? 0 : static_cast<int>(last) + 1);
}

// Acts on an extended key.
Next actOnExtendedKey(Field& field, int scanCode, int& keyCode) {
  switch (scanCode) {
    case scan::kF7:
      keyCode = kPrinterKeyCode;
      return Next::kFinish;
    case scan::kEnd:
      moveToLastCharacter(field);
      return Next::kReread;
    case scan::kHome:
      field.column = field.start;
      return Next::kReread;
    case scan::kInsert:
      field.insert = !field.insert;
      setModeShape(field);
      return Next::kKeepText;
    case scan::kDelete:
      deleteAtCursor(field);
      return Next::kReread;
    case scan::kRight:
      ++field.column;
      return Next::kKeepText;
    case scan::kLeft:
      --field.column;
      return Next::kKeepText;
    default:
      return Next::kKeepText;
  }
}

// Acts on a key with a character.
Next actOnCharacter(Field& field, unsigned char character, int& keyCode) {
  for (const EndingKey& ending : kEndingKeys) {
    if (ending.character != character)
      continue;
    keyCode = ending.keyCode;
    return Next::kFinish;
  }
  if (character == keychar::kBackspace)
    backspace(field);
  else if (std::isdigit(character) || character == '.')
    typeCharacter(field, static_cast<char>(character));
  return Next::kReread;
}

// Acts on one key.
Next actOnKey(Field& field, Key key, int& keyCode) {
  if (key.character == 0)
    return actOnExtendedKey(field, key.scanCode, keyCode);
  return actOnCharacter(field, key.character, keyCode);
}

}  // namespace

void playErrorSignal() {
  platform().playTones(kErrorSignal);
}

double numberFieldValue(std::string_view text) {
  std::string number;
  bool point = false;
  for (char c : text) {
    if (c == ' ')
      continue;
    if (c == '.' && !point)
      point = true;
    else if (!std::isdigit(static_cast<unsigned char>(c)))
      break;
    number += c;
  }
  double value = 0;
  if (readNumberText(number, value) != NumberReading::kNumber)
    return 0;
  return value;
}

void editNumberField(int attribute, int& keyCode, std::string& text, int row, int& cursorColumn) {
  Field field{row, cursorColumn, cursorColumn + kNumberFieldWidth - 1, attribute, cursorColumn};
  hideCursor(row, field.start);
  putTextAtCursor(std::string(kNumberFieldWidth, ' '), attribute);
  int endingKey = 0;
  Next next = Next::kReread;
  for (;;) {
    if (next == Next::kReread)
      readScreenText(row, field.start, field.text);
    showFieldCursor(field);
    next = actOnKey(field, awaitKey(), endingKey);
    if (next != Next::kFinish)
      continue;
    if (numberFieldValue(field.text) <= kLargestEntry)
      break;
    playErrorSignal();
    next = Next::kKeepText;
  }
  keyCode = endingKey;
  text = field.text;
  cursorColumn = field.column;
}

}  // namespace kv

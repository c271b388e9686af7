/*
 * Turns terminal events into PC keys, each a character code or a scan code, with a state machine
 * that remembers what followed an Esc. feed hands each event to the handler of the current state,
 * which returns no key, one or several. An Esc may be the key itself, Alt with the next key or the
 * head of a sequence, so nothing is given out for it until the next event settles which; the
 * caller must therefore report an empty queue too. Key codes are looked up in the terminal's own
 * code table, characters go through code page 437, and unknown sequences are swallowed.
 */
#include "platform/key_decoder.h"

#include <cstdio>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace kv {

namespace {

constexpr int kLineFeed = 10;

constexpr Key extended(int scanCode) {
  return Key{0, static_cast<unsigned char>(scanCode)};
}
constexpr Key character(int code) {
  return Key{static_cast<unsigned char>(code), 0};
}

// pcKeyForCode searches the rows from the top, so when two terminal keys share a code the upper
// row decides.
struct KeyMapping {
  TerminalKey terminalKey;
  Key pcKey;
};

// The PC key of every terminal key.
constexpr KeyMapping kKeyMappings[] = {
    {TerminalKey::Up, extended(scan::kUp)},
    {TerminalKey::Down, extended(scan::kDown)},
    {TerminalKey::Left, extended(scan::kLeft)},
    {TerminalKey::Right, extended(scan::kRight)},
    {TerminalKey::Home, extended(scan::kHome)},
    {TerminalKey::End, extended(scan::kEnd)},
    {TerminalKey::Insert, extended(scan::kInsert)},
    {TerminalKey::Delete, extended(scan::kDelete)},
    {TerminalKey::PageUp, extended(scan::kPageUp)},
    {TerminalKey::PageDown, extended(scan::kPageDown)},
    // Shift with a cursor key is the cursor key itself.
    {TerminalKey::ShiftUp, extended(scan::kUp)},
    {TerminalKey::ShiftDown, extended(scan::kDown)},
    {TerminalKey::ShiftLeft, extended(scan::kLeft)},
    {TerminalKey::ShiftRight, extended(scan::kRight)},
    {TerminalKey::ShiftHome, extended(scan::kHome)},
    {TerminalKey::ShiftEnd, extended(scan::kEnd)},
    {TerminalKey::ShiftInsert, extended(scan::kInsert)},
    {TerminalKey::ShiftDelete, extended(scan::kDelete)},
    {TerminalKey::ShiftPageUp, extended(scan::kPageUp)},
    {TerminalKey::ShiftPageDown, extended(scan::kPageDown)},
    {TerminalKey::BackTab, extended(scan::kBackTab)},
    // The keypad with Num Lock off.
    {TerminalKey::KeypadUpperLeft, extended(scan::kHome)},
    {TerminalKey::KeypadUpperRight, extended(scan::kPageUp)},
    {TerminalKey::KeypadCentre, extended(scan::kKeypadCentre)},
    {TerminalKey::KeypadLowerLeft, extended(scan::kEnd)},
    {TerminalKey::KeypadLowerRight, extended(scan::kPageDown)},
    {TerminalKey::KeypadEnter, character(keychar::kEnter)},
    {TerminalKey::Backspace, character(keychar::kBackspace)},
    {TerminalKey::Find, extended(scan::kHome)},
    {TerminalKey::Select, extended(scan::kEnd)},
    {TerminalKey::Begin, extended(scan::kKeypadCentre)},
    {TerminalKey::CtrlLeft, extended(scan::kCtrlLeft)},
    {TerminalKey::CtrlRight, extended(scan::kCtrlRight)},
    {TerminalKey::CtrlEnd, extended(scan::kCtrlEnd)},
    {TerminalKey::CtrlHome, extended(scan::kCtrlHome)},
    {TerminalKey::CtrlPageUp, extended(scan::kCtrlPageUp)},
    {TerminalKey::CtrlPageDown, extended(scan::kCtrlPageDown)},
    {TerminalKey::CtrlUp, extended(scan::kCtrlUp)},
    {TerminalKey::CtrlDown, extended(scan::kCtrlDown)},
    {TerminalKey::CtrlInsert, extended(scan::kCtrlInsert)},
    {TerminalKey::CtrlDelete, extended(scan::kCtrlDelete)},
    {TerminalKey::F1, extended(scan::kF1)},
    {TerminalKey::F2, extended(scan::kF1 + 1)},
    {TerminalKey::F3, extended(scan::kF3)},
    {TerminalKey::F4, extended(scan::kF1 + 3)},
    {TerminalKey::F5, extended(scan::kF1 + 4)},
    {TerminalKey::F6, extended(scan::kF1 + 5)},
    {TerminalKey::F7, extended(scan::kF7)},
    {TerminalKey::F8, extended(scan::kF1 + 7)},
    {TerminalKey::F9, extended(scan::kF1 + 8)},
    {TerminalKey::F10, extended(scan::kF10)},
    {TerminalKey::F11, extended(scan::kF11)},
    {TerminalKey::F12, extended(scan::kF12)},
    {TerminalKey::ShiftF1, extended(scan::kShiftF1)},
    {TerminalKey::ShiftF2, extended(scan::kShiftF1 + 1)},
    {TerminalKey::ShiftF3, extended(scan::kShiftF1 + 2)},
    {TerminalKey::ShiftF4, extended(scan::kShiftF1 + 3)},
    {TerminalKey::ShiftF5, extended(scan::kShiftF1 + 4)},
    {TerminalKey::ShiftF6, extended(scan::kShiftF1 + 5)},
    {TerminalKey::ShiftF7, extended(scan::kShiftF1 + 6)},
    {TerminalKey::ShiftF8, extended(scan::kShiftF1 + 7)},
    {TerminalKey::ShiftF9, extended(scan::kShiftF1 + 8)},
    {TerminalKey::ShiftF10, extended(scan::kShiftF1 + 9)},
    {TerminalKey::CtrlF1, extended(scan::kCtrlF1)},
    {TerminalKey::CtrlF2, extended(scan::kCtrlF1 + 1)},
    {TerminalKey::CtrlF3, extended(scan::kCtrlF1 + 2)},
    {TerminalKey::CtrlF4, extended(scan::kCtrlF1 + 3)},
    {TerminalKey::CtrlF5, extended(scan::kCtrlF1 + 4)},
    {TerminalKey::CtrlF6, extended(scan::kCtrlF1 + 5)},
    {TerminalKey::CtrlF7, extended(scan::kCtrlF1 + 6)},
    {TerminalKey::CtrlF8, extended(scan::kCtrlF1 + 7)},
    {TerminalKey::CtrlF9, extended(scan::kCtrlF1 + 8)},
    {TerminalKey::CtrlF10, extended(scan::kCtrlF1 + 9)},
};

// The PC scan codes of the letters A to Z (the keyboard's rows).
constexpr unsigned char kLetterScanCodes[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};

struct CharacterKey {
  char32_t character;
  Key key;
};

// Alt with the other keys that have a PC scan code of their own.
constexpr CharacterKey kAltOtherKeys[] = {
    {'-', extended(130)}, {'=', extended(131)}, {'[', extended(26)}, {']', extended(27)},
    {';', extended(39)},  {'\'', extended(40)}, {'`', extended(41)}, {'\\', extended(43)},
    {',', extended(51)},  {'.', extended(52)},  {'/', extended(53)}, {keychar::kEnter, extended(28)},
    {keychar::kBackspace, extended(14)}, {127, extended(14)}, {keychar::kTab, extended(165)},
};

// The keypad in its application mode (Num Lock off): Esc O and a letter.
constexpr CharacterKey kApplicationKeypad[] = {
    {'p', extended(scan::kInsert)},   {'q', extended(scan::kEnd)},   {'r', extended(scan::kDown)},   {'s', extended(scan::kPageDown)},
    {'t', extended(scan::kLeft)},   {'u', extended(scan::kKeypadCentre)},   {'v', extended(scan::kRight)},   {'w', extended(scan::kHome)},
    {'x', extended(scan::kUp)},   {'y', extended(scan::kPageUp)},   {'n', extended(scan::kDelete)},   {'M', character(keychar::kEnter)},
    {'j', character('*')}, {'k', character('+')}, {'l', character(',')}, {'m', character('-')},
    {'o', character('/')}, {'X', character('=')}, {'E', extended(scan::kKeypadCentre)},   {'A', extended(scan::kUp)},
    {'B', extended(scan::kDown)},   {'C', extended(scan::kRight)},   {'D', extended(scan::kLeft)},   {'H', extended(scan::kHome)},
    {'F', extended(scan::kEnd)},   {'P', extended(scan::kF1)},   {'Q', extended(scan::kF1 + 1)},   {'R', extended(scan::kF3)},
    {'S', extended(scan::kF1 + 3)},
};

// Bytes 0x20 to 0x3F, the digits, ';', '?' and '$' among them, carry a control sequence on; the
// first byte from 0x40 to 0x7E ends it.
bool isParameterOrIntermediate(int c) {
  return c >= 0x20 && c <= 0x3F;
}
bool isFinalByte(int c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace

std::optional<Key> pcKeyForCode(int code, const TerminalKeyCodes& codes) {
  // Refused before the search, so that a negative entry in the code table can never match.
  if (code < 0)
    return std::nullopt;
  for (const KeyMapping& m : kKeyMappings) {
    if (codes[m.terminalKey] == code)
      return m.pcKey;
  }
  return std::nullopt;
}

std::optional<Key> altKeyFor(char32_t c) {
  // Alt ignores case: 'a' becomes 'A'. The test keeps larger code points from being cut down to a
  // char and taken for a letter.
  if (c < 0x80)
    c = static_cast<unsigned char>(asciiUpper(static_cast<char>(c)));
  // The table is indexed from 'A': 'Q' is entry 16, which holds scan code 16.
  if (c >= 'A' && c <= 'Z')
    return extended(kLetterScanCodes[c - 'A']);
  // The digit codes run on from kAltOne: '3' is kAltOne + 2, and '0', the key after '9', is
  // kAltOne + 9.
  if (c >= '1' && c <= '9')
    return extended(scan::kAltOne + static_cast<int>(c - '1'));
  if (c == '0')
    return extended(scan::kAltOne + 9);
  for (const CharacterKey& entry : kAltOtherKeys) {
    if (entry.character == c)
      return entry.key;
  }
  return std::nullopt;
}

DecodedKey keyForCharacter(char32_t c) {
  // A character that code page 437 lacks gives an empty key with the second member set, which
  // tells it from a real one.
  int code = cp437FromUnicode(c);
  if (code < 0)
    return DecodedKey{Key{}, true};
  return DecodedKey{character(code)};
}

std::vector<DecodedKey> KeyDecoder::feed(TerminalEvent event) {
  switch (state_) {
    case State::AfterEsc:
      return feedAfterEsc(event);
    case State::InControlSequence:
      return feedControlSequence(event);
    case State::InSingleShift:
      return feedSingleShift(event);
    case State::Idle:
      break;
  }
  // Esc and then 'a' gives nothing and then Alt+A (scan code 30); Esc and then an empty queue
  // gives the Esc key.
  if (event.kind == TerminalEvent::Kind::Character && event.value == keychar::kEscape) {
    state_ = State::AfterEsc;
    return {};
  }
  return feedIdle(event);
}

// A key with no Esc before it.
std::vector<DecodedKey> KeyDecoder::feedIdle(TerminalEvent event) const {
  switch (event.kind) {
    case TerminalEvent::Kind::Character:
      // tmux sends the keypad's Enter as a line feed while the keypad is
      // numeric (Num Lock on, as in the register and the calculator).
      if (event.value == kLineFeed)
        return {DecodedKey{character(keychar::kEnter)}};
      return {keyForCharacter(static_cast<char32_t>(event.value))};
    case TerminalEvent::Kind::KeyCode:
      if (auto key = pcKeyForCode(event.value, codes_))
        return {DecodedKey{*key}};
      return {};
    case TerminalEvent::Kind::NothingQueued:
      break;
  }
  return {};
}

// What follows an Esc: nothing (the Esc key), a letter (Alt), or the start
// of an escape sequence.
std::vector<DecodedKey> KeyDecoder::feedAfterEsc(TerminalEvent event) {
  const DecodedKey esc{character(keychar::kEscape)};
  if (event.kind == TerminalEvent::Kind::NothingQueued) {
    state_ = State::Idle;
    return {esc};
  }
  if (event.kind == TerminalEvent::Kind::KeyCode) {
    state_ = State::Idle;  // Alt with a function key: the key itself
    return feedIdle(event);
  }
  char32_t c = static_cast<char32_t>(event.value);
  // The state stays AfterEsc, because the second Esc is still undecided: Esc Esc 'x' gives Esc and
  // then Alt+X.
  if (c == keychar::kEscape)
    return {esc};  // Esc pressed twice: the first one is complete
  if (c == '[') {
    state_ = State::InControlSequence;
    // Both are reset for each new sequence: sequenceStarted_ later tells a bare Alt+[ from a
    // sequence cut short, and sequence_ must hold no bytes of the one before.
    sequenceStarted_ = false;
    sequence_.clear();
    return {};
  }
  if (c == 'O') {
    state_ = State::InSingleShift;
    return {};
  }
  state_ = State::Idle;
  // A character without an Alt code keeps its own form: Esc '{' gives a plain '{'.
  if (auto alt = altKeyFor(c))
    return {DecodedKey{*alt}};
  return {keyForCharacter(c)};  // Alt with a key that has no Alt code: the key itself
}

// What follows Esc O: a keypad or cursor key the terminal description
// lacks, or nothing, and then it was Alt+O.
std::vector<DecodedKey> KeyDecoder::feedSingleShift(TerminalEvent event) {
  // Idle comes first, since one event settles the matter and feed below would otherwise come back
  // here without end.
  state_ = State::Idle;
  // Printable characters other than the space belong to the sequence, so one without a row, such
  // as 'z', is dropped with it.
  if (event.kind == TerminalEvent::Kind::Character && event.value > 0x20 && event.value < 0x7F) {
    for (const CharacterKey& entry : kApplicationKeypad) {
      if (entry.character == static_cast<char32_t>(event.value))
        return {DecodedKey{entry.key}};
    }
    return {};
  }
  // The event was no part of a sequence: Alt+O goes out first, then whatever the event means by
  // itself. Esc O Enter gives Alt+O and Enter, while an empty queue adds nothing.
  std::vector<DecodedKey> keys{DecodedKey{*altKeyFor('O')}};
  for (const DecodedKey& key : feed(event))
    keys.push_back(key);
  return keys;
}

// A mode report (Esc [ ? mode ; state $ y) is kept for the backend.
void KeyDecoder::noteModeReport() {
  // sequence_ holds the bytes between Esc [ and the final y: "?7;1$" gives mode 7 and state 1.
  int mode = 0, state = 0;
  char question = 0, dollar = 0, semicolon = 0;
  int end = 0;
  // %n stores how many bytes were read and is not counted among the five conversions; comparing it
  // with the length refuses a report with anything after the '$'.
  if (std::sscanf(sequence_.c_str(), "%c%d%c%d%c%n", &question, &mode, &semicolon, &state, &dollar,
                  &end) == 5 &&
      question == '?' && semicolon == ';' && dollar == '$' &&
      static_cast<std::size_t>(end) == sequence_.size())
    modeReport_ = ModeReport{mode, state};
}

// The rest of an escape sequence the terminal description does not know: dropped.
std::vector<DecodedKey> KeyDecoder::feedControlSequence(TerminalEvent event) {
  if (event.kind == TerminalEvent::Kind::Character) {
    sequenceStarted_ = true;
    if (isParameterOrIntermediate(event.value)) {
      // At most 16 bytes are kept, which bounds what a long sequence can store; the rest is still
      // swallowed.
      if (sequence_.size() < 16)
        sequence_ += static_cast<char>(event.value);
      return {};
    }
    if (isFinalByte(event.value)) {
      state_ = State::Idle;
      if (event.value == 'y')
        noteModeReport();
      return {};
    }
  }
  // Reached by a key code, an empty queue or a character outside both ranges, such as a control
  // character; each breaks the sequence off. Idle must be set before feed below, or the event
  // would come back here.
  state_ = State::Idle;
  if (event.kind == TerminalEvent::Kind::NothingQueued) {
    // Only Esc and '[' had come, so it was Alt+[, scan code 26. The dereference relies on the '['
    // row in kAltOtherKeys.
    if (!sequenceStarted_)
      return {DecodedKey{*altKeyFor('[')}};
    return {};
  }
  // The event that broke the sequence off is decoded afresh, so an Esc here starts a new escape.
  return feed(event);
}

}  // namespace kv

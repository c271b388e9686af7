#include "platform/key_decoder.h"

#include <cstdio>

#include "platform/cp437.h"

namespace kv {

namespace {

constexpr int kEsc = 27;
constexpr int kLineFeed = 10;
constexpr int kEnter = 13;

constexpr Key extended(int scanCode) {
  return Key{0, static_cast<unsigned char>(scanCode)};
}
constexpr Key character(int code) {
  return Key{static_cast<unsigned char>(code), 0};
}

struct KeyMapping {
  TerminalKey terminalKey;
  Key pcKey;
};

// The PC key of every terminal key.
constexpr KeyMapping kKeyMappings[] = {
    {TerminalKey::Up, extended(72)},
    {TerminalKey::Down, extended(80)},
    {TerminalKey::Left, extended(75)},
    {TerminalKey::Right, extended(77)},
    {TerminalKey::Home, extended(71)},
    {TerminalKey::End, extended(79)},
    {TerminalKey::Insert, extended(82)},
    {TerminalKey::Delete, extended(83)},
    {TerminalKey::PageUp, extended(73)},
    {TerminalKey::PageDown, extended(81)},
    // Shift with a cursor key is the cursor key itself.
    {TerminalKey::ShiftUp, extended(72)},
    {TerminalKey::ShiftDown, extended(80)},
    {TerminalKey::ShiftLeft, extended(75)},
    {TerminalKey::ShiftRight, extended(77)},
    {TerminalKey::ShiftHome, extended(71)},
    {TerminalKey::ShiftEnd, extended(79)},
    {TerminalKey::ShiftInsert, extended(82)},
    {TerminalKey::ShiftDelete, extended(83)},
    {TerminalKey::ShiftPageUp, extended(73)},
    {TerminalKey::ShiftPageDown, extended(81)},
    {TerminalKey::BackTab, extended(15)},
    // The keypad with Num Lock off.
    {TerminalKey::KeypadUpperLeft, extended(71)},
    {TerminalKey::KeypadUpperRight, extended(73)},
    {TerminalKey::KeypadCentre, extended(76)},
    {TerminalKey::KeypadLowerLeft, extended(79)},
    {TerminalKey::KeypadLowerRight, extended(81)},
    {TerminalKey::KeypadEnter, character(13)},
    {TerminalKey::Backspace, character(8)},
    {TerminalKey::Find, extended(71)},
    {TerminalKey::Select, extended(79)},
    {TerminalKey::Begin, extended(76)},
    {TerminalKey::CtrlLeft, extended(115)},
    {TerminalKey::CtrlRight, extended(116)},
    {TerminalKey::CtrlEnd, extended(117)},
    {TerminalKey::CtrlHome, extended(119)},
    {TerminalKey::CtrlPageUp, extended(132)},
    {TerminalKey::CtrlPageDown, extended(118)},
    {TerminalKey::CtrlUp, extended(141)},
    {TerminalKey::CtrlDown, extended(145)},
    {TerminalKey::CtrlInsert, extended(146)},
    {TerminalKey::CtrlDelete, extended(147)},
    {TerminalKey::F1, extended(59)},
    {TerminalKey::F2, extended(60)},
    {TerminalKey::F3, extended(61)},
    {TerminalKey::F4, extended(62)},
    {TerminalKey::F5, extended(63)},
    {TerminalKey::F6, extended(64)},
    {TerminalKey::F7, extended(65)},
    {TerminalKey::F8, extended(66)},
    {TerminalKey::F9, extended(67)},
    {TerminalKey::F10, extended(68)},
    {TerminalKey::F11, extended(133)},
    {TerminalKey::F12, extended(134)},
    {TerminalKey::ShiftF1, extended(84)},
    {TerminalKey::ShiftF2, extended(85)},
    {TerminalKey::ShiftF3, extended(86)},
    {TerminalKey::ShiftF4, extended(87)},
    {TerminalKey::ShiftF5, extended(88)},
    {TerminalKey::ShiftF6, extended(89)},
    {TerminalKey::ShiftF7, extended(90)},
    {TerminalKey::ShiftF8, extended(91)},
    {TerminalKey::ShiftF9, extended(92)},
    {TerminalKey::ShiftF10, extended(93)},
    {TerminalKey::CtrlF1, extended(94)},
    {TerminalKey::CtrlF2, extended(95)},
    {TerminalKey::CtrlF3, extended(96)},
    {TerminalKey::CtrlF4, extended(97)},
    {TerminalKey::CtrlF5, extended(98)},
    {TerminalKey::CtrlF6, extended(99)},
    {TerminalKey::CtrlF7, extended(100)},
    {TerminalKey::CtrlF8, extended(101)},
    {TerminalKey::CtrlF9, extended(102)},
    {TerminalKey::CtrlF10, extended(103)},
};

// The PC scan codes of the letters A to Z (the keyboard's rows).
constexpr unsigned char kLetterScanCodes[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};

// Alt with 1-9 and 0 gives 120-129.
constexpr int kAltDigitOneScanCode = 120;

struct CharacterKey {
  char32_t character;
  Key key;
};

// Alt with the other keys that have a PC scan code of their own.
constexpr CharacterKey kAltOtherKeys[] = {
    {'-', extended(130)}, {'=', extended(131)}, {'[', extended(26)}, {']', extended(27)},
    {';', extended(39)},  {'\'', extended(40)}, {'`', extended(41)}, {'\\', extended(43)},
    {',', extended(51)},  {'.', extended(52)},  {'/', extended(53)}, {13, extended(28)},
    {8, extended(14)},    {127, extended(14)},  {9, extended(165)},
};

// The keypad in its application mode (Num Lock off): Esc O and a letter.
constexpr CharacterKey kApplicationKeypad[] = {
    {'p', extended(82)},   {'q', extended(79)},   {'r', extended(80)},   {'s', extended(81)},
    {'t', extended(75)},   {'u', extended(76)},   {'v', extended(77)},   {'w', extended(71)},
    {'x', extended(72)},   {'y', extended(73)},   {'n', extended(83)},   {'M', character(13)},
    {'j', character('*')}, {'k', character('+')}, {'l', character(',')}, {'m', character('-')},
    {'o', character('/')}, {'X', character('=')}, {'E', extended(76)},   {'A', extended(72)},
    {'B', extended(80)},   {'C', extended(77)},   {'D', extended(75)},   {'H', extended(71)},
    {'F', extended(79)},   {'P', extended(59)},   {'Q', extended(60)},   {'R', extended(61)},
    {'S', extended(62)},
};

bool isParameterOrIntermediate(int c) {
  return c >= 0x20 && c <= 0x3F;
}
bool isFinalByte(int c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace

std::optional<Key> pcKeyForCode(int code, const TerminalKeyCodes& codes) {
  if (code < 0)
    return std::nullopt;
  for (const KeyMapping& m : kKeyMappings) {
    if (codes[m.terminalKey] == code)
      return m.pcKey;
  }
  return std::nullopt;
}

std::optional<Key> altKeyFor(char32_t c) {
  if (c >= 'a' && c <= 'z')
    c -= 'a' - 'A';
  if (c >= 'A' && c <= 'Z')
    return extended(kLetterScanCodes[c - 'A']);
  if (c >= '1' && c <= '9')
    return extended(kAltDigitOneScanCode + static_cast<int>(c - '1'));
  if (c == '0')
    return extended(kAltDigitOneScanCode + 9);
  for (const CharacterKey& entry : kAltOtherKeys) {
    if (entry.character == c)
      return entry.key;
  }
  return std::nullopt;
}

DecodedKey keyForCharacter(char32_t c) {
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
  if (event.kind == TerminalEvent::Kind::Character && event.value == kEsc) {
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
        return {DecodedKey{character(kEnter)}};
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
  const DecodedKey esc{character(kEsc)};
  if (event.kind == TerminalEvent::Kind::NothingQueued) {
    state_ = State::Idle;
    return {esc};
  }
  if (event.kind == TerminalEvent::Kind::KeyCode) {
    state_ = State::Idle;  // Alt with a function key: the key itself
    return feedIdle(event);
  }
  char32_t c = static_cast<char32_t>(event.value);
  if (c == kEsc)
    return {esc};  // Esc pressed twice: the first one is complete
  if (c == '[') {
    state_ = State::InControlSequence;
    sequenceStarted_ = false;
    sequence_.clear();
    return {};
  }
  if (c == 'O') {
    state_ = State::InSingleShift;
    return {};
  }
  state_ = State::Idle;
  if (auto alt = altKeyFor(c))
    return {DecodedKey{*alt}};
  return {keyForCharacter(c)};  // Alt with a key that has no Alt code: the key itself
}

// What follows Esc O: a keypad or cursor key the terminal description
// lacks, or nothing, and then it was Alt+O.
std::vector<DecodedKey> KeyDecoder::feedSingleShift(TerminalEvent event) {
  state_ = State::Idle;
  if (event.kind == TerminalEvent::Kind::Character && event.value > 0x20 && event.value < 0x7F) {
    for (const CharacterKey& entry : kApplicationKeypad) {
      if (entry.character == static_cast<char32_t>(event.value))
        return {DecodedKey{entry.key}};
    }
    return {};
  }
  std::vector<DecodedKey> keys{DecodedKey{*altKeyFor('O')}};
  for (const DecodedKey& key : feed(event))
    keys.push_back(key);
  return keys;
}

// A mode report (Esc [ ? mode ; state $ y) is kept for the backend.
void KeyDecoder::noteModeReport() {
  int mode = 0, state = 0;
  char question = 0, dollar = 0, semicolon = 0;
  int end = 0;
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
  state_ = State::Idle;
  if (event.kind == TerminalEvent::Kind::NothingQueued) {
    if (!sequenceStarted_)
      return {DecodedKey{*altKeyFor('[')}};
    return {};
  }
  return feed(event);
}

}  // namespace kv

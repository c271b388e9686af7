// The key decoder: what the terminal reports (characters, function-key
// codes, and "nothing more is queued") in, PC key presses out. It does no
// I/O; the terminal backend reads the terminal and feeds it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kv {

// The keys a terminal reports by a key code of its own rather than by a
// character. The backend looks each one's code up when it starts.
// clang-format off
enum class TerminalKey {
  Up, Down, Left, Right, Home, End, Insert, Delete, PageUp, PageDown,
  ShiftUp, ShiftDown, ShiftLeft, ShiftRight, ShiftHome, ShiftEnd,
  ShiftInsert, ShiftDelete, ShiftPageUp, ShiftPageDown, BackTab,
  KeypadUpperLeft, KeypadUpperRight, KeypadCentre, KeypadLowerLeft, KeypadLowerRight,
  KeypadEnter, Backspace,
  Find, Select,  // the Home and End keys of some terminals
  Begin,         // the keypad's centre key of some terminals
  CtrlLeft, CtrlRight, CtrlEnd, CtrlHome, CtrlPageUp, CtrlPageDown, CtrlUp, CtrlDown,
  CtrlInsert, CtrlDelete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  ShiftF1, ShiftF2, ShiftF3, ShiftF4, ShiftF5, ShiftF6, ShiftF7, ShiftF8, ShiftF9, ShiftF10,
  CtrlF1, CtrlF2, CtrlF3, CtrlF4, CtrlF5, CtrlF6, CtrlF7, CtrlF8, CtrlF9, CtrlF10,
  Count
};
// clang-format on

inline constexpr int kTerminalKeyCount = static_cast<int>(TerminalKey::Count);

// The terminal's code for each TerminalKey; -1 where the terminal has none.
struct TerminalKeyCodes {
  std::array<int, kTerminalKeyCount> codes;
  TerminalKeyCodes() { codes.fill(-1); }
  int& operator[](TerminalKey key) { return codes[static_cast<std::size_t>(key)]; }
  int operator[](TerminalKey key) const { return codes[static_cast<std::size_t>(key)]; }
};

// One thing read from the terminal.
struct TerminalEvent {
  enum class Kind { Character, KeyCode, NothingQueued };
  Kind kind = Kind::NothingQueued;
  int value = 0;  // the Unicode character or the key code

  static TerminalEvent character(char32_t c) { return {Kind::Character, static_cast<int>(c)}; }
  static TerminalEvent keyCode(int code) { return {Kind::KeyCode, code}; }
  static TerminalEvent nothingQueued() { return {Kind::NothingQueued, 0}; }
};

// A decoded key press, or a typed character code page 437 lacks (refused:
// the backend sounds the bell and drops it).
struct DecodedKey {
  Key key;
  bool refused = false;
  bool operator==(const DecodedKey&) const = default;
};

// The PC key for a terminal key code; nothing for a code the decoder does not know.
std::optional<Key> pcKeyForCode(int code, const TerminalKeyCodes& codes);

// The PC key for Alt held with a character (letters, digits, punctuation,
// Enter, Backspace, Tab); nothing for a character without an Alt code.
std::optional<Key> altKeyFor(char32_t character);

// The key for a typed character, or refused when code page 437 lacks it.
DecodedKey keyForCharacter(char32_t character);

// Turns terminal events into key presses. After an Esc it waits for the
// next event: the backend then reads once more without waiting and feeds
// nothingQueued() when nothing came. A lone Esc is the Esc key; Esc with a
// letter already queued is Alt+letter (Alt with a key that has no Alt code
// is the key itself); the application keypad's Esc O sequences are the
// keypad with Num Lock off; any other escape sequence the terminal
// description does not know is dropped whole.
class KeyDecoder {
 public:
  explicit KeyDecoder(const TerminalKeyCodes& codes) : codes_(codes) {}

  // Feeds one event; returns the keys it completes (often none or one).
  std::vector<DecodedKey> feed(TerminalEvent event);
  // Whether an Esc or an escape sequence waits for what follows.
  bool awaitingMore() const { return state_ != State::Idle; }
  // The terminal's answer to a question about one of its modes (ESC [ ? n
  // $ p), as it came among the keys: the mode and its state (0: not known
  // to the terminal, 1: set, 2: reset, 3: always set, 4: always reset).
  // Taken once.
  struct ModeReport {
    int mode = 0;
    int state = 0;
  };
  std::optional<ModeReport> takeModeReport() {
    auto report = modeReport_;
    modeReport_.reset();
    return report;
  }

 private:
  enum class State { Idle, AfterEsc, InControlSequence, InSingleShift };
  std::vector<DecodedKey> feedIdle(TerminalEvent event) const;
  std::vector<DecodedKey> feedAfterEsc(TerminalEvent event);
  std::vector<DecodedKey> feedControlSequence(TerminalEvent event);
  std::vector<DecodedKey> feedSingleShift(TerminalEvent event);
  void noteModeReport();

  TerminalKeyCodes codes_;
  State state_ = State::Idle;
  bool sequenceStarted_ = false;  // a byte followed Esc [
  std::string sequence_;          // the parameters and intermediates so far
  std::optional<ModeReport> modeReport_;
};

}  // namespace kv

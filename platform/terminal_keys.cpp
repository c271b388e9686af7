// The key input: the terminal's key codes looked up in its description and
// the decoded keys queued for the program.
#include "platform/terminal_platform.h"

#include <ncursesw/curses.h>
#include <time.h>

#include <algorithm>
#include <chrono>

#include "platform/terminal_internal.h"

namespace kv {

namespace {

struct StandardKeyCode {
  TerminalKey key;
  int code;
};

constexpr StandardKeyCode kStandardKeyCodes[] = {
    {TerminalKey::Up, KEY_UP},
    {TerminalKey::Down, KEY_DOWN},
    {TerminalKey::Left, KEY_LEFT},
    {TerminalKey::Right, KEY_RIGHT},
    {TerminalKey::Home, KEY_HOME},
    {TerminalKey::End, KEY_END},
    {TerminalKey::Insert, KEY_IC},
    {TerminalKey::Delete, KEY_DC},
    {TerminalKey::PageUp, KEY_PPAGE},
    {TerminalKey::PageDown, KEY_NPAGE},
    {TerminalKey::ShiftUp, KEY_SR},
    {TerminalKey::ShiftDown, KEY_SF},
    {TerminalKey::ShiftLeft, KEY_SLEFT},
    {TerminalKey::ShiftRight, KEY_SRIGHT},
    {TerminalKey::ShiftHome, KEY_SHOME},
    {TerminalKey::ShiftEnd, KEY_SEND},
    {TerminalKey::ShiftInsert, KEY_SIC},
    {TerminalKey::ShiftDelete, KEY_SDC},
    {TerminalKey::ShiftPageUp, KEY_SPREVIOUS},
    {TerminalKey::ShiftPageDown, KEY_SNEXT},
    {TerminalKey::BackTab, KEY_BTAB},
    {TerminalKey::KeypadUpperLeft, KEY_A1},
    {TerminalKey::KeypadUpperRight, KEY_A3},
    {TerminalKey::KeypadCentre, KEY_B2},
    {TerminalKey::KeypadLowerLeft, KEY_C1},
    {TerminalKey::KeypadLowerRight, KEY_C3},
    {TerminalKey::KeypadEnter, KEY_ENTER},
    {TerminalKey::Backspace, KEY_BACKSPACE},
    {TerminalKey::Find, KEY_FIND},
    {TerminalKey::Select, KEY_SELECT},
    {TerminalKey::Begin, KEY_BEG},
};

// Keys with Ctrl: extended capabilities of the terminal description, with
// the sequence xterm-like terminals send when the description lacks them.
struct ExtendedKeyCapability {
  TerminalKey key;
  const char* capability;
  const char* usualSequence;
};

constexpr ExtendedKeyCapability kExtendedKeys[] = {
    {TerminalKey::CtrlLeft, "kLFT5", "\033[1;5D"},
    {TerminalKey::CtrlRight, "kRIT5", "\033[1;5C"},
    {TerminalKey::CtrlEnd, "kEND5", "\033[1;5F"},
    {TerminalKey::CtrlHome, "kHOM5", "\033[1;5H"},
    {TerminalKey::CtrlUp, "kUP5", "\033[1;5A"},
    {TerminalKey::CtrlDown, "kDN5", "\033[1;5B"},
    {TerminalKey::CtrlPageUp, "kPRV5", "\033[5;5~"},
    {TerminalKey::CtrlPageDown, "kNXT5", "\033[6;5~"},
    {TerminalKey::CtrlInsert, "kIC5", "\033[2;5~"},
    {TerminalKey::CtrlDelete, "kDC5", "\033[3;5~"},
};

// Home and End as terminals send them when the description names others
// (xterm's description inside tmux, rxvt).
struct ExtraSequence {
  const char* sequence;
  int code;
};

constexpr ExtraSequence kHomeEndSequences[] = {
    {"\033[1~", KEY_HOME}, {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME}, {"\033[7~", KEY_HOME},
    {"\033[4~", KEY_END},  {"\033[F", KEY_END},  {"\033OF", KEY_END},  {"\033[8~", KEY_END},
};

// The n-th key (1-based) of a run of keys starting at `first`.
TerminalKey nthKey(TerminalKey first, int n) {
  return static_cast<TerminalKey>(static_cast<int>(first) + n - 1);
}

// The key code of an extended key: the description's, or one of our own.
int extendedKeyCode(const ExtendedKeyCapability& entry, int& nextOwnCode) {
  char* value = tigetstr(const_cast<char*>(entry.capability));
  if (capabilityPresent(value)) {
    int code = key_defined(value);
    if (code > 0)
      return code;
    if (code == 0 && define_key(value, nextOwnCode) == OK)
      return nextOwnCode++;
  }
  int code = key_defined(entry.usualSequence);
  if (code > 0)
    return code;
  if (code == 0 && define_key(entry.usualSequence, nextOwnCode) == OK)
    return nextOwnCode++;
  return -1;
}

}  // namespace

bool capabilityPresent(const char* value) {
  return value != nullptr && value != reinterpret_cast<char*>(-1) && value[0] != '\0';
}

// The terminal's code for each key, looked up in its description now.
TerminalKeyCodes TerminalPlatform::lookUpKeyCodes() {
  TerminalKeyCodes codes;
  for (const StandardKeyCode& entry : kStandardKeyCodes)
    codes[entry.key] = entry.code;
  // F13-F22 and F25-F34 are Shift and Ctrl with F1-F10 in xterm's way.
  for (int n = 1; n <= 12; ++n)
    codes[nthKey(TerminalKey::F1, n)] = KEY_F(n);
  for (int n = 1; n <= 10; ++n) {
    codes[nthKey(TerminalKey::ShiftF1, n)] = KEY_F(12 + n);
    codes[nthKey(TerminalKey::CtrlF1, n)] = KEY_F(24 + n);
  }
  for (const ExtraSequence& extra : kHomeEndSequences) {
    if (key_defined(extra.sequence) == 0)
      define_key(extra.sequence, extra.code);
  }
  int nextOwnCode = KEY_MAX + 1;
  for (const ExtendedKeyCapability& entry : kExtendedKeys) {
    codes[entry.key] = extendedKeyCode(entry, nextOwnCode);
  }
  return codes;
}

std::optional<Key> TerminalPlatform::readKey(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // In a run of polls that do not wait (a loop doing a small step of work
  // before every poll), the terminal is asked at most once a millisecond (a
  // few, as the coarse clock counts); a key typed in between is taken at the
  // next ask. So such loops do not spend their time in the system asking.
  // A single poll, as a check for a key typed ahead, always asks.
  constexpr auto kNoWaitAskInterval = std::chrono::milliseconds(1);
  constexpr int kPollsMakingARun = 8;
  if (timeoutMs > 0) {
    noWaitPollsInRow_ = 0;
  } else if (pendingKeys_.empty() && !decoder_.awaitingMore()) {
    // The coarse clock costs less than the exact one.
    timespec coarse{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    auto now = std::chrono::seconds(coarse.tv_sec) + std::chrono::nanoseconds(coarse.tv_nsec);
    if (++noWaitPollsInRow_ > kPollsMakingARun && now - lastNoWaitAsk_ < kNoWaitAskInterval)
      return std::nullopt;
    lastNoWaitAsk_ = now;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  for (;;) {
    if (continuedAfterStop())
      takeTerminalBackAfterStop();
    if (!pendingKeys_.empty()) {
      Key key = pendingKeys_.front();
      pendingKeys_.pop_front();
      noWaitPollsInRow_ = 0;
      return key;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    bool more = decoder_.awaitingMore();
    timeout(more ? 0 : static_cast<int>(std::max<long long>(0, left)));
    wint_t input = 0;
    int result = get_wch(&input);
    if (result == ERR) {
      // A read that fails at once is a terminal that has gone, not a time-out.
      if (terminalLost())
        endAsHungUp();
      if (continuedAfterStop())
        takeTerminalBackAfterStop();  // before anything is drawn again
      if (more) {
        acceptDecoded(decoder_.feed(TerminalEvent::nothingQueued()));
        continue;
      }
      if (left <= 0 || Clock::now() >= deadline)
        return std::nullopt;
      continue;  // interrupted by a signal
    }
    if (result == KEY_CODE_YES && input == KEY_RESIZE) {
      handleResize();
      terminalResized();
      continue;
    }
    acceptDecoded(decoder_.feed(result == KEY_CODE_YES
                                    ? TerminalEvent::keyCode(static_cast<int>(input))
                                    : TerminalEvent::character(static_cast<char32_t>(input))));
    noteModeReports();
  }
}

// Queues decoded keys; a character code page 437 lacks sounds the bell.
// While the terminal is too small keys are dropped.
void TerminalPlatform::acceptDecoded(const std::vector<DecodedKey>& keys) {
  for (const DecodedKey& decoded : keys) {
    if (tooSmall_)
      continue;
    if (decoded.refused) {
      beep();
      continue;
    }
    pendingKeys_.push_back(decoded.key);
  }
}

}  // namespace kv

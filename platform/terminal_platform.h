// The real terminal: the screen memory shown through ncursesw, the keyboard
// decoded into PC keys, the monotonic clock, the command interpreter, the
// sound and the Num Lock state. One object owns the terminal session: it
// starts curses when made and gives the terminal back when destroyed (and
// on SIGTERM, SIGHUP and SIGINT).
#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "platform/devices.h"
#include "platform/key_decoder.h"

namespace kv {

class TerminalPlatform : public ShopDevices {
 public:
  // Starts the terminal session; throws std::runtime_error when the
  // standard input or output is not a terminal or the terminal is unknown.
  TerminalPlatform();
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // Gives the terminal back. With `keepScreenText`, the text of the last
  // screen shown stays readable on the terminal afterwards.
  void close(bool keepScreenText = false);

  void present(const ScreenCells& cells, const CursorState& cursor) override;
  std::optional<Key> readKey(int timeoutMs) override;
  std::int64_t ticks() override;
  DateTime now() override;
  void runCommandInterpreter() override;
  void bell() override;
  void playTones(const std::vector<Tone>& tones) override;
  void setNumLock(bool on) override;

 private:
  enum class ColourMode { None, Eight, Sixteen };

  void startCurses();
  void setUpColours();
  TerminalKeyCodes lookUpKeyCodes();
  void drawChangedCells(const ScreenCells& cells);
  void drawRun(int row, int first, int last, const ScreenCells& cells);
  void placeCursor(const CursorState& cursor);
  void setCursorVisibility(int visibility);
  void handleResize();
  bool terminalTooSmall() const;
  void showEnlargeNotice();
  void redrawEverything();
  void acceptDecoded(const std::vector<DecodedKey>& keys);
  void printScreenText() const;
  void moveTerminalCursorTo(const CursorState& cursor) const;
  void sendKeypadMode(bool numeric);
  bool switchesAlternateScreen() const;

  void* screen_ = nullptr;  // the curses screen
  bool active_ = false;
  ColourMode colourMode_ = ColourMode::None;
  bool onVirtualConsole_ = false;
  int initialLedFlags_ = -1;
  std::optional<bool> numLock_;
  bool tooSmall_ = false;
  int cursorVisibility_ = -1;

  ScreenCells last_{};  // what the program presented last
  CursorState lastCursor_;
  ScreenCells shown_{};      // what the terminal shows
  bool shownValid_ = false;  // false: draw every cell at the next present

  KeyDecoder decoder_;
  std::deque<Key> pendingKeys_;
  std::chrono::steady_clock::time_point lastNoWaitAsk_{};  // when a poll last asked the terminal
};

}  // namespace kv

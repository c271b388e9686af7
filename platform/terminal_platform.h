// The real terminal: the screen memory shown through ncursesw, the keyboard
// decoded into PC keys, the monotonic clock, the command interpreter, the
// sound and the Num Lock state. One object owns the terminal session: it
// starts curses when made and gives the terminal back when destroyed, on
// every signal that ends the program, and while the program is stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices.h"
#include "platform/key_decoder.h"
#include "platform/terminal_output.h"

namespace kv {

class TerminalPlatform : public ShopDevices {
 public:
  // Starts the terminal session; throws std::runtime_error when the
  // standard input or output is not a terminal, the terminal is unknown or
  // it cannot place the cursor.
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
  int millisecondsUntilTick(std::int64_t tick) override;
  DateTime now() override;
  bool commandInterpreterAvailable() override;
  void runCommandInterpreter() override;
  void bell() override;
  void playTones(const std::vector<Tone>& tones) override;
  void setNumLock(bool on) override;

 protected:
  void checkTerminal() override;

 private:
  enum class ColourMode { None, Eight, Sixteen };


  void startCurses();
  void setUpColours();
  TerminalKeyCodes lookUpKeyCodes();
  void drawScreen(const ScreenCells& cells, const CursorState& cursor);
  void placeCursor(const CursorState& cursor);
  void setCursorVisibility(int visibility);
  void handleResize();
  bool terminalTooSmall() const;
  void showEnlargeNotice();
  void redrawEverything(bool drawCells = true);
  void acceptDecoded(const std::vector<DecodedKey>& keys);
  int colourCount() const;
  void printScreenText(bool fromTop) const;
  void lookUpCapabilities();
  void askForSideMargins();
  void noteModeReports();
  void noteLineFeed();
  void sendOutput();
  void handOverToCurses();
  void moveTerminalCursorTo(const CursorState& cursor) const;
  void sendKeypadMode(bool numeric);
  bool switchesAlternateScreen() const;
  // Handing the terminal over and taking it back (the shell, a stop).
  void handTerminalOver();
  void takeTerminalBack();
  void takeTerminalBackAfterStop();
  static bool continuedAfterStop();
  // A terminal that has gone ends the program as a hang-up does.
  static bool terminalLost();
  [[noreturn]] static void endAsHungUp();
  static void terminalResized();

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

  // The bytes that bring the terminal to the cells presented.
  TerminalOutput out_;

  KeyDecoder decoder_;
  std::deque<Key> pendingKeys_;
  std::chrono::nanoseconds lastNoWaitAsk_{};  // when a poll last asked the terminal (coarse clock)
  int noWaitPollsInRow_ = 0;                  // polls without a wait since the last wait or key
};

}  // namespace kv

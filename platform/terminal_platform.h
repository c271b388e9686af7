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

  // The terminal's own strings for the screen output, looked up once.
  struct Capabilities {
    const char* cursorAddress = nullptr;  // cup
    const char* column = nullptr;         // hpa
    const char* row = nullptr;            // vpa
    const char* foreground = nullptr;     // setaf
    const char* background = nullptr;     // setab
    const char* normal = nullptr;         // sgr0
    const char* bold = nullptr;
    const char* blink = nullptr;
    const char* reverse = nullptr;
    const char* scrollRegion = nullptr;     // csr
    const char* sideMargins = nullptr;      // smglr: left and right margins
    const char* clearMargins = nullptr;     // mgc
    const char* scrollUp = nullptr;         // ind
    const char* scrollDown = nullptr;       // ri
    const char* scrollUpLines = nullptr;    // indn: scroll up, the cursor where it is
    const char* scrollDownLines = nullptr;  // rin
    const char* up = nullptr;               // cuu
    const char* down = nullptr;             // cud
    const char* downOne = nullptr;          // cud1
    const char* left = nullptr;             // cub
    const char* right = nullptr;            // cuf
    const char* eraseLineEnd = nullptr;     // el
    const char* clear = nullptr;
    bool lastCellWrites = false;  // xenl: the bottom-right cell can be written
    bool eraseInColour = false;   // bce: a row scrolled in is blank in the current background
    // The attribute strings as sent (padding removed), made once: sgr0,
    // bold, blink, rev, and setaf / setab for each colour (when first used).
    std::string normalText, boldText, blinkText, reverseText;
    std::string downOneText;  // cud1, where it keeps the column ("\n" only without NL to CR NL)
    std::string foregroundText[16];
    std::string backgroundText[8];
  };
  // How the terminal draws what comes next (-1: its default colour).
  struct Pen {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Pen&) const = default;
  };

  void startCurses();
  void setUpColours();
  TerminalKeyCodes lookUpKeyCodes();
  void drawScreen(const ScreenCells& cells, const CursorState& cursor);
  void drawChangedCells(const ScreenCells& cells);
  void placeCursor(const CursorState& cursor);
  void setCursorVisibility(int visibility);
  void handleResize();
  bool terminalTooSmall() const;
  void showEnlargeNotice();
  void redrawEverything(bool drawCells = true);
  void acceptDecoded(const std::vector<DecodedKey>& keys);
  static Pen penOf(int attribute, int colours);
  int colourCount() const;
  void printScreenText(bool fromTop) const;
  void lookUpCapabilities();
  // Rows top..bottom (0-based) to scroll by one, up or down, in columns
  // left..right.
  struct ScrollPlan {
    int top;
    int bottom;
    bool up;
    int left;
    int right;
  };
  // How a scroll is sent: the blank cell a terminal that erases in its
  // colours brings the new row in with (0: none), and by a count (the
  // cursor anywhere) or by one line with the cursor on the incoming row at
  // `standColumn`.
  struct ScrollWay {
    std::uint16_t fill;
    bool byCount;
    int standColumn;
  };
  void scrollWhereRowsMoved(const ScreenCells& cells);
  std::optional<ScrollPlan> rowsThatMoved(const ScreenCells& cells) const;
  std::vector<ScrollWay> waysToScroll(const ScreenCells& cells, const ScrollPlan& plan) const;
  void scrollRows(const ScrollPlan& plan, const ScrollWay& way);
  std::pair<int, int> columnsWorthScrolling(const ScreenCells& cells,
                                            int top,
                                            int bottom,
                                            bool up) const;
  std::uint16_t blankFillOf(const ScreenCells& cells,
                            int row,
                            int left,
                            int right,
                            bool longRunsOnly = false) const;
  void askForSideMargins();
  void noteModeReports();
  void resetScrollRegion();
  void moveOutputTo(int row, int column);
  std::string moveText(int row, int column) const;
  std::string movementOnce(std::vector<std::string>& made,
                           std::size_t index,
                           const char* capability,
                           int a,
                           int b = -1) const;
  bool verticalMoveStaysInside(int from, int to) const;
  void changePen(const Pen& pen);
  std::string penText(const Pen& pen);
  // A run of changed cells of one row drawn in one pen (0-based columns).
  struct Segment {
    int row;
    int first;
    int last;
    Pen pen;
  };
  // Where the terminal's cursor stands and what it draws with.
  struct Place {
    int row;
    int column;
    Pen pen;
    bool penKnown;
  };
  // What the terminal holds of the output: the bytes collected so far, the
  // cursor, the colours, the cells and the scrolling region, kept so that
  // a way of drawing can be tried and taken back.
  struct OutputState {
    std::size_t outputBytes;
    Place place;
    ScreenCells shown;
    bool shownValid;
    bool rowStale[25];
    int regionTop;
    int regionBottom;
  };
  OutputState outputState() const;
  void restoreOutputState(const OutputState& state);
  Place placeNow() const;
  void standAt(const Place& place);
  std::size_t gapBytesTo(const ScreenCells& cells, int row, int column) const;
  std::size_t bytesToReach(const ScreenCells& cells, const Segment& segment);
  std::size_t bytesToReachFrom(const Place& from, const ScreenCells& cells, const Segment& segment);
  int blanksErasedFrom(const ScreenCells& cells, const Segment& segment) const;
  Place placeAfter(const ScreenCells& cells, const Segment& segment) const;
  std::vector<std::size_t> cheapestOrder(const ScreenCells& cells,
                                         const std::vector<Segment>& segments);
  void drawSegment(const ScreenCells& cells, const Segment& segment);
  void drawCellsThatDiffer(const ScreenCells& cells);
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
  ScreenCells shown_{};      // what the terminal shows
  bool shownValid_ = false;  // false: draw every cell at the next present
  bool rowStale_[25] = {};   // rows whose cells the terminal has blanked (a scroll)

  Capabilities caps_;
  // The cursor movements as sent, each made once when first weighed: an
  // address by row and column, a column or row of its own, and the
  // relative moves by their count.
  struct Movements {
    std::vector<std::string> address, column, row, right, left, down, up;
  };
  mutable Movements movements_;
  std::string output_;  // bytes for the terminal, sent at the end of a present
  int outputRow_ = -1;  // where the terminal's cursor stands (-1: not known)
  int outputColumn_ = -1;
  Pen pen_;
  bool penKnown_ = false;
  // The scrolling region the terminal has kept since the last scroll
  // (0-based rows), or -1: the whole terminal.
  int regionTop_ = -1;
  int regionBottom_ = -1;
  // Whether the terminal said that it keeps left and right margins (some
  // terminals described as xterm do not).
  bool sideMarginsWork_ = false;
  // Whether a line feed reaches the terminal as it is (no NL to CR NL), so
  // that it moves the cursor down in its column.
  bool lineFeedKeepsColumn_ = false;

  KeyDecoder decoder_;
  std::deque<Key> pendingKeys_;
  std::chrono::nanoseconds lastNoWaitAsk_{};  // when a poll last asked the terminal (coarse clock)
  int noWaitPollsInRow_ = 0;                  // polls without a wait since the last wait or key
};

}  // namespace kv

// The terminal's output planner: from the cells to show and what the
// terminal shows, the bytes that bring it there (which rows to scroll and
// how, the order of the runs of changed cells, the cursor's moves and the
// colour changes), collected for the backend to send. It writes nothing
// itself, so that cells can be given to it and its bytes checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace kv {

// The index of the cell at 0-based (row, column) in screen memory.
std::size_t cellIndex(int row, int column);
// A capability's text without its padding ("$<5>").
std::string unpadded(const char* capability);

class TerminalOutput {
 public:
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

  // How one cell's attribute byte is drawn with `colours` colours (16, 8 or none).
  static Pen penOf(int attribute, int colours);

  // The terminal's strings; after they are set, capabilitiesChanged.
  Capabilities& capabilities() { return caps_; }
  const Capabilities& capabilities() const { return caps_; }
  // Makes the attribute strings as sent and forgets the movements and
  // colour strings made from the capabilities before.
  void capabilitiesChanged();
  // Whether a line feed reaches the terminal as it is (no NL to CR NL), so
  // that it moves the cursor down in its column; sets the move down by one.
  void noteLineFeed(bool keepsColumn);
  // The colours the terminal draws in: 16, 8 or 0.
  void setColours(int colours) { colours_ = colours; }
  // Whether the terminal said that it keeps left and right margins.
  void setSideMarginsWork(bool work) { sideMarginsWork_ = work; }
  // The terminal's rows, for giving it its whole height to scroll again.
  void setTerminalRows(int rows) { terminalRows_ = rows; }

  // Scrolls where rows moved, then draws the cells that differ from what
  // the terminal shows.
  void drawChangedCells(const ScreenCells& cells);
  // Puts the terminal's cursor at 0-based (row, column) the shortest way known.
  void moveOutputTo(int row, int column);
  // Adds bytes of the backend's own.
  void append(std::string_view bytes) { output_ += bytes; }
  // The bytes collected since the last take.
  std::string take();
  bool empty() const { return output_.empty(); }
  // Before someone else writes to the terminal: the whole height to scroll
  // and the normal colours again; afterwards neither the cursor nor the
  // colours are known.
  void handOver();
  // The terminal shows nothing known: every cell is drawn at the next draw.
  void forgetShown();

 private:
  int colourCount() const { return colours_; }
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
  void resetScrollRegion();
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

  Capabilities caps_;
  // The cursor movements as sent, each made once when first weighed: an
  // address by row and column, a column or row of its own, and the
  // relative moves by their count.
  struct Movements {
    std::vector<std::string> address, column, row, right, left, down, up;
  };
  mutable Movements movements_;
  std::string output_;  // bytes for the terminal, taken at the end of a present
  int outputRow_ = -1;  // where the terminal's cursor stands (-1: not known)
  int outputColumn_ = -1;
  Pen pen_;
  bool penKnown_ = false;
  // The scrolling region the terminal has kept since the last scroll
  // (0-based rows), or -1: the whole terminal.
  int regionTop_ = -1;
  int regionBottom_ = -1;
  bool sideMarginsWork_ = false;
  bool lineFeedKeepsColumn_ = false;
  int colours_ = 0;
  int terminalRows_ = kScreenRows;
  ScreenCells shown_{};      // what the terminal shows
  bool shownValid_ = false;  // false: draw every cell at the next present
  bool rowStale_[25] = {};   // rows whose cells the terminal has blanked (a scroll)
};

}  // namespace kv

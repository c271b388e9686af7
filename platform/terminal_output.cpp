#include "platform/terminal_output.h"

#include <ncursesw/curses.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_internal.h"

namespace kv {

namespace {

// Terminal colour numbers of the PC colours 0-7 (terminals count in ANSI order).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The parameters of a plain SGR sequence ("\033[" digits and ';' "m"), or
// nothing when the text is not one.
std::string_view sgrParameters(std::string_view text) {
  if (text.size() < 4 || text.substr(0, 2) != "\033[" || text.back() != 'm')
    return {};
  std::string_view inner = text.substr(2, text.size() - 3);
  for (char c : inner) {
    if ((c < '0' || c > '9') && c != ';')
      return {};
  }
  return inner;
}

// Appends a capability's text without its padding ("$<5>": delays that
// old terminals needed at low speeds; a terminal emulator needs none).
void appendUnpadded(std::string& out, const char* capability) {
  if (capability == nullptr)
    return;
  std::string_view text = capability;
  for (std::size_t at = text.find("$<"); at != std::string_view::npos; at = text.find("$<")) {
    std::size_t end = text.find('>', at);
    if (end == std::string_view::npos)
      break;
    out.append(text.substr(0, at));
    text.remove_prefix(end + 1);
  }
  out.append(text);
}

// A plain CSI sequence of the cursor's movements without the parameters a
// terminal takes by default: a lone 1 ("\033[1B" is "\033[B") and the column 1
// of a cursor address ("\033[5;1H" is "\033[5H"); other texts as they are.
std::string withoutDefaultParameters(std::string text) {
  if (text.size() < 4 || text[0] != '\033' || text[1] != '[')
    return text;
  char final = text.back();
  std::string_view parameters(text.data() + 2, text.size() - 3);
  for (char c : parameters) {
    if ((c < '0' || c > '9') && c != ';')
      return text;
  }
  if (final == 'H') {
    if (parameters == "1;1")
      return "\033[H";
    if (parameters.size() > 2 && parameters.ends_with(";1") &&
        parameters.find(';') == parameters.size() - 2)
      return "\033[" + std::string(parameters.substr(0, parameters.size() - 2)) + "H";
    return text;
  }
  if (parameters == "1" && std::string_view("ABCDGdST").find(final) != std::string_view::npos)
    return std::string("\033[") + final;
  return text;
}

// A capability with one or two numbers, as sent (no padding, no default parameter).
std::string movement(const char* capability, int a) {
  return withoutDefaultParameters(unpadded(tiparm(capability, a)));
}
std::string movement(const char* capability, int a, int b) {
  return withoutDefaultParameters(unpadded(tiparm(capability, a, b)));
}

// The UTF-8 bytes of every code's glyph, made once.
struct GlyphBytes {
  char bytes[4];
  unsigned char length;
};
const std::array<GlyphBytes, 256>& glyphTable() {
  static const std::array<GlyphBytes, 256> table = [] {
    std::array<GlyphBytes, 256> made{};
    for (int code = 0; code < 256; ++code) {
      std::string text;
      appendUtf8(text, cp437Glyph(static_cast<unsigned char>(code)));
      GlyphBytes& entry = made[static_cast<std::size_t>(code)];
      entry.length = static_cast<unsigned char>(std::min<std::size_t>(text.size(), 4));
      std::copy_n(text.begin(), entry.length, entry.bytes);
    }
    return made;
  }();
  return table;
}

// Appends the glyph of a screen cell's character byte.
void appendGlyph(std::string& out, std::uint16_t word) {
  const GlyphBytes& glyph = glyphTable()[word & 0xFF];
  out.append(glyph.bytes, glyph.length);
}

}  // namespace

// The index of the cell at 0-based (row, column) in screen memory.
std::size_t cellIndex(int row, int column) {
  return static_cast<std::size_t>(row * kScreenWidth + column);
}

std::string unpadded(const char* capability) {
  std::string text;
  appendUnpadded(text, capability);
  return text;
}

std::string TerminalOutput::take() {
  std::string bytes;
  bytes.swap(output_);
  return bytes;
}

void TerminalOutput::capabilitiesChanged() {
  caps_.normalText = unpadded(caps_.normal);
  caps_.boldText = unpadded(caps_.bold);
  caps_.blinkText = unpadded(caps_.blink);
  caps_.reverseText = unpadded(caps_.reverse);
  for (auto* made : {&movements_.address, &movements_.column, &movements_.row, &movements_.right,
                     &movements_.left, &movements_.down, &movements_.up}) {
    made->clear();
  }
  movements_.address.resize(kScreenHeight * kScreenWidth);
  movements_.column.resize(kScreenWidth);
  movements_.row.resize(kScreenHeight);
  for (auto* made : {&movements_.right, &movements_.left, &movements_.down, &movements_.up})
    made->resize(kScreenWidth + 1);
  for (std::string& text : caps_.foregroundText)
    text.clear();
  for (std::string& text : caps_.backgroundText)
    text.clear();
}

void TerminalOutput::noteLineFeed(bool keepsColumn) {
  lineFeedKeepsColumn_ = keepsColumn;
  caps_.downOneText.clear();
  if (caps_.downOne != nullptr) {
    std::string text = unpadded(caps_.downOne);
    if (text != "\n" || lineFeedKeepsColumn_)
      caps_.downOneText = text;
  }
}

void TerminalOutput::handOver() {
  resetScrollRegion();
  if (caps_.normal != nullptr && !(penKnown_ && pen_ == Pen{}))
    output_ += caps_.normalText;
  penKnown_ = false;
  outputRow_ = outputColumn_ = -1;
}

void TerminalOutput::forgetShown() {
  shownValid_ = false;
  std::fill(std::begin(rowStale_), std::end(rowStale_), false);
}

// How one cell's attribute byte is drawn: colours in 16 when the terminal
// has them; in 8 with bold for the bright foregrounds; without colours in
// bold and reverse.
TerminalOutput::Pen TerminalOutput::penOf(int attribute, int colours) {
  Pen pen;
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  pen.blink = (attribute & 0x80) != 0;
  if (colours >= 16) {
    pen.foreground = kAnsiColour[foreground & 7] + ((foreground & 8) ? 8 : 0);
    pen.background = kAnsiColour[background];
  } else if (colours >= 8) {
    pen.bold = (foreground & 8) != 0;
    pen.foreground = kAnsiColour[foreground & 7];
    pen.background = kAnsiColour[background];
  } else {
    pen.bold = (foreground & 8) != 0;
    pen.reverse = background != 0;
  }
  return pen;
}

// Whether a relative move between two rows cannot stop at a margin of the
// scrolling region: both inside it, or both on one side of it.
bool TerminalOutput::verticalMoveStaysInside(int from, int to) const {
  if (regionTop_ < 0)
    return true;
  auto side = [&](int row) { return row < regionTop_ ? -1 : row > regionBottom_ ? 1 : 0; };
  return side(from) == side(to);
}

// The shortest known text that puts the terminal's cursor at 0-based (row,
// column): an address, or from a known place a carriage return, a line
// feed, a backspace, a row or column of its own, or a relative move. After
// the last column of a row the cursor waits at the margin (where it stands
// then differs between terminals): from there only a return, a column of
// its own or a return and line feed count.
std::string TerminalOutput::moveText(int row, int column) const {
  std::string best;
  auto consider = [&](std::string candidate) {
    if (!candidate.empty() && (best.empty() || candidate.size() < best.size()))
      best = std::move(candidate);
  };
  if (caps_.cursorAddress != nullptr)
    consider(
        movementOnce(movements_.address, cellIndex(row, column), caps_.cursorAddress, row, column));
  if (outputRow_ < 0)
    return best;
  bool atMargin = outputColumn_ >= kScreenWidth;
  if (row == outputRow_) {
    if (column == 0)
      consider("\r");
    if (caps_.column != nullptr)
      consider(
          movementOnce(movements_.column, static_cast<std::size_t>(column), caps_.column, column));
    if (atMargin)
      return best;
    if (column == outputColumn_ - 1)
      consider("\b");
    if (column > outputColumn_ && caps_.right != nullptr)
      consider(movementOnce(movements_.right, static_cast<std::size_t>(column - outputColumn_),
                            caps_.right, column - outputColumn_));
    if (column < outputColumn_ && caps_.left != nullptr)
      consider(movementOnce(movements_.left, static_cast<std::size_t>(outputColumn_ - column),
                            caps_.left, outputColumn_ - column));
    return best;
  }
  // Not on the bottom row of the region, so nothing scrolls.
  bool bottomOfRegion = outputRow_ == regionBottom_;
  if (row == outputRow_ + 1 && column == 0 && !bottomOfRegion)
    consider("\r\n");
  if (atMargin)
    return best;
  if (column == outputColumn_ || column == outputColumn_ - 1) {
    std::string back = column != outputColumn_ ? "\b" : "";
    // A few rows down one at a time, none of them the bottom of the region.
    if (row > outputRow_ && !caps_.downOneText.empty() &&
        (row <= regionBottom_ || outputRow_ > regionBottom_)) {
      std::string down;
      for (int r = outputRow_; r < row && down.size() < best.size(); ++r)
        down += caps_.downOneText;
      consider(down + back);
    }
    if (caps_.row != nullptr)
      consider(movementOnce(movements_.row, static_cast<std::size_t>(row), caps_.row, row) + back);
    if (verticalMoveStaysInside(outputRow_, row)) {
      if (row > outputRow_ && caps_.down != nullptr)
        consider(movementOnce(movements_.down, static_cast<std::size_t>(row - outputRow_),
                              caps_.down, row - outputRow_) +
                 back);
      if (row < outputRow_ && caps_.up != nullptr)
        consider(movementOnce(movements_.up, static_cast<std::size_t>(outputRow_ - row), caps_.up,
                              outputRow_ - row) +
                 back);
    }
  }
  return best;
}

// A movement's text, made the first time it is asked for; one that cannot
// be kept (a number out of the screen) is made each time.
std::string TerminalOutput::movementOnce(std::vector<std::string>& made,
                                           std::size_t index,
                                           const char* capability,
                                           int a,
                                           int b) const {
  if (index >= made.size())
    return b < 0 ? movement(capability, a) : movement(capability, a, b);
  std::string& text = made[index];
  if (text.empty())
    text = b < 0 ? movement(capability, a) : movement(capability, a, b);
  return text;
}

// Puts the terminal's cursor at 0-based (row, column) the shortest way known.
void TerminalOutput::moveOutputTo(int row, int column) {
  if (row == outputRow_ && column == outputColumn_)
    return;
  output_ += moveText(row, column);
  outputRow_ = row;
  outputColumn_ = column;
}

// Changes what the terminal draws with, sending only what differs: one
// reset when an attribute must go off, then one SGR sequence where the
// terminal's strings are plain SGR, else each string on its own.
std::string TerminalOutput::penText(const Pen& pen) {
  if (penKnown_ && pen == pen_)
    return {};
  std::string text;
  Pen from = pen_;
  std::string_view pieces[6];
  std::size_t count = 0;
  bool reset = !penKnown_ || (from.bold && !pen.bold) || (from.blink && !pen.blink) ||
               (from.reverse && !pen.reverse);
  bool resetSent = false;
  if (reset) {
    if (caps_.normal != nullptr) {
      pieces[count++] = caps_.normalText;
      resetSent = true;
    }
    from = Pen{};
  }
  if (pen.bold && !from.bold && caps_.bold != nullptr)
    pieces[count++] = caps_.boldText;
  if (pen.blink && !from.blink && caps_.blink != nullptr)
    pieces[count++] = caps_.blinkText;
  if (pen.reverse && !from.reverse && caps_.reverse != nullptr)
    pieces[count++] = caps_.reverseText;
  // A colour's string is made when the colour is first used.
  if (pen.foreground >= 0 && pen.foreground != from.foreground) {
    std::string& colour = caps_.foregroundText[pen.foreground & 15];
    if (colour.empty())
      colour = unpadded(tiparm(caps_.foreground, pen.foreground));
    pieces[count++] = colour;
  }
  if (pen.background >= 0 && pen.background != from.background) {
    std::string& colour = caps_.backgroundText[pen.background & 7];
    if (colour.empty())
      colour = unpadded(tiparm(caps_.background, pen.background));
    pieces[count++] = colour;
  }
  // The reset (sgr0) may carry more than SGR (the character set): it goes
  // on its own; the rest is joined when every piece is a plain SGR.
  std::size_t first = resetSent ? 1 : 0;
  if (first == 1)
    text += pieces[0];
  bool plain = true;
  for (std::size_t i = first; i < count; ++i)
    plain = plain && !sgrParameters(pieces[i]).empty();
  if (plain && count - first > 1) {
    text += "\033[";
    for (std::size_t i = first; i < count; ++i) {
      if (i > first)
        text += ';';
      text += sgrParameters(pieces[i]);
    }
    text += 'm';
  } else {
    for (std::size_t i = first; i < count; ++i)
      text += pieces[i];
  }
  return text;
}

void TerminalOutput::changePen(const Pen& pen) {
  output_ += penText(pen);
  pen_ = pen;
  penKnown_ = true;
}

// Rows whose new contents stand one row higher or lower on the terminal
// are moved there by scrolling a region, as a viewer's line down or up:
// each way of sending the scroll is tried with the drawing after it, and
// the fewest bytes win (drawing the rows where they stand among them).
void TerminalOutput::scrollWhereRowsMoved(const ScreenCells& cells) {
  std::optional<ScrollPlan> plan = rowsThatMoved(cells);
  if (!plan)
    return;
  const OutputState start = outputState();
  drawCellsThatDiffer(cells);
  std::size_t fewest = output_.size() - start.outputBytes;
  restoreOutputState(start);
  std::optional<ScrollWay> best;
  for (const ScrollWay& way : waysToScroll(cells, *plan)) {
    scrollRows(*plan, way);
    drawCellsThatDiffer(cells);
    std::size_t bytes = output_.size() - start.outputBytes;
    restoreOutputState(start);
    if (bytes < fewest) {
      fewest = bytes;
      best = way;
    }
  }
  if (best)
    scrollRows(*plan, *best);
}

// The rows whose new contents stand one row higher or lower on the
// terminal, when scrolling them there saves enough cells.
std::optional<TerminalOutput::ScrollPlan> TerminalOutput::rowsThatMoved(
    const ScreenCells& cells) const {
  if (!shownValid_ || caps_.scrollRegion == nullptr || caps_.cursorAddress == nullptr)
    return std::nullopt;
  // A scroll moves three rows or more, each one that differs where it stands
  // (a clock's tick, a typed character: nothing to look for).
  int rowsChanged = 0;
  for (int row = 0; row < kScreenHeight; ++row)
    rowsChanged +=
        rowStale_[row] || !std::equal(cells.begin() + static_cast<long>(cellIndex(row, 0)),
                                      cells.begin() + static_cast<long>(cellIndex(row + 1, 0)),
                                      shown_.begin() + static_cast<long>(cellIndex(row, 0)));
  if (rowsChanged < 3)
    return std::nullopt;
  auto equalCells = [&](int newRow, int shownRow) {
    int same = 0;
    for (int c = 0; c < kScreenWidth; ++c)
      same += cells[cellIndex(newRow, c)] == shown_[cellIndex(shownRow, c)];
    return rowStale_[shownRow] ? 0 : same;
  };
  // What drawing row newRow over the terminal's shownRow costs, in cells:
  // each cell that differs, and a cursor move for each run of them (rows
  // that differ in a few digits each, as a report's lines do, cost their
  // moves more than their cells).
  constexpr int kMoveCost = 6;
  auto drawCost = [&](int newRow, int shownRow) {
    if (rowStale_[shownRow])
      return kScreenWidth + kMoveCost;
    int cost = 0;
    bool inRun = false;
    for (int c = 0; c < kScreenWidth; ++c) {
      bool differs = cells[cellIndex(newRow, c)] != shown_[cellIndex(shownRow, c)];
      if (differs)
        cost += inRun ? 1 : 1 + kMoveCost;
      inRun = differs;
    }
    return cost;
  };
  constexpr int kMostlyEqual = kScreenWidth * 9 / 10;
  constexpr int kWorthwhile = 2 * kScreenWidth;  // cells a scroll must save
  int bestGain = 0, bestFirst = 0, bestLast = -1;
  bool bestUp = true;
  for (bool up : {true, false}) {
    if ((up ? caps_.scrollUp : caps_.scrollDown) == nullptr)
      continue;
    int shift = up ? 1 : -1;
    int gain = 0, first = -1;
    for (int row = 0; row <= kScreenHeight; ++row) {
      int from = row + shift;
      bool moved = false;
      int saved = 0;
      if (row < kScreenHeight && from >= 0 && from < kScreenHeight) {
        int shifted = equalCells(row, from);
        int inPlace = equalCells(row, row);
        moved = shifted >= kMostlyEqual && shifted > inPlace;
        saved = drawCost(row, row) - drawCost(row, from);
      }
      if (moved) {
        if (first < 0) {
          first = row;
          gain = 0;
        }
        gain += saved;
        continue;
      }
      if (first >= 0 && row - first >= 3 && gain > bestGain) {
        bestGain = gain;
        bestFirst = first;
        bestLast = row - 1;
        bestUp = up;
      }
      first = -1;
    }
  }
  if (bestGain < kWorthwhile)
    return std::nullopt;
  int top = bestUp ? bestFirst : bestFirst - 1;
  int bottom = bestUp ? bestLast + 1 : bestLast;
  auto [left, right] = columnsWorthScrolling(cells, top, bottom, bestUp);
  return ScrollPlan{top, bottom, bestUp, left, right};
}

// The ways a scroll can be sent: by a count, or by one line with the
// cursor on the incoming row (at its first column, or where the region is
// set already, in the column where the cursor stands or where a run of one
// colour begins, so that the drawing goes on from there), each with the
// incoming row blank in the terminal's own colours and, on a terminal that
// erases in the current colours (bce), in those of most of its blanks or
// of its long runs of blanks.
std::vector<TerminalOutput::ScrollWay> TerminalOutput::waysToScroll(
    const ScreenCells& cells,
    const ScrollPlan& plan) const {
  int incoming = plan.up ? plan.bottom : plan.top;
  bool margins = plan.left > 0 || plan.right < kScreenWidth - 1;
  std::vector<std::uint16_t> fills{0};
  for (bool longRunsOnly : {false, true}) {
    std::uint16_t fill = blankFillOf(cells, incoming, plan.left, plan.right, longRunsOnly);
    if (fill != 0 && std::find(fills.begin(), fills.end(), fill) == fills.end())
      fills.push_back(fill);
  }
  const char* byLine = plan.up ? caps_.scrollUp : caps_.scrollDown;
  const char* byCount = plan.up ? caps_.scrollUpLines : caps_.scrollDownLines;
  // One line scrolls with the cursor where it stands on the incoming row
  // when the region and the margins stay and a line feed keeps its column.
  bool regionKept = regionTop_ == plan.top && regionBottom_ == plan.bottom && !margins;
  bool keepsColumn =
      byLine != nullptr && (std::string_view(byLine) != "\n" || lineFeedKeepsColumn_);
  // The columns to stand in: the first, where the cursor stands, and where
  // a run of one colour begins on the incoming row.
  std::vector<int> columns{plan.left};
  if (regionKept && keepsColumn) {
    if (outputRow_ >= 0 && outputColumn_ > plan.left && outputColumn_ < kScreenWidth)
      columns.push_back(outputColumn_);
    int colours = colourCount();
    for (int c = plan.left + 1; c <= plan.right; ++c) {
      if (!(penOf(cells[cellIndex(incoming, c)] >> 8, colours) ==
            penOf(cells[cellIndex(incoming, c - 1)] >> 8, colours)) &&
          std::find(columns.begin(), columns.end(), c) == columns.end())
        columns.push_back(c);
    }
  }
  std::vector<ScrollWay> ways;
  for (std::uint16_t fill : fills) {
    if (byCount != nullptr)
      ways.push_back(ScrollWay{fill, true, plan.left});
    if (byLine == nullptr)
      continue;
    for (int column : columns)
      ways.push_back(ScrollWay{fill, false, column});
  }
  return ways;
}

// The columns of rows top..bottom to scroll by one (up or down): all of
// them, or where the terminal keeps left and right margins, the run of
// columns that gains most when the cells beside it stay in place (a
// viewer's text between its frame and its scroll bar).
std::pair<int, int> TerminalOutput::columnsWorthScrolling(const ScreenCells& cells,
                                                            int top,
                                                            int bottom,
                                                            bool up) const {
  std::pair<int, int> whole{0, kScreenWidth - 1};
  if (!sideMarginsWork_ || caps_.sideMargins == nullptr || caps_.clearMargins == nullptr)
    return whole;
  int incoming = up ? bottom : top;
  int shift = up ? 1 : -1;
  std::uint16_t fill = blankFillOf(cells, incoming, 0, kScreenWidth - 1);
  // What scrolling each column gains in cells that need no drawing.
  int gain[kScreenWidth] = {};
  for (int row = top; row <= bottom; ++row) {
    if (rowStale_[row])
      continue;
    for (int c = 0; c < kScreenWidth; ++c) {
      std::uint16_t wanted = cells[cellIndex(row, c)];
      bool inPlace = wanted == shown_[cellIndex(row, c)];
      bool afterScroll =
          row == incoming ? wanted == fill
                          : !rowStale_[row + shift] && wanted == shown_[cellIndex(row + shift, c)];
      gain[c] += static_cast<int>(afterScroll) - static_cast<int>(inPlace);
    }
  }
  int total = 0, best = 0, bestLeft = 0, bestRight = -1, sum = 0, first = 0;
  for (int c = 0; c < kScreenWidth; ++c) {
    total += gain[c];
    if (sum <= 0) {
      sum = 0;
      first = c;
    }
    sum += gain[c];
    if (sum > best) {
      best = sum;
      bestLeft = first;
      bestRight = c;
    }
  }
  // Setting and clearing the margins costs about as much as a few cells.
  constexpr int kMarginsWorthwhile = 4;
  if (bestRight - bestLeft < 1 || best - total < kMarginsWorthwhile)
    return whole;
  return {bestLeft, bestRight};
}

// The blank cell most common in columns left..right of a row, when a
// terminal that erases in the current background (bce) can bring a row
// in blank in its colours and enough cells are blank to be worth a colour
// change; else 0. With `longRunsOnly` only blanks in runs long enough to
// be passed over count (a row scrolled in whole is drawn whole but for
// them: a blank between two words is written again all the same).
std::uint16_t TerminalOutput::blankFillOf(const ScreenCells& cells,
                                            int row,
                                            int left,
                                            int right,
                                            bool longRunsOnly) const {
  if (!caps_.eraseInColour || colourCount() == 0)
    return 0;
  const int kRunPassedOver = longRunsOnly ? 6 : 1;
  int count[256] = {};
  int most = 0;
  std::uint16_t fill = 0;
  for (int c = left; c <= right;) {
    std::uint16_t word = cells[cellIndex(row, c)];
    int end = c + 1;
    while (end <= right && cells[cellIndex(row, end)] == word)
      ++end;
    if ((word & 0xFF) == ' ' && end - c >= kRunPassedOver) {
      int n = count[word >> 8] += end - c;
      if (n > most) {
        most = n;
        fill = word;
      }
    }
    c = end;
  }
  constexpr int kBlanksWorthAPen = 8;
  return most >= kBlanksWorthAPen ? fill : 0;
}

// Scrolls columns left..right of rows top..bottom (0-based) by one, up or
// down, the way given. The rows' region stays set for the next scroll
// where writing the last column cannot scroll it (xenl); it goes back to
// the whole terminal before anyone else writes there. Side margins are
// cleared at once (the cells beside them are drawn across them). With a
// fill (a terminal that erases in the current background, bce) the new row
// comes in blank in the fill's colours, so those blanks need not be
// written again; elsewhere the new row is drawn whole.
void TerminalOutput::scrollRows(const ScrollPlan& plan, const ScrollWay& way) {
  const int top = plan.top, bottom = plan.bottom, left = plan.left, right = plan.right;
  const bool up = plan.up;
  if (regionTop_ != top || regionBottom_ != bottom) {
    appendUnpadded(output_, tiparm(caps_.scrollRegion, top, bottom));
    regionTop_ = top;
    regionBottom_ = bottom;
    outputRow_ = outputColumn_ = -1;  // the region moves the cursor
  }
  bool margins = left > 0 || right < kScreenWidth - 1;
  if (margins) {
    appendUnpadded(output_, tiparm(caps_.sideMargins, left, right));
    outputRow_ = outputColumn_ = -1;
  }
  int incoming = up ? bottom : top;
  std::uint16_t fill = way.fill;
  if (fill != 0)
    changePen(penOf(fill >> 8, colourCount()));
  // Scrolling by a count (SU, SD) needs the cursor nowhere in particular;
  // one line (ind, ri) needs it on the row where the new one comes in.
  if (way.byCount) {
    output_ += movement(up ? caps_.scrollUpLines : caps_.scrollDownLines, 1);
    outputRow_ = outputColumn_ = -1;  // left where it was, but not counted on
  } else {
    moveOutputTo(incoming, way.standColumn);
    appendUnpadded(output_, up ? caps_.scrollUp : caps_.scrollDown);
  }
  if (margins) {
    appendUnpadded(output_, caps_.clearMargins);
    outputRow_ = outputColumn_ = -1;
  }
  if (!caps_.lastCellWrites)
    resetScrollRegion();
  auto moveRow = [&](int to, int from) {
    std::copy_n(shown_.begin() + static_cast<long>(cellIndex(from, left)), right - left + 1,
                shown_.begin() + static_cast<long>(cellIndex(to, left)));
    // A part of a row that stays blanked keeps the whole row to be drawn.
    rowStale_[to] = rowStale_[from] || (margins && rowStale_[to]);
  };
  if (up) {
    for (int row = top; row < bottom; ++row)
      moveRow(row, row + 1);
  } else {
    for (int row = bottom; row > top; --row)
      moveRow(row, row - 1);
  }
  if (fill != 0)
    std::fill_n(shown_.begin() + static_cast<long>(cellIndex(incoming, left)), right - left + 1,
                fill);
  else
    rowStale_[incoming] = true;
}

// Gives the terminal its whole height to scroll again (setting the region
// moves the cursor).
void TerminalOutput::resetScrollRegion() {
  if (regionTop_ < 0)
    return;
  appendUnpadded(output_, tiparm(caps_.scrollRegion, 0, std::max(terminalRows_, kScreenHeight) - 1));
  regionTop_ = regionBottom_ = -1;
  outputRow_ = outputColumn_ = -1;
}

// The bytes of the unchanged cells from the cursor up to `column` of its
// row when they are all in the colours the terminal draws with, so that
// writing them again passes over them; 0 when they cannot be written so.
std::size_t TerminalOutput::gapBytesTo(const ScreenCells& cells, int row, int column) const {
  if (outputRow_ != row || outputColumn_ >= column || !penKnown_)
    return 0;
  int colours = colourCount();
  std::size_t bytes = 0;
  for (int gap = outputColumn_; gap < column; ++gap) {
    std::uint16_t word = cells[cellIndex(row, gap)];
    if (!(penOf(word >> 8, colours) == pen_))
      return 0;
    bytes += glyphTable()[word & 0xFF].length;
  }
  return bytes;
}

// What reaching a segment costs from where the terminal stands: the way
// there and the change of colours, and a few bytes more for a segment that
// ends at the right margin, after which the cursor's place is not known.
std::size_t TerminalOutput::bytesToReach(const ScreenCells& cells, const Segment& segment) {
  constexpr std::size_t kUnknownPlace = 4;
  return bytesToReachFrom(placeNow(), cells, segment) +
         (segment.last == kScreenWidth - 1 ? kUnknownPlace : 0);
}

// The bytes of the way to a segment and its colours from `from`: a move, or
// the gap before it written again where that is shorter.
std::size_t TerminalOutput::bytesToReachFrom(const Place& from,
                                               const ScreenCells& cells,
                                               const Segment& segment) {
  const Place now = placeNow();
  standAt(from);
  std::size_t move = 0;
  if (segment.row != outputRow_ || segment.first != outputColumn_) {
    move = moveText(segment.row, segment.first).size();
    std::size_t gap = gapBytesTo(cells, segment.row, segment.first);
    if (gap > 0)
      move = std::min(move, gap);
  }
  std::size_t bytes = move + penText(segment.pen).size();
  standAt(now);
  return bytes;
}

TerminalOutput::Place TerminalOutput::placeNow() const {
  return Place{outputRow_, outputColumn_, pen_, penKnown_};
}

void TerminalOutput::standAt(const Place& place) {
  outputRow_ = place.row;
  outputColumn_ = place.column;
  pen_ = place.pen;
  penKnown_ = place.penKnown;
}

TerminalOutput::OutputState TerminalOutput::outputState() const {
  OutputState state{output_.size(), placeNow(), shown_, shownValid_, {}, regionTop_, regionBottom_};
  std::copy(std::begin(rowStale_), std::end(rowStale_), std::begin(state.rowStale));
  return state;
}

// Takes back everything collected and assumed since `state` was taken.
void TerminalOutput::restoreOutputState(const OutputState& state) {
  output_.resize(state.outputBytes);
  standAt(state.place);
  shown_ = state.shown;
  shownValid_ = state.shownValid;
  std::copy(std::begin(state.rowStale), std::end(state.rowStale), std::begin(rowStale_));
  regionTop_ = state.regionTop;
  regionBottom_ = state.regionBottom;
}

// The first column of a segment's blanks up to the end of the row that go
// with one erase, where the terminal erases in the colours it draws with
// (bce); past the segment's end when none do.
int TerminalOutput::blanksErasedFrom(const ScreenCells& cells, const Segment& segment) const {
  int last = segment.last;
  int blanksFrom = last + 1;
  if (last == kScreenWidth - 1 && caps_.eraseInColour && caps_.eraseLineEnd != nullptr &&
      colourCount() > 0) {
    while (blanksFrom > segment.first &&
           (cells[cellIndex(segment.row, blanksFrom - 1)] & 0xFF) == ' ')
      --blanksFrom;
    constexpr int kBlanksWorthAnErase = 4;
    if (last + 1 - blanksFrom < kBlanksWorthAnErase)
      blanksFrom = last + 1;
  }
  return blanksFrom;
}

// Where the terminal stands after drawing a segment: after its last cell
// (at the margin after the last column, where that cell can be written
// without scrolling), or where the erase of its blanks began.
TerminalOutput::Place TerminalOutput::placeAfter(const ScreenCells& cells,
                                                     const Segment& segment) const {
  int column = blanksErasedFrom(cells, segment);
  if (column > segment.last)
    column = segment.last + 1;
  if (column < kScreenWidth)
    return Place{segment.row, column, segment.pen, true};
  if (caps_.lastCellWrites)
    return Place{segment.row, kScreenWidth, segment.pen, true};
  return Place{-1, -1, segment.pen, true};
}

// Draws a segment: a gap in the same colours written again where that is
// shorter than a movement, the movement, the colours, the cells.
void TerminalOutput::drawSegment(const ScreenCells& cells, const Segment& segment) {
  std::size_t gap = gapBytesTo(cells, segment.row, segment.first);
  if (gap > 0 && gap <= moveText(segment.row, segment.first).size()) {
    for (int c = outputColumn_; c < segment.first; ++c)
      appendGlyph(output_, cells[cellIndex(segment.row, c)]);
    outputColumn_ = segment.first;
  }
  moveOutputTo(segment.row, segment.first);
  changePen(segment.pen);
  // Blanks up to the end of the row go with one erase where the terminal
  // erases in the colours it draws with (bce); the cursor stays put.
  int blanksFrom = blanksErasedFrom(cells, segment);
  for (int c = segment.first; c < blanksFrom; ++c)
    appendGlyph(output_, cells[cellIndex(segment.row, c)]);
  if (blanksFrom <= segment.last)
    appendUnpadded(output_, caps_.eraseLineEnd);
  standAt(placeAfter(cells, segment));
}

// The order of drawing a few segments with the fewest bytes for the ways
// between them and their colours: every order is weighed at once, by the
// cheapest order of each set of segments that ends in each one of them.
std::vector<std::size_t> TerminalOutput::cheapestOrder(const ScreenCells& cells,
                                                         const std::vector<Segment>& segments) {
  const std::size_t n = segments.size();
  if (n == 0)
    return {};
  std::vector<Place> after;
  for (const Segment& segment : segments)
    after.push_back(placeAfter(cells, segment));
  // between[i * n + j]: from the end of segment i to segment j.
  std::vector<std::size_t> between(n * n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (i != j)
        between[i * n + j] = bytesToReachFrom(after[i], cells, segments[j]);
  const std::size_t sets = std::size_t{1} << n;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> cost(sets * n, kNone);
  std::vector<std::uint8_t> previous(sets * n, 0xFF);
  for (std::size_t j = 0; j < n; ++j)
    cost[(std::size_t{1} << j) * n + j] = bytesToReachFrom(placeNow(), cells, segments[j]);
  for (std::size_t set = 1; set < sets; ++set) {
    for (std::size_t last = 0; last < n; ++last) {
      std::size_t here = cost[set * n + last];
      if (here == kNone || (set & (std::size_t{1} << last)) == 0)
        continue;
      for (std::size_t next = 0; next < n; ++next) {
        if ((set & (std::size_t{1} << next)) != 0)
          continue;
        std::size_t to = (set | (std::size_t{1} << next)) * n + next;
        std::size_t bytes = here + between[last * n + next];
        if (bytes < cost[to]) {
          cost[to] = bytes;
          previous[to] = static_cast<std::uint8_t>(last);
        }
      }
    }
  }
  std::size_t all = sets - 1, last = 0;
  for (std::size_t j = 1; j < n; ++j)
    if (cost[all * n + j] < cost[all * n + last])
      last = j;
  std::vector<std::size_t> order;
  for (std::size_t set = all;;) {
    order.push_back(last);
    std::uint8_t before = previous[set * n + last];
    if (before == 0xFF)
      break;
    set &= ~(std::size_t{1} << last);
    last = before;
  }
  std::reverse(order.begin(), order.end());
  return order;
}

// Scrolls where rows moved, then draws the cells that differ from what the
// terminal shows.
void TerminalOutput::drawChangedCells(const ScreenCells& cells) {
  scrollWhereRowsMoved(cells);
  drawCellsThatDiffer(cells);
}

// Draws the cells that differ from what the terminal shows, in runs of one
// colour. When the runs are few (a line scrolled in, the scroll bar's
// cells, a typed character), they go in the order that costs fewest bytes
// (a dozen at most weighed in every order, a few more each next run the
// one reached with the fewest bytes), so that the runs of one colour follow
// one another; else they go row by row.
void TerminalOutput::drawCellsThatDiffer(const ScreenCells& cells) {
  int colours = colourCount();
  std::vector<Segment> segments;
  for (int row = 0; row < kScreenHeight; ++row) {
    auto changed = [&](int c) {
      // The bottom-right cell of a terminal that would scroll after it stays as it is.
      if (row == kScreenHeight - 1 && c == kScreenWidth - 1 && !caps_.lastCellWrites)
        return false;
      return !shownValid_ || rowStale_[row] ||
             cells[cellIndex(row, c)] != shown_[cellIndex(row, c)];
    };
    for (int column = 0; column < kScreenWidth; ++column) {
      if (!changed(column))
        continue;
      Pen pen = penOf(cells[cellIndex(row, column)] >> 8, colours);
      int last = column;
      while (last + 1 < kScreenWidth && changed(last + 1) &&
             penOf(cells[cellIndex(row, last + 1)] >> 8, colours) == pen)
        ++last;
      segments.push_back(Segment{row, column, last, pen});
      column = last;
    }
    rowStale_[row] = false;
  }
  constexpr std::size_t kEveryOrder = 12;
  constexpr std::size_t kFewSegments = 16;
  if (segments.size() <= kEveryOrder) {
    for (std::size_t k : cheapestOrder(cells, segments))
      drawSegment(cells, segments[k]);
  } else if (segments.size() > kFewSegments) {
    for (const Segment& segment : segments)
      drawSegment(cells, segment);
  } else {
    std::vector<bool> drawn(segments.size(), false);
    for (std::size_t n = 0; n < segments.size(); ++n) {
      std::size_t best = segments.size(), bestBytes = 0;
      for (std::size_t k = 0; k < segments.size(); ++k) {
        if (drawn[k])
          continue;
        std::size_t bytes = bytesToReach(cells, segments[k]);
        if (best == segments.size() || bytes < bestBytes) {
          best = k;
          bestBytes = bytes;
        }
      }
      drawn[best] = true;
      drawSegment(cells, segments[best]);
    }
  }
  shown_ = cells;
  shownValid_ = true;
}

}  // namespace kv

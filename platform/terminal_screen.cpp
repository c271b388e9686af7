// The screen output: the terminal's capabilities looked up for the output
// planner (terminal_output.cpp), whose bytes are sent here; the cursor,
// resizing, and the last screen left as text in its colours.
//
// Curses starts and ends the session, reads the keys and shows the notice
// of a too small terminal; the cells themselves are written here, so that
// the output keeps the colours it set from one screen to the next.
#include "platform/terminal_platform.h"

#include <ncursesw/curses.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_internal.h"
#include "platform/terminal_output.h"

namespace kv {

namespace {

const char* stringCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  return capabilityPresent(value) ? value : nullptr;
}

// Writes all of `bytes` to the terminal (a lost terminal loses them).
void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int TerminalPlatform::colourCount() const {
  return colourMode_ == ColourMode::Sixteen ? 16 : colourMode_ == ColourMode::Eight ? 8 : 0;
}

void TerminalPlatform::setUpColours() {
  lookUpCapabilities();
  colourMode_ = ColourMode::None;
  out_.setColours(colourCount());
  if (!has_colors() || start_color() != OK)
    return;
  // Curses' own output (the notice of a too small terminal, the end) keeps
  // the terminal's own colours.
  use_default_colors();
  int colours = tigetnum(const_cast<char*>("colors"));
  const TerminalOutput::Capabilities& caps = out_.capabilities();
  if (colours >= 16 && caps.foreground != nullptr && caps.background != nullptr)
    colourMode_ = ColourMode::Sixteen;
  else if (colours >= 8 && caps.foreground != nullptr && caps.background != nullptr)
    colourMode_ = ColourMode::Eight;
  out_.setColours(colourCount());
}

void TerminalPlatform::lookUpCapabilities() {
  TerminalOutput::Capabilities& caps_ = out_.capabilities();
  caps_.cursorAddress = stringCapability("cup");
  caps_.column = stringCapability("hpa");
  caps_.row = stringCapability("vpa");
  caps_.foreground = stringCapability("setaf");
  caps_.background = stringCapability("setab");
  caps_.normal = stringCapability("sgr0");
  caps_.bold = stringCapability("bold");
  caps_.blink = stringCapability("blink");
  caps_.reverse = stringCapability("rev");
  caps_.scrollRegion = stringCapability("csr");
  caps_.sideMargins = stringCapability("smglr");
  caps_.clearMargins = stringCapability("mgc");
  caps_.scrollUp = stringCapability("ind");
  caps_.scrollDown = stringCapability("ri");
  caps_.scrollUpLines = stringCapability("indn");
  caps_.scrollDownLines = stringCapability("rin");
  caps_.up = stringCapability("cuu");
  caps_.down = stringCapability("cud");
  caps_.downOne = stringCapability("cud1");
  caps_.left = stringCapability("cub");
  caps_.right = stringCapability("cuf");
  caps_.eraseLineEnd = stringCapability("el");
  caps_.clear = stringCapability("clear");
  caps_.lastCellWrites =
      tigetflag(const_cast<char*>("xenl")) > 0 || tigetflag(const_cast<char*>("am")) <= 0;
  caps_.eraseInColour = tigetflag(const_cast<char*>("bce")) > 0;
  noteLineFeed();
  out_.capabilitiesChanged();
}

// Writes the last screen shown on the ordinary terminal, each cell in its
// colours, the rows up to the last one that holds text, then the normal
// colours again with the cursor at the start of the next row. From the top
// of a cleared terminal when `fromTop`, else where the cursor stands.
void TerminalPlatform::printScreenText(bool fromTop) const {
  int lastRow = 0;
  for (int row = 0; row < kScreenHeight; ++row) {
    for (int column = 0; column < kScreenWidth; ++column) {
      unsigned char code = last_[cellIndex(row, column)] & 0xFF;
      if (code != ' ' && code != 0 && code != 0xFF)
        lastRow = row + 1;
    }
  }
  const TerminalOutput::Capabilities& caps_ = out_.capabilities();
  int colours = colourCount();
  std::string out;
  if (fromTop && caps_.clear != nullptr)
    out += unpadded(caps_.clear);
  // A terminal that moves to the next row after the last column gets one
  // column less, so that the line end does not make an empty row.
  int width = caps_.lastCellWrites ? kScreenWidth : kScreenWidth - 1;
  for (int row = 0; row < lastRow; ++row) {
    TerminalOutput::Pen current;
    bool known = false;
    for (int column = 0; column < width; ++column) {
      std::uint16_t word = last_[cellIndex(row, column)];
      TerminalOutput::Pen pen = TerminalOutput::penOf(word >> 8, colours);
      if (!known || !(pen == current)) {
        if (caps_.normal != nullptr)
          out += unpadded(caps_.normal);
        if (pen.bold && caps_.bold != nullptr)
          out += unpadded(caps_.bold);
        if (pen.blink && caps_.blink != nullptr)
          out += unpadded(caps_.blink);
        if (pen.reverse && caps_.reverse != nullptr)
          out += unpadded(caps_.reverse);
        if (pen.foreground >= 0)
          out += unpadded(tiparm(caps_.foreground, pen.foreground));
        if (pen.background >= 0)
          out += unpadded(tiparm(caps_.background, pen.background));
        current = pen;
        known = true;
      }
      appendUtf8(out, cp437Glyph(static_cast<unsigned char>(word & 0xFF)));
    }
    if (caps_.normal != nullptr)
      out += unpadded(caps_.normal);
    out += "\r\n";
  }
  std::fflush(stdout);
  writeAll(out);
}

void TerminalPlatform::present(const ScreenCells& cells, const CursorState& cursor) {
  last_ = cells;
  lastCursor_ = cursor;
  if (!active_ || tooSmall_)
    return;
  drawScreen(cells, cursor);
}

// Draws the changed cells and places the cursor: hidden before the cells
// are drawn, shown (a block when it starts high in the cell) after them.
void TerminalPlatform::drawScreen(const ScreenCells& cells, const CursorState& cursor) {
  if (!cursor.visible)
    setCursorVisibility(0);
  out_.setTerminalRows(LINES);
  out_.drawChangedCells(cells);
  placeCursor(cursor);
  sendOutput();
  if (cursor.visible)
    setCursorVisibility(cursor.firstScanLine <= 3 && cursor.lastScanLine >= 5 ? 2 : 1);
}

// Sends the bytes collected for the terminal.
void TerminalPlatform::sendOutput() {
  if (out_.empty())
    return;
  writeAll(out_.take());
}

// Whether a line feed reaches the terminal unchanged: only then is a cud1
// of a line feed a move down in the column.
void TerminalPlatform::noteLineFeed() {
  termios modes{};
  bool keepsColumn = tcgetattr(STDOUT_FILENO, &modes) == 0 &&
                     ((modes.c_oflag & OPOST) == 0 || (modes.c_oflag & (ONLCR | ONLRET)) == 0);
  out_.noteLineFeed(keepsColumn);
}

// Asks a terminal described with left and right margins whether it keeps
// them (its answer comes among the keys).
void TerminalPlatform::askForSideMargins() {
  const TerminalOutput::Capabilities& caps = out_.capabilities();
  if (caps.sideMargins == nullptr || caps.clearMargins == nullptr || caps.scrollRegion == nullptr)
    return;
  out_.append("\033[?69$p");
  sendOutput();
}

// Takes the terminal's answer about its modes from the key decoder.
void TerminalPlatform::noteModeReports() {
  if (auto report = decoder_.takeModeReport()) {
    if (report->mode == 69)
      out_.setSideMarginsWork(report->state == 1 || report->state == 2);
  }
}

void TerminalPlatform::placeCursor(const CursorState& cursor) {
  if (!cursor.visible)
    return;
  int row = std::clamp(cursor.row, 1, kScreenHeight);
  int column = std::clamp(cursor.column, 1, kScreenWidth);
  out_.moveOutputTo(row - 1, column - 1);
}

void TerminalPlatform::setCursorVisibility(int visibility) {
  if (visibility == cursorVisibility_)
    return;
  sendOutput();
  if (curs_set(visibility) == ERR && visibility == 2)
    curs_set(1);
  cursorVisibility_ = visibility;
}

// Before curses writes to the terminal itself: what was collected goes
// out and the normal colours come back; afterwards neither the cursor nor
// the colours are known here.
void TerminalPlatform::handOverToCurses() {
  out_.setTerminalRows(LINES);
  out_.handOver();
  sendOutput();
}

bool TerminalPlatform::terminalTooSmall() const {
  return LINES < kScreenHeight || COLS < kScreenWidth;
}

// Shows the request for a larger terminal in place of the screen.
void TerminalPlatform::showEnlargeNotice() {
  handOverToCurses();
  erase();
  std::string notice = "Please enlarge the terminal to " + std::to_string(kScreenWidth) + " x " +
                       std::to_string(kScreenHeight);
  std::string size = "(now " + std::to_string(COLS) + " x " + std::to_string(LINES) + ")";
  auto centred = [](int row, const std::string& text) {
    int width = std::min<int>(COLS, static_cast<int>(text.size()));
    mvaddnstr(row, std::max(0, (COLS - width) / 2), text.c_str(), width);
  };
  centred(std::max(0, LINES / 2 - 1), notice);
  if (LINES > 1)
    centred(std::max(1, LINES / 2), size);
  setCursorVisibility(0);
  clearok(curscr, TRUE);
  refresh();
}

// Draws everything again (at the start, after a resize or the command
// interpreter): curses clears the terminal, then every cell is drawn. At
// the start nothing has been presented yet: the cells wait for the first
// present, which draws them all.
void TerminalPlatform::redrawEverything(bool drawCells) {
  handOverToCurses();
  noteLineFeed();
  erase();
  clearok(curscr, TRUE);
  refresh();
  out_.forgetShown();
  if (tooSmall_) {
    showEnlargeNotice();
    return;
  }
  cursorVisibility_ = -1;
  if (!drawCells)
    return;
  drawScreen(last_, lastCursor_);
}

void TerminalPlatform::handleResize() {
  tooSmall_ = terminalTooSmall();
  if (tooSmall_)
    pendingKeys_.clear();
  redrawEverything();
}
}  // namespace kv

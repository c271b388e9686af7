// The screen output: screen memory drawn through curses in the PC colours,
// changed cells only, the cursor, resizing, and the last screen left as text.
#include "platform/terminal_platform.h"

#include <ncursesw/curses.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_internal.h"

namespace kv {

namespace {

// The index of the cell at 0-based (row, column) in screen memory.
std::size_t cellIndex(int row, int column) {
  return static_cast<std::size_t>(row * kScreenWidth + column);
}

// Curses colour numbers of the PC colours 0-7 (curses counts in ANSI order).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The curses colour of PC colour 0-15 on a 16-colour terminal.
short cursesColour16(int pcColour) {
  return static_cast<short>(kCursesColour[pcColour & 7] + ((pcColour & 8) ? 8 : 0));
}

short pairFor16(int foreground, int background) {
  return static_cast<short>(1 + foreground * 8 + background);
}

short pairFor8(int foreground, int background) {
  return static_cast<short>((foreground & 7) * 8 + background);
}

// How one cell is drawn.
struct CellLook {
  wchar_t glyph;
  attr_t attributes;
  short pair;
};

CellLook lookOf(std::uint16_t word, bool sixteen, bool eight) {
  int code = word & 0xFF;
  int attribute = word >> 8;
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  CellLook look{static_cast<wchar_t>(cp437Glyph(static_cast<unsigned char>(code))), A_NORMAL, 0};
  if (attribute & 0x80)
    look.attributes |= A_BLINK;
  if (sixteen) {
    look.pair = pairFor16(foreground, background);
  } else if (eight) {
    if (foreground & 8)
      look.attributes |= A_BOLD;
    look.pair = pairFor8(foreground, background);
    if (look.pair == 0) {
      // Pair 0 is the terminal's own: black on black is drawn as a blank in
      // white on black, dark grey on black as light grey.
      if (foreground == 0)
        look.glyph = L' ';
      look.attributes &= ~A_BOLD;
      look.pair = pairFor8(7, 0);
    }
  } else {
    if (foreground & 8)
      look.attributes |= A_BOLD;
    if (background != 0)
      look.attributes |= A_REVERSE;
  }
  return look;
}

}  // namespace

void TerminalPlatform::setUpColours() {
  colourMode_ = ColourMode::None;
  if (!has_colors() || start_color() != OK)
    return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    colourMode_ = ColourMode::Sixteen;
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        init_pair(pairFor16(fg, bg), cursesColour16(fg), cursesColour16(bg));
      }
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colourMode_ = ColourMode::Eight;
    for (int fg = 0; fg < 8; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        short pair = pairFor8(fg, bg);
        if (pair != 0)
          init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
      }
    }
  }
}

// Writes the text of the last screen shown (trailing blanks and blank rows
// left out) to the ordinary terminal output.
void TerminalPlatform::printScreenText() const {
  int lastRow = 0;
  std::vector<std::string> rows;
  for (int row = 0; row < kScreenHeight; ++row) {
    std::string text;
    for (int column = 0; column < kScreenWidth; ++column) {
      text += static_cast<char>(last_[cellIndex(row, column)] & 0xFF);
    }
    std::size_t end = text.find_last_not_of(std::string_view(" \0\xFF", 3));
    text.resize(end == std::string::npos ? 0 : end + 1);
    if (!text.empty())
      lastRow = row + 1;
    rows.push_back(cp437ToUtf8(text));
  }
  std::string out;
  for (int row = 0; row < lastRow; ++row)
    out += rows[static_cast<std::size_t>(row)] + "\n";
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

void TerminalPlatform::present(const ScreenCells& cells, const CursorState& cursor) {
  last_ = cells;
  lastCursor_ = cursor;
  if (!active_ || tooSmall_)
    return;
  drawChangedCells(cells);
  placeCursor(cursor);
  refresh();
}

// Draws the runs of cells that differ from what the terminal shows.
void TerminalPlatform::drawChangedCells(const ScreenCells& cells) {
  for (int row = 0; row < kScreenHeight; ++row) {
    auto changed = [&](int c) {
      return !shownValid_ || cells[cellIndex(row, c)] != shown_[cellIndex(row, c)];
    };
    int column = 0;
    while (column < kScreenWidth) {
      if (!changed(column)) {
        ++column;
        continue;
      }
      int first = column;
      while (column < kScreenWidth && changed(column))
        ++column;
      drawRun(row, first, column, cells);
    }
  }
  shown_ = cells;
  shownValid_ = true;
}

// Draws the cells [first, last) of a row, glyph by glyph.
void TerminalPlatform::drawRun(int row, int first, int last, const ScreenCells& cells) {
  cchar_t run[kScreenWidth];
  bool sixteen = colourMode_ == ColourMode::Sixteen;
  bool eight = colourMode_ == ColourMode::Eight;
  for (int column = first; column < last; ++column) {
    CellLook look = lookOf(cells[cellIndex(row, column)], sixteen, eight);
    wchar_t text[2] = {look.glyph, L'\0'};
    setcchar(&run[column - first], text, look.attributes, look.pair, nullptr);
  }
  mvadd_wchnstr(row, first, run, last - first);
}

void TerminalPlatform::placeCursor(const CursorState& cursor) {
  if (!cursor.visible) {
    setCursorVisibility(0);
    return;
  }
  // A cursor that starts high in the cell is a block.
  setCursorVisibility(cursor.firstScanLine <= 3 && cursor.lastScanLine >= 5 ? 2 : 1);
  int row = std::clamp(cursor.row, 1, kScreenHeight);
  int column = std::clamp(cursor.column, 1, kScreenWidth);
  move(row - 1, column - 1);
}

void TerminalPlatform::setCursorVisibility(int visibility) {
  if (visibility == cursorVisibility_)
    return;
  if (curs_set(visibility) == ERR && visibility == 2)
    curs_set(1);
  cursorVisibility_ = visibility;
}

bool TerminalPlatform::terminalTooSmall() const {
  return LINES < kScreenHeight || COLS < kScreenWidth;
}

// Shows the request for a larger terminal in place of the screen.
void TerminalPlatform::showEnlargeNotice() {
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
  refresh();
}

// Draws everything again (after a resize or the command interpreter).
void TerminalPlatform::redrawEverything() {
  erase();
  clearok(curscr, TRUE);
  shownValid_ = false;
  if (tooSmall_) {
    showEnlargeNotice();
    return;
  }
  cursorVisibility_ = -1;
  drawChangedCells(last_);
  placeCursor(lastCursor_);
  refresh();
}

void TerminalPlatform::handleResize() {
  tooSmall_ = terminalTooSmall();
  if (tooSmall_)
    pendingKeys_.clear();
  redrawEverything();
}

}  // namespace kv

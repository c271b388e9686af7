// The terminal's output planner on its own: cells in, bytes out, with the
// strings of an xterm-like terminal of eight colours.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal_output.h"

namespace kv {
namespace {

constexpr std::uint16_t kBlank = 0x0720;  // a blank, white on black

class TerminalOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TerminalOutput::Capabilities& caps = out.capabilities();
    caps.cursorAddress = "\033[%i%p1%d;%p2%dH";
    caps.column = "\033[%i%p1%dG";
    caps.row = "\033[%i%p1%dd";
    caps.foreground = "\033[3%p1%dm";
    caps.background = "\033[4%p1%dm";
    caps.normal = "\033[m";
    caps.bold = "\033[1m";
    caps.reverse = "\033[7m";
    caps.scrollRegion = "\033[%i%p1%d;%p2%dr";
    caps.scrollUp = "\n";
    caps.scrollDown = "\033M";
    caps.up = "\033[%p1%dA";
    caps.down = "\033[%p1%dB";
    caps.downOne = "\n";
    caps.left = "\033[%p1%dD";
    caps.right = "\033[%p1%dC";
    caps.eraseLineEnd = "\033[K";
    caps.lastCellWrites = true;
    out.capabilitiesChanged();
    out.noteLineFeed(false);
    out.setColours(8);
    cells.fill(kBlank);
    out.drawChangedCells(cells);  // the first screen: every cell
    out.take();
  }

  // The bytes that bring the terminal from the last cells to these.
  std::string draw() {
    out.drawChangedCells(cells);
    return out.take();
  }

  static std::size_t at(int row, int column) { return cellIndex(row - 1, column - 1); }

  TerminalOutput out;
  ScreenCells cells{};
};

TEST_F(TerminalOutputTest, NothingChangedSendsNothing) {
  EXPECT_EQ(draw(), "");
}

TEST_F(TerminalOutputTest, ATypedCharacterWhereTheCursorStandsIsItsGlyphAlone) {
  out.moveOutputTo(4, 9);
  EXPECT_EQ(out.take(), "\033[5;10H");
  cells[at(5, 10)] = 0x0700 | 'X';
  EXPECT_EQ(draw(), "X");
  cells[at(5, 11)] = 0x0700 | 0xDB;  // code page 437's full block
  EXPECT_EQ(draw(), "\u2588");
}

TEST_F(TerminalOutputTest, OnlyTheAttributesThatChangeAreSentInOneSequence) {
  out.moveOutputTo(0, 0);
  out.take();
  cells[at(1, 1)] = 0x1E00 | 'A';  // bright yellow on blue: bold, yellow, blue
  cells[at(1, 2)] = 0x1E00 | 'B';
  EXPECT_EQ(draw(), "\033[1;33;44mAB");
  cells[at(1, 3)] = 0x0700 | 'C';  // bold goes off: a reset first, then the colours
  EXPECT_EQ(draw(), "\033[m\033[37;40mC");
}

TEST_F(TerminalOutputTest, RowsMovedUpOneAreScrolledAndOnlyTheNewRowDrawn) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 20; ++column)
      cells[at(row, column)] = 0x0700 | static_cast<std::uint16_t>('a' + row % 26);
  draw();
  ScreenCells moved;
  moved.fill(kBlank);
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column)
      moved[at(row, column)] = cells[at(row + 1, column)];
  for (int column = 1; column <= 20; ++column)
    moved[at(25, column)] = 0x0700 | 'Z';
  cells = moved;
  // The whole screen as the region, a line feed on the bottom row, then the
  // new row (its blanks too: the terminal does not erase in colour).
  EXPECT_EQ(draw(), "\033[1;25r\033[25H\n" + std::string(20, 'Z') + std::string(60, ' '));
}

TEST_F(TerminalOutputTest, AfterAHandOverTheCursorAndColoursAreNotKnown) {
  cells[at(3, 3)] = 0x1E00 | 'Q';
  draw();
  out.handOver();
  EXPECT_EQ(out.take(), "\033[m");  // the normal colours again
  cells[at(3, 4)] = 0x1E00 | 'R';
  EXPECT_EQ(draw(), "\033[3;4H\033[m\033[1;33;44mR");
}

}  // namespace
}  // namespace kv

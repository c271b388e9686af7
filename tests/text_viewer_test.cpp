// The text viewer: its frame, the first page, scrolling, background
// indexing, the line limit and the search.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "widgets/file_primitives.h"
#include "widgets/text_viewer.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

constexpr int kDown = 80, kPgDn = 81, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77;
constexpr int kHome = 71, kEnd = 79, kF3 = 61, kF1 = 59, kCtrlLeft = 115;

// Yellow on blue, as the help and the listings use; scroll bars blue on brown.
constexpr int kYellowOnBlue = 0x1E;
constexpr int kBlueOnBrown = 0x61;

// "Line 00001" and so on, one per line, each ended with CR LF.
std::string numberedLines(int count) {
  std::string text;
  char line[32];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, "Line %05d\r\n", i);
    text += line;
  }
  return text;
}

std::string lineText(int number) {
  char line[32];
  std::snprintf(line, sizeof line, "Line %05d", number);
  return line;
}

std::string padded(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

class TextViewerTest : public ShopTest {
 protected:
  // The window: frame corner and text size.
  int top = 2, left = 2, width = 30, height = 10;

  void view(const std::string& name, int attribute = kYellowOnBlue) {
    moveCursor(top, left);
    viewTextFile(name, width, height, attribute);
  }

  // Views until the scripted keys run out; the screen is then as the
  // viewer shows it waiting for the next key.
  void viewUntilKeysRunOut(const std::string& name, int attribute = kYellowOnBlue) {
    machine.idlePollLimit = 0;
    EXPECT_THROW(view(name, attribute), ScriptExhausted);
  }

  void press(const std::vector<int>& scanCodes) {
    for (int scan : scanCodes)
      machine.pressExtended(scan);
  }

  // Text row r of the window (1 to height).
  std::string windowRow(int r) { return rowText(top + r, left + 1, left + width); }

  // Expects the window to show lines first.. of numberedLines(lastLine), blank
  // after lastLine, on its first `rows` rows (all when 0).
  void expectLinesFrom(int first, int lastLine, const std::string& what, int rows = 0) {
    for (int r = 1; r <= (rows > 0 ? rows : height); ++r) {
      int line = first + r - 1;
      std::string expected = line <= lastLine ? lineText(line) : "";
      EXPECT_EQ(windowRow(r), padded(expected, width)) << what << ", row " << r;
    }
  }

  // Searches for text (typed into the search field, then Enter).
  void search(const std::string& typed) {
    machine.pressExtended(kF3);
    machine.type(typed + "\r");
  }

  int bottomRow() const { return top + height + 1; }
  int rightColumn() const { return left + width + 1; }
};

// ---- the frame ------------------------------------------------------------------

TEST_F(TextViewerTest, HelpWindowFrameTitleAndScrollBars) {
  top = 3, left = 3, width = 74, height = 19;
  writeFile("manual.doc", "Welcome\r\nto the shop\r\n");
  viewUntilKeysRunOut("  manual.doc ");
  EXPECT_EQ(screenCharAt(3, 3), 201);
  EXPECT_EQ(rowText(3, 5, 15), "[F3-Search]");
  EXPECT_EQ(rowText(3, 33, 46), "[ MANUAL.DOC ]");
  EXPECT_EQ(screenCharAt(3, 32), 205);
  EXPECT_EQ(screenCharAt(3, 78), 187);
  EXPECT_EQ(attributeAt(3, 40), kYellowOnBlue);
  for (int row = 4; row <= 22; ++row) {
    EXPECT_EQ(screenCharAt(row, 3), 186) << row;
    int expected = row == 4 ? 24 : row == 22 ? 25 : row == 5 ? 4 : 177;
    EXPECT_EQ(screenCharAt(row, 78), expected) << row;
    EXPECT_EQ(attributeAt(row, 78), kBlueOnBrown) << row;
  }
  EXPECT_EQ(rowText(23, 3, 6), "\xC8\x1B\x04\xB1");
  EXPECT_EQ(rowText(23, 76, 78), "\xB1\x1A\xBC");
  EXPECT_EQ(attributeAt(23, 3), kYellowOnBlue);
  EXPECT_EQ(attributeAt(23, 4), kBlueOnBrown);
  EXPECT_EQ(attributeAt(23, 77), kBlueOnBrown);
  EXPECT_EQ(attributeAt(23, 78), kYellowOnBlue);
  EXPECT_EQ(windowRow(1), padded("Welcome", 74));
  EXPECT_EQ(windowRow(2), padded("to the shop", 74));
  EXPECT_EQ(windowRow(3), padded("", 74));
  EXPECT_EQ(attributeAt(10, 40), kYellowOnBlue);
  EXPECT_FALSE(cursorVisible());
}

TEST_F(TextViewerTest, TitleAndSearchHintOnlyWhereTheyFit) {
  struct Case {
    int width;
    std::string name;
    std::string topLine;  // between the corners
  };
  const std::string bar74(74, '\xCD');
  const Case cases[] = {
      {74, std::string(70, 'a'), bar74},
      {74, std::string(60, 'b'),
       "\xCD\xCD\xCD\xCD[ " + std::string(60, 'B') + " ]\xCD\xCD\xCD\xCD\xCD\xCD"},
      {40, "listfile.dat",
       "\xCD[F3-Search] LISTFILE.DAT ]\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"},
  };
  top = 3, left = 1, height = 5;
  for (const Case& c : cases) {
    width = c.width;
    view(c.name);  // no such file: the empty window stays
    EXPECT_EQ(rowText(3, 2, 1 + c.width), c.topLine) << c.name;
    EXPECT_EQ(lastFileError(), 53);
  }
}

TEST_F(TextViewerTest, AFileThatCannotBeOpenedLeavesTheEmptyWindow) {
  width = 40;
  putTextAt(5, 5, "under the window");
  view("missing.txt");
  EXPECT_EQ(lastFileError(), 53);
  EXPECT_EQ(windowRow(4), padded("", width));
  EXPECT_EQ(screenCharAt(top, left), 201);
  EXPECT_EQ(rowText(top, left + 2, left + 27), "[F3-Search] MISSING.TXT ]\xCD");
}

TEST_F(TextViewerTest, EscRestoresTheScreenAndClosesTheFile) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      setCellAt(row, column,
                static_cast<std::uint16_t>(((row * 7 + column) % 200 + 32) | (row << 8)));
  ScreenCells before = screenMemory();
  writeFile("notes.txt", numberedLines(50));
  press({kDown, kPgDn, kRight});
  search("line");
  machine.type("\x1b");
  view("notes.txt");
  EXPECT_EQ(screenMemory(), before);
  int handle = -1;
  openFileHandle("notes.txt", handle);
  EXPECT_EQ(handle, kFirstFileHandle);
}

TEST_F(TextViewerTest, AWindowTwoRowsHighHasAPlainRightBorder) {
  height = 2;
  writeFile("notes.txt", numberedLines(40));
  press({kEnd, kDown});
  viewUntilKeysRunOut("notes.txt");
  for (int r = 1; r <= 2; ++r) {
    EXPECT_EQ(screenCharAt(top + r, rightColumn()), 186);
    EXPECT_EQ(attributeAt(top + r, rightColumn()), kYellowOnBlue);
  }
  EXPECT_EQ(screenCharAt(bottomRow(), left + 1), 27);
  EXPECT_EQ(screenCharAt(bottomRow(), left + width), 26);
  EXPECT_EQ(attributeAt(bottomRow(), left + 1), kBlueOnBrown);
  EXPECT_EQ(windowRow(1), padded(lineText(39), width));
  EXPECT_EQ(windowRow(2), padded(lineText(40), width));
}

// ---- lines as shown ---------------------------------------------------------------

TEST_F(TextViewerTest, LinesArePreparedForTheScreen) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc\tdef", "abc     def"},
      {"0123456789\tX", "0123456789      X"},
      {"\xCD\xC1", "MA"},
      {"a\x81"
       "b\x8A",
       "a b "},
      {std::string("ab\tc\0d", 6), "ab      c"},
      {std::string("a\0b", 3), "a b"},
      {"end mark\x1a", "end mark"},
  };
  std::string contents;
  for (const auto& [raw, shown] : cases)
    contents += raw + "\r\n";
  writeFile("odd.txt", contents);
  viewUntilKeysRunOut("odd.txt");
  int r = 1;
  for (const auto& [raw, shown] : cases)
    EXPECT_EQ(windowRow(r++), padded(shown, width)) << shown;
}

TEST_F(TextViewerTest, BareLineFeedsShowAsOneLine) {
  writeFile("unix.txt", "one\ntwo\nthree\n");
  viewUntilKeysRunOut("unix.txt");
  EXPECT_EQ(windowRow(1), padded("one two three", width));
  EXPECT_EQ(windowRow(2), padded("", width));
}

TEST_F(TextViewerTest, ALongLineScrollsSidewaysUntilItHasGone) {
  width = 74;
  std::string line;
  for (int i = 0; i < 200; ++i)
    line += static_cast<char>('a' + i % 26);
  writeFile("wide.txt", line + "\r\nshort\r\n");
  struct Case {
    std::vector<int> keys;
    int firstColumn;
  };
  const Case cases[] = {
      {{}, 1},
      {std::vector<int>(100, kRight), 101},
      {std::vector<int>(250, kRight), 201},  // one past the longest line, then no further
      {[] {
         auto k = std::vector<int>(250, kRight);
         k.push_back(kLeft);
         return k;
       }(),
       200},
      {[] {
         auto k = std::vector<int>(30, kRight);
         k.push_back(kCtrlLeft);
         return k;
       }(),
       1},
  };
  for (const Case& c : cases) {
    press(c.keys);
    viewUntilKeysRunOut("wide.txt");
    std::string expected = c.firstColumn <= 200 ? line.substr(c.firstColumn - 1) : "";
    EXPECT_EQ(windowRow(1),
              padded(expected.substr(0, std::min<std::size_t>(expected.size(), 74)), 74))
        << c.firstColumn;
  }
}

TEST_F(TextViewerTest, ALineTooLongForItsStorageEndsTheViewingWithCode14) {
  writeFile("huge.txt", "first\r\n" + std::string((1 << 20) + 100, 'x') + "\r\n");
  view("huge.txt");  // returns without waiting for a key
  EXPECT_EQ(lastFileError(), 14);
  EXPECT_EQ(screenCharAt(top, left), 201);
  EXPECT_EQ(windowRow(1), padded("", width));
  int handle = -1;
  openFileHandle("huge.txt", handle);
  EXPECT_EQ(handle, kFirstFileHandle);  // the viewer's file was closed
}

// ---- moving through the file --------------------------------------------------------

struct MoveCase {
  std::vector<int> keys;
  int firstLineShown;
};

TEST_F(TextViewerTest, KeysMoveTheWindowThroughAFile) {
  writeFile("notes.txt", numberedLines(100));
  std::vector<int> downThenPages(5, kDown);
  downThenPages.insert(downThenPages.end(), 9, kPgDn);
  const MoveCase cases[] = {
      {{}, 1},
      {{kDown}, 2},
      {{kPgDn}, 11},
      {{kPgDn, kUp}, 10},
      {{kPgDn, kPgDn, kPgUp}, 11},
      {{kDown, kDown, kPgUp}, 1},
      {{kUp, kPgUp}, 1},
      {{kEnd}, 91},
      {{kEnd, kDown}, 91},
      {{kEnd, kPgDn}, 91},
      {{kEnd, kUp}, 90},
      {{kEnd, kHome}, 1},
      {downThenPages, 91},
      {{kF1}, 1},
  };
  for (const MoveCase& c : cases) {
    press(c.keys);
    viewUntilKeysRunOut("notes.txt");
    expectLinesFrom(c.firstLineShown, 100, "from line " + std::to_string(c.firstLineShown));
  }
}

TEST_F(TextViewerTest, AShortOrEmptyFileStaysOnItsOnlyPage) {
  const std::pair<std::string, int> files[] = {{numberedLines(3), 3}, {"", 0}};
  const std::vector<int> keyRuns[] = {
      {},      {kUp},   {kDown},        {kPgDn},        {kEnd},
      {kHome}, {kPgUp}, {kHome, kDown}, {kPgUp, kPgDn}, {kEnd, kDown}};
  for (const auto& [contents, lines] : files) {
    writeFile("short.txt", contents);
    for (const std::vector<int>& keys : keyRuns) {
      press(keys);
      viewUntilKeysRunOut("short.txt");
      expectLinesFrom(1, lines,
                      std::to_string(lines) + " lines, " + std::to_string(keys.size()) + " keys");
    }
  }
}

TEST_F(TextViewerTest, EndOnAFileOfTwentyThousandLinesStopsAtLine16382) {
  writeFile("long.txt", numberedLines(20000));
  const MoveCase cases[] = {
      {{kEnd}, 16373},
      {{kEnd, kDown}, 16373},
      {{kEnd, kPgDn}, 16373},
      {{kEnd, kUp, kUp, kDown}, 16372},
  };
  for (const MoveCase& c : cases) {
    press(c.keys);
    viewUntilKeysRunOut("long.txt");
    expectLinesFrom(c.firstLineShown, 20000, "End");
  }
}

// ---- scroll markers and background indexing ------------------------------------------

TEST_F(TextViewerTest, TheHorizontalMarkerFollowsTheFirstColumn) {
  width = 20;
  writeFile("notes.txt", numberedLines(40));  // longest line: 10 characters
  const std::pair<std::vector<int>, int> cases[] = {
      {{kF1}, 1},  // the first key places it: (18 * 1) \ 10
      {std::vector<int>(5, kRight), 10},
      {std::vector<int>(12, kRight), 16},  // placed last at column 9: (18 * 9) \\ 10
  };
  for (const auto& [keys, cell] : cases) {
    press(keys);
    viewUntilKeysRunOut("notes.txt");
    for (int i = 0; i < width - 2; ++i)
      EXPECT_EQ(screenCharAt(bottomRow(), left + 2 + i), i == cell ? 4 : 177) << "cell " << i;
  }
}

TEST_F(TextViewerTest, OneLineIsIndexedBeforeEveryKeyPoll) {
  writeFile("notes.txt", numberedLines(40));
  // Lines 11 to 40 take 30 indexing steps; the 31st finds the end of the
  // file. A step comes before every poll: the one that finds the PgDn, the
  // empty ones and those that find an ignored key. Until the end has been
  // found the vertical marker stays at the top of its track.
  struct Case {
    int emptyPolls;
    std::string ignoredKeys;
    int cell;
  };
  const Case cases[] = {{29, "", 0}, {30, "", 2}, {29, "x", 2}, {27, "ab\r", 2}};
  for (const Case& c : cases) {
    machine.passTicks(c.emptyPolls);
    machine.type(c.ignoredKeys);
    press({kPgDn});
    viewUntilKeysRunOut("notes.txt");
    for (int i = 0; i < height - 2; ++i)
      EXPECT_EQ(screenCharAt(top + 2 + i, rightColumn()), i == c.cell ? 4 : 177)
          << c.emptyPolls << " polls, " << c.ignoredKeys.size() << " keys, cell " << i;
    expectLinesFrom(11, 40, "PgDn");
  }
}

TEST_F(TextViewerTest, PollsWhileLinesAreLeftToIndexThenSleepsUntilAKey) {
  writeFile("notes.txt", numberedLines(40));
  machine.passTicks(40);  // 30 polls while lines 11 to 40 and the end are found
  viewUntilKeysRunOut("notes.txt");
  const std::vector<int>& waits = machine.keyWaitsMs;
  ASSERT_GE(waits.size(), 31u);
  for (std::size_t k = 0; k < 30; ++k)
    EXPECT_EQ(waits[k], 0) << "poll " << k;
  for (std::size_t k = 30; k < waits.size(); ++k)
    EXPECT_GT(waits[k], 1000) << "wait " << k;  // the clock is off: nothing is due
}

TEST_F(TextViewerTest, LinesIndexedInTheBackgroundKeepThePlacesAndWidthsOfLinesReadForTheScreen) {
  // Beyond the first page: line 11 of two pieces with tabs (153 bytes, 161
  // columns shown), then lines with a tab and a NUL, with an end-of-file
  // mark ending a first piece, an empty one and one ending in the mark just
  // before the last page. End indexes them without showing them; paging
  // reads each for the screen.
  std::string contents = numberedLines(10) + "\t" + std::string(150, 'w') + "\tZ\r\n";
  for (int i = 12; i <= 14; ++i)
    contents += lineText(i) + "\r\n";
  contents +=
      std::string("ab\tc\0d\r\n", 9) + std::string(81, 'm') + "\x1arest\r\n\r\nmark\x1a\r\n";
  for (int i = 19; i <= 28; ++i)
    contents += lineText(i) + "\r\n";
  writeFile("indexed.txt", contents);
  auto rowsAfter = [&](const std::vector<int>& keys) {
    press(keys);
    viewUntilKeysRunOut("indexed.txt");
    std::vector<std::string> rows;
    for (int r = 1; r <= height; ++r)
      rows.push_back(windowRow(r));
    return rows;
  };
  std::vector<std::string> paged = rowsAfter({kPgDn, kPgDn, kPgDn});
  EXPECT_EQ(paged.back(), padded(lineText(28), width));
  EXPECT_EQ(rowsAfter({kEnd}), paged);
  // Right stops one column past the widest line; one Left back from there
  // and up to it, only its last character is left in view.
  std::vector<int> keys = {kEnd};
  keys.insert(keys.end(), 300, kRight);
  keys.push_back(kLeft);
  keys.insert(keys.end(), 8, kUp);
  EXPECT_EQ(rowsAfter(keys).front(), padded("Z", width));
}

// ---- search -----------------------------------------------------------------------------

class TextViewerSearchTest : public TextViewerTest {
 protected:
  void SetUp() override {
    TextViewerTest::SetUp();
    std::string text;
    for (int i = 1; i <= 100; ++i) {
      std::string line = lineText(i);
      if (i == 5)
        line += " apple pie apple";
      if (i == 7)
        line += " Banana";
      if (i == 50)
        line += " apple";
      if (i == 60)
        line += std::string(50, '.') + "kiwi";
      if (i == 100)
        line += " cherry";
      text += line + "\r\n";
    }
    writeFile("fruit.txt", text);
  }

  // Expects the window rows to begin with the numbers of lines first...
  void expectLineNumbersFrom(int first) {
    for (int r = 1; r <= height; ++r)
      EXPECT_EQ(windowRow(r).substr(0, 10), lineText(first + r - 1)) << "row " << r;
  }

  // Expects the match highlight on window row r from text column c, n cells long.
  void expectHighlight(int r, int c, int n) {
    for (int column = 1; column <= width; ++column) {
      bool inside = column >= c && column < c + n;
      EXPECT_EQ(attributeAt(top + r, left + column), inside ? 112 : kYellowOnBlue)
          << "row " << r << ", column " << column;
    }
  }
};

TEST_F(TextViewerSearchTest, AMatchInsideTheWindowIsHighlightedWithoutScrolling) {
  search("apple");
  viewUntilKeysRunOut("fruit.txt");
  expectLineNumbersFrom(1);
  EXPECT_EQ(windowRow(5), padded(lineText(5) + " apple pie apple", width));
  expectHighlight(5, 12, 5);
}

TEST_F(TextViewerSearchTest, TheHighlightLastsUntilTheNextKey) {
  search("apple");
  press({kF1});
  viewUntilKeysRunOut("fruit.txt");
  for (int column = 1; column <= width; ++column)
    EXPECT_EQ(attributeAt(top + 5, left + column), kYellowOnBlue);
}

TEST_F(TextViewerSearchTest, SearchingAgainFindsTheNextMatchThenMovesOnAndWraps) {
  struct Case {
    int searches;  // F3 Enter presses after the first search
    int firstLineShown;
    int row;
    int column;
  };
  const Case cases[] = {
      {0, 1, 5, 12},   // line 5, first apple
      {1, 1, 5, 22},   // the same line, second apple
      {2, 49, 2, 12},  // line 50: the match line on row 2
      {3, 4, 2, 12},   // past the end: from line 1 again, line 5
  };
  for (const Case& c : cases) {
    search("apple");
    for (int i = 0; i < c.searches; ++i)
      search("");  // Enter on the pre-filled text
    viewUntilKeysRunOut("fruit.txt");
    expectLineNumbersFrom(c.firstLineShown);
    expectHighlight(c.row, c.column, 5);
  }
}

TEST_F(TextViewerSearchTest, AMatchOnTheLastLinePutsItOnTheBottomRow) {
  search("cherry");
  viewUntilKeysRunOut("fruit.txt");
  expectLinesFrom(91, 99, "cherry", 9);
  EXPECT_EQ(windowRow(10), padded(lineText(100) + " cherry", width));
  expectHighlight(10, 12, 6);
}

TEST_F(TextViewerSearchTest, SearchIgnoresCaseAndKeepsItsTextForTheNextViewing) {
  search("banana");
  machine.type("\x1b");
  view("fruit.txt");
  // The next viewing pre-fills the field with the text, upper-cased.
  machine.pressExtended(kF3);
  viewUntilKeysRunOut("fruit.txt");
  EXPECT_EQ(rowText(6, 11, 30), " Enter Search Text: ");
  EXPECT_EQ(rowText(6, 32, 68), padded("BANANA", 37));
  EXPECT_EQ(screenCharAt(4, 10), 201);
  EXPECT_EQ(attributeAt(6, 40), 112);
}

TEST_F(TextViewerSearchTest, FoundCaseInsensitively) {
  search("banana");
  viewUntilKeysRunOut("fruit.txt");
  expectHighlight(7, 12, 6);
}

TEST_F(TextViewerTest, LettersShownWithoutTheirHighBitAreFoundInEitherCase) {
  // "WordStar" with the high bit set on its last letter, as the word processor ends a word.
  writeFile("letter.txt", "Dear shop,\r\nwritten in WordSta\xF2 today\r\n");
  search("wordstar");
  viewUntilKeysRunOut("letter.txt");
  EXPECT_EQ(windowRow(2), padded("written in WordStar today", width));
  for (int column = 1; column <= width; ++column) {
    bool inMatch = column >= 12 && column < 20;
    EXPECT_EQ(attributeAt(top + 2, left + column), inMatch ? 112 : kYellowOnBlue) << column;
  }
}

TEST_F(TextViewerSearchTest, AMatchFarRightMovesTheFirstColumn) {
  search("kiwi");  // line 60, column 61
  viewUntilKeysRunOut("fruit.txt");
  // First column 61 - 30 \ 2 = 46: the match stands in window column 16.
  EXPECT_EQ(windowRow(2), padded(std::string(15, '.') + "kiwi", width));
  expectHighlight(2, 16, 4);
}

TEST_F(TextViewerSearchTest, NothingFoundShowsTheBoxAndLeavesTheWindow) {
  press({kPgDn});
  search("grape");
  viewUntilKeysRunOut("fruit.txt");  // waiting in the box
  EXPECT_EQ(rowText(5, 32, 47), "Match not found!");
  EXPECT_EQ(screenCharAt(4, 30), 201);
  EXPECT_EQ(attributeAt(5, 32), 112);
  EXPECT_EQ(attributeAt(7, 40), 8);

  setCellAt(5, 45, 'Q' | 0x4700);
  press({kPgDn});
  search("grape");
  machine.type(" ");  // any key closes the box
  viewUntilKeysRunOut("fruit.txt");
  expectLineNumbersFrom(11);
  EXPECT_EQ(cellAt(5, 45), 'Q' | 0x4700);
  EXPECT_EQ(attributeAt(5, 32), kYellowOnBlue);
}

TEST_F(TextViewerSearchTest, EscOrAnEmptyFieldLeaveTheWindowAsItWas) {
  const std::string endings[] = {"\x1b", "\r"};
  for (const std::string& ending : endings) {
    press({kDown});
    machine.pressExtended(kF3);
    machine.type(ending);
    viewUntilKeysRunOut("fruit.txt");
    expectLineNumbersFrom(2);
    for (int column = 1; column <= width; ++column)
      EXPECT_EQ(attributeAt(top + 4, left + column), kYellowOnBlue);
  }
}

TEST_F(TextViewerTest, SearchReachesTheLastLineShownButNotBeyond) {
  std::string text = numberedLines(20000);
  auto replaceLine = [&](int number, const std::string& with) {
    std::string old = lineText(number);
    text.replace(text.find(old), old.size(), with);
  };
  replaceLine(16382, "needle");
  replaceLine(16383, "hidden");
  writeFile("long.txt", text);

  search("needle");
  viewUntilKeysRunOut("long.txt");
  expectLinesFrom(16373, 16381, "needle", 9);
  EXPECT_EQ(windowRow(10), padded("needle", width));

  search("hidden");
  viewUntilKeysRunOut("long.txt");
  EXPECT_EQ(rowText(5, 32, 47), "Match not found!");
}

}  // namespace
}  // namespace kv

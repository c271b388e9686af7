// The viewer's primitives: line blocks on the screen, attributes, string
// operations and the field editor.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "widgets/viewer_primitives.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

class ViewerPrimitivesTest : public ShopTest {
 protected:
  // Only queues the keys; editField takes them when it runs, so this must come before the call.
  void pressAll(const std::vector<Key>& keys) {
    for (Key key : keys)
      machine.press(key);
  }
};

// The cast keeps a character such as '\xE1' at 225 where char is signed.
Key ch(char c) {
  return Key{static_cast<unsigned char>(c), 0};
}
// An extended key has a zero character and carries its scan code second. The editor reports one
// that ends the edit as a negative code, so Left (75) gives -75.
Key ext(int scan) {
  return Key{0, static_cast<unsigned char>(scan)};
}

constexpr int kLeft = 75, kRight = 77, kHome = 71, kEnd = 79, kIns = 82, kDel = 83, kUp = 72;
constexpr int kF1 = 59, kAltC = 46, kAltR = 19;

// ---- screen ---------------------------------------------------------------------

TEST_F(ViewerPrimitivesTest, LineBlockShowsAWindowOfEachLinePaddedWithSpaces) {
  const std::vector<std::string> lines = {"abcdefgh", "ab", ""};
  // The cursor marks the block's top left cell, and the block must leave it there.
  moveCursor(5, 10);
  showLineBlock(lines, 2, 4, 0x1E);
  // Columns 9 and 14 are read too, to show that the four-column window spills over on neither
  // side.
  EXPECT_EQ(rowText(5, 9, 14), " bcde ");
  EXPECT_EQ(rowText(6, 10, 13), "b   ");
  EXPECT_EQ(rowText(7, 10, 13), "    ");
  EXPECT_EQ(attributeAt(7, 13), 0x1E);
  EXPECT_EQ(attributeAt(7, 14), 7);  // nothing past the width
  EXPECT_EQ(cursorRow(), 5);
  EXPECT_EQ(cursorColumn(), 10);

  showLineBlock(lines, 9, 4, 0x1E);  // a first column past every line's end
  EXPECT_EQ(rowText(5, 10, 13), "    ");
}

TEST_F(ViewerPrimitivesTest, LineBlockWithTheKeepAttributeWritesCharactersOnly) {
  for (int keep : {kKeepAttribute, -1}) {
    // Colours the row first, so that an attribute written by the block would show.
    colourRect(3, 1, 3, 80, 112);
    const std::vector<std::string> lines = {"kept colours"};
    moveCursor(3, 1);
    showLineBlock(lines, 1, 20, keep);
    EXPECT_EQ(rowText(3, 1, 12), "kept colours") << keep;
    EXPECT_EQ(attributeAt(3, 1), 112) << keep;
    // The text has 12 characters, so column 20 is padding, which must keep its colour as well.
    EXPECT_EQ(attributeAt(3, 20), 112) << keep;
  }
}

TEST(ViewerPrimitivesAttributes, SplitGivesTheBlinkBitAsForeground16To31) {
  // 0x9C is 0x80 + 0x10 + 0x0C: background 1, and foreground 12 plus 16 for the blink bit, 28.
  const std::array<std::array<int, 3>, 4> cases = {
      {{0x1E, 14, 1}, {112, 0, 7}, {0x9C, 28, 1}, {255, 31, 7}}};
  for (const auto& [attribute, foreground, background] : cases) {
    int fg = -1, bg = -1;
    splitAttribute(attribute, fg, bg);
    EXPECT_EQ(fg, foreground) << attribute;
    EXPECT_EQ(bg, background) << attribute;
    EXPECT_EQ(makeAttribute(fg, bg), attribute) << attribute;
  }
}

// ---- strings ------------------------------------------------------------------

TEST(ViewerPrimitivesStrings, OccurrencesAreCountedWithoutOverlap) {
  struct Case {
    const char* text;
    const char* pattern;
    int count;
  };
  // A '?' in the pattern matches any one character, so "?" alone counts all three of "x?y".
  // Counting goes on behind a match: "AAA" holds "AA" once, as the third A has no partner left. An
  // empty pattern counts as 0.
  const Case cases[] = {{"AAAA", "AA", 2}, {"ABAC", "A?", 2}, {"ABAB", "A?", 2},
                        {"AAA", "AA", 1},  {"abc", "", 0},    {"", "a", 0},
                        {"ab", "abc", 0},  {"x?y", "?", 3},   {"one two one", "one", 2}};
  for (const Case& c : cases)
    EXPECT_EQ(countOccurrences(c.text, c.pattern), c.count) << c.text << " / " << c.pattern;
}

TEST(ViewerPrimitivesStrings, HighBitsAndControlsAreCleared) {
  std::string text = "\xCD\x80\x41\x09z";
  clearHighBits(text);
  // The length is given because clearing the top bit turns 0x80 into a NUL, which would end a
  // plain literal early.
  EXPECT_EQ(text, std::string("M\0A\tz", 5));
  // Only the first character of the filler is used; an empty filler means spaces.
  blankControls(text, "#!");
  EXPECT_EQ(text, "M#A#z");
  std::string other = std::string("a\0\x1f", 3);
  blankControls(other, "");
  EXPECT_EQ(other, "a  ");
}

TEST(ViewerPrimitivesStrings, RotationsExchangeTheStringsThemselves) {
  // Forty characters are too long for the usual small-string buffer, so data() points to storage
  // that moves along with the string and can be recognised later.
  const std::string longA(40, 'a'), longB(40, 'b'), longC(40, 'c'), longD(40, 'd');
  std::vector<std::string> rows = {longA, longB, longC, longD};
  const char* storageOfA = rows[0].data();
  // The count is the index of the last entry taking part: with 2, entries 0 to 2 rotate and the
  // fourth stays.
  dropFirstString(rows, 2);
  EXPECT_EQ(rows, (std::vector<std::string>{longB, longC, longA, longD}));
  EXPECT_EQ(rows[2].data(), storageOfA);  // moved, not copied

  std::string fresh(40, 'n');
  const char* storageOfFresh = fresh.data();
  insertFirstString(rows, fresh, 2);
  EXPECT_EQ(rows, (std::vector<std::string>{std::string(40, 'n'), longB, longC, longD}));
  EXPECT_EQ(rows[0].data(), storageOfFresh);
  EXPECT_EQ(fresh, longA);  // the old last entry comes back in the new string's variable

  // A count of 0 does nothing at all; in particular, the insertion does not exchange entry 0 with
  // the new string.
  std::vector<std::string> unchanged = rows;
  std::string other = "x";
  dropFirstString(rows, 0);
  insertFirstString(rows, other, 0);
  EXPECT_EQ(rows, unchanged);
  EXPECT_EQ(other, "x");
}

// ---- the field editor -------------------------------------------------------------

struct EditCase {
  const char* what;
  std::string text;
  std::vector<Key> keys;
  std::string result;
  // The code of the character that ended the edit, or the negated scan code of an extended key.
  int exitCode;
  // Counts up to the last character that is not a space, so a blank field gives 0.
  int length;
  bool numbersOnly = false;
  bool upperCase = false;
};

// The text never changes its size: deleting pads with a space and inserting drops the last
// character. In the first Backspace deletion two Rights put the cursor on c, b goes, and "abcd"
// becomes "acd ". In the upper case row b becomes B without being typed over, while 0xE1 stays as
// it is.
const EditCase kEditCases[] = {
    {"overtype and Enter", "abc  ", {ch('X'), ch('Y'), ch('\r')}, "XYc  ", 13, 3},
    {"typing the last cell ends the edit", "ab", {ch('x'), ch('y')}, "xy", 'y', 2},
    {"Left on the first cell", "abc", {ext(kLeft)}, "abc", -75, 3},
    {"Right on the last cell", "abc", {ext(kRight), ext(kRight), ext(kRight)}, "abc", -77, 3},
    {"Backspace on the first cell", "abc", {ch('\b')}, "abc", 8, 3},
    {"Backspace deletes to the left",
     "abcd",
     {ext(kRight), ext(kRight), ch('\b'), ch('\r')},
     "acd ",
     13,
     3},
    {"Del deletes at the cursor", "abcd", {ext(kRight), ext(kDel), ch('\r')}, "acd ", 13, 3},
    {"End goes behind the last character", "ab  ", {ext(kEnd), ch('x'), ch('\r')}, "abx ", 13, 3},
    {"End on a full field stays on the last cell", "abcd", {ext(kEnd), ch('x')}, "abcx", 'x', 4},
    {"Home", "abcd", {ext(kRight), ext(kRight), ext(kHome), ch('x'), ch('\r')}, "xbcd", 13, 4},
    {"Alt+C clears the field", "abcd", {ext(kRight), ext(kAltC), ch('z'), ch('\r')}, "z   ", 13, 1},
    {"Alt+R writes the text again",
     "abcd",
     {ch('x'), ch('y'), ext(kAltR), ch('\r')},
     "abcd",
     13,
     4},
    {"Ins: insert loses the last character", "abcd", {ext(kIns), ch('x'), ch('\r')}, "xabc", 13, 4},
    {"blank field", "   ", {ch('\r')}, "   ", 13, 0},
    {"Up ends the edit", "abc", {ext(kUp)}, "abc", -72, 3},
    {"F1 ends the edit", "abc", {ext(kF1)}, "abc", -59, 3},
    {"Tab", "abc", {ch('\t')}, "abc", 9, 3},
    {"Esc", "abc", {ch('\x1b')}, "abc", 27, 3},
    {"Ctrl+A", "abc", {ch('\x01')}, "abc", 1, 3},
    {"numbers only",
     "     ",
     {ch('a'), ch('1'), ch('.'), ch('E'), ch('%'), ch('\r')},
     "1.E  ",
     13,
     3,
     true},
    {"upper case",
     "ab  ",
     {ch('c'), ext(kRight), ch('\xE1'), ch('\r')},
     "CB\xE1 ",
     13,
     3,
     false,
     true},
};

TEST_F(ViewerPrimitivesTest, FieldEditorKeys) {
  for (const EditCase& c : kEditCases) {
    pressAll(c.keys);
    std::string text = c.text;
    // The exit code is also an input: 1 or 2 would resume an earlier edit, so each case starts
    // from 0.
    int length = -1, exitCode = 0;
    editField(text, length, exitCode, c.numbersOnly, c.upperCase, 0x1E, 112, 10, 5);
    EXPECT_EQ(text, c.result) << c.what;
    EXPECT_EQ(exitCode, c.exitCode) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
    // The field starts in column 5, so its last cell is column 4 plus the size.
    EXPECT_EQ(rowText(10, 5, 4 + static_cast<int>(c.result.size())), c.result) << c.what;
    EXPECT_EQ(attributeAt(10, 5), 0x1E) << c.what;
    // A key left over would be read by the next case.
    EXPECT_TRUE(machine.scriptEmpty()) << c.what;
  }
}

TEST_F(ViewerPrimitivesTest, FieldEditorShowsTheFieldAndRestoresTheCursor) {
  hideCursor();
  setCursorShape(6, 7);
  machine.press(ch('q'));
  machine.press(ch('\r'));
  std::string text = "abc";
  int length = 0, exitCode = 0;
  editField(text, length, exitCode, false, false, 7, 112, 12, 30);
  // While editing the cursor stood visible in the field (overtype shape).
  EXPECT_TRUE(machine.presentedCursor.visible);
  EXPECT_EQ(machine.presentedCursor.row, 12);
  // One typed character has moved the cursor on from column 30.
  EXPECT_EQ(machine.presentedCursor.column, 31);
  EXPECT_EQ(machine.presentedCursor.firstScanLine, 6);
  EXPECT_FALSE(cursorVisible());
  EXPECT_EQ(cursorFirstScanLine(), 6);
  EXPECT_EQ(text, "qbc");
}

TEST_F(ViewerPrimitivesTest, ATallVisibleCursorStartsInInsertMode) {
  showCursor();
  setCursorShape(0, 7);
  pressAll({ch('x'), ch('\r')});
  std::string text = "abc";
  int length = 0, exitCode = 0;
  editField(text, length, exitCode, false, false, 7, 7, 1, 1);
  // Insert mode pushes c out of the three-cell field.
  EXPECT_EQ(text, "xab");
  EXPECT_EQ(cursorFirstScanLine(), 0);  // the shape is restored
  EXPECT_EQ(cursorLastScanLine(), 7);
}

TEST_F(ViewerPrimitivesTest, AnEmptyTextEndsAtOnce) {
  std::string text;
  // Values the editor would not leave by chance, to show that neither output is written.
  int length = 5, exitCode = 42;
  machine.press(ch('x'));
  editField(text, length, exitCode, false, false, 7, 7, 1, 1);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(exitCode, 42);
  // The x is still waiting, so no key was read.
  EXPECT_FALSE(machine.scriptEmpty());
}

TEST_F(ViewerPrimitivesTest, ResumedEditsKeepTheFieldModeAndCursor) {
  std::string text = "abcdef";
  int length = 0, exitCode = 0;
  // Ins and two Rights leave insert mode on and the cursor on the third cell; character 1 then
  // ends the edit with the code that the next call resumes from.
  pressAll({ext(kIns), ext(kRight), ext(kRight), ch('\x01')});
  editField(text, length, exitCode, false, false, 7, 112, 8, 5);
  ASSERT_EQ(exitCode, 1);

  // Code 1: the cursor where the last call ended, still in insert mode.
  pressAll({ch('X'), ch('\x02')});
  // The position 1, 1 is ignored: the field stays at row 8, column 5, and X goes in before c,
  // pushing out f.
  editField(text, length, exitCode, false, false, 7, 112, 1, 1);
  EXPECT_EQ(text, "abXcde");
  EXPECT_EQ(rowText(8, 5, 10), "abXcde");
  ASSERT_EQ(exitCode, 2);

  // Code 2: the cursor at the given column, moved into the field.
  pressAll({ch('Y'), ch('\r')});
  // Column 2 lies left of the field, so the cursor goes to the first cell and Y is inserted there.
  editField(text, length, exitCode, false, false, 7, 112, 8, 2);
  EXPECT_EQ(text, "YabXcd");
  // Enter left 13 here, so the code is set by hand to resume once more.
  exitCode = 2;
  pressAll({ch('Z'), ch('\r')});
  // Column 8 is the fourth cell of a field starting in column 5, so Z lands before X and the final
  // d drops out.
  editField(text, length, exitCode, false, false, 7, 112, 8, 8);
  EXPECT_EQ(text, "YabZXc");
  EXPECT_EQ(attributeAt(8, 5), 7);
}

}  // namespace
}  // namespace kv

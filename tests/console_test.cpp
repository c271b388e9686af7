// The text console: where text lands, scrolling, keys and typed values.
#include <gtest/gtest.h>

#include "screen/console.h"
#include "numbers/errors.h"
#include "printing/printer_output.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// Checks the text console through its visible results: cells, attributes, cursor position, bells
// and the values read from typed keys. Keys are scripted on the machine before a read call, which
// takes them in order and echoes them on the screen. Rows 1 to 24 form the scrolling window and
// row 25 stays apart. Writing column 80 leaves the cursor pending until the next output, a state
// that several tests set up with putText(..., false), which leaves out the line end. The closing
// tests apply the column rules to the printer and to text files.
class ConsoleTest : public ShopTest {};

TEST_F(ConsoleTest, LineEndOnRow25KeepsTheTextAndScrollsTheWindow) {
  putTextAt(1, 1, "top row");
  putTextAt(2, 1, "second row");
  // A line end on row 25 scrolls rows 1 to 24 and puts the cursor on row 24, while row 25 keeps
  // its text.
  moveCursor(25, 1);
  putText("bottom text");
  EXPECT_EQ(rowText(25, 1, 11), "bottom text");
  EXPECT_EQ(rowText(1, 1, 10), "second row");
  EXPECT_EQ(cursorRow(), 24);
  EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, EightyCharactersThenLineEndMoveOneRowDown) {
  moveCursor(3, 1);
  // The full row leaves the cursor pending, and the line end uses up that pending move. Counting
  // both would put the cursor on row 5.
  putText(std::string(80, 'x'));
  EXPECT_EQ(cursorRow(), 4);
  EXPECT_EQ(cursorColumn(), 1);
  EXPECT_EQ(rowText(4), std::string(80, ' '));
}

TEST_F(ConsoleTest, PendingColumnReportsTheNextRow) {
  moveCursor(3, 1);
  putText(std::string(80, 'x'), false);
  EXPECT_EQ(cursorRow(), 4);
  EXPECT_EQ(cursorColumn(), 1);
  // The bottom of the window has no next row to report, so the row stays 24 until further output
  // forces the scroll.
  moveCursor(24, 1);
  putText(std::string(80, 'y'), false);
  EXPECT_EQ(cursorRow(), 24);
  EXPECT_EQ(rowText(24), std::string(80, 'y'));  // nothing scrolled yet
}

TEST_F(ConsoleTest, TextThatDoesNotFitStartsOnTheNextRow) {
  moveCursor(5, 60);
  // From column 60 only 21 cells are left for 30 characters, so the whole text moves down and is
  // not split.
  putText(std::string(30, 'a'), false);
  EXPECT_EQ(rowText(5, 60, 80), std::string(21, ' '));
  EXPECT_EQ(rowText(6, 1, 30), std::string(30, 'a'));
  EXPECT_EQ(cursorColumn(), 31);
}

TEST_F(ConsoleTest, DeskFillLeavesRow24BlankAndRow25Untouched) {
  setColor(7, 0);
  moveCursor(25, 1);
  putText("status", false);
  clearScreen();
  setColor(0, 9);
  moveCursor(1, 1);
  // 2000 characters are 25 full rows for a window of 24, so the last one scrolls the window once
  // and the line end scrolls it again. That leaves rows 1 to 23 filled and row 24 blank.
  putText(std::string(2000, '\xB0'));
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(rowText(row), std::string(80, '\xB0')) << row;
    // Background 9 keeps only its low three bits, giving colour 1: 0 | (1 << 4) is 0x10.
    EXPECT_EQ(attributeAt(row, 1), 0x10);
  }
  EXPECT_EQ(rowText(24), std::string(80, ' '));
  EXPECT_EQ(attributeAt(24, 80), 0x10);  // blank in black on blue
  EXPECT_EQ(rowText(25, 1, 6), "status");
  EXPECT_EQ(cursorRow(), 24);
  EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, ControlCharactersAct) {
  moveCursor(2, 3);
  // 'a' stands in column 3 and the tab runs to the next stop, column 9. After 'b' the cursor is at
  // 10, so two steps left reach column 8.
  putText("a\tb", false);
  EXPECT_EQ(screenCharAt(2, 9), 'b');
  putText("\x1d\x1dZ", false);  // two left, then Z over the tab's blank
  EXPECT_EQ(screenCharAt(2, 8), 'Z');
  putText("\x0b", false);
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(cursorColumn(), 1);
  putText("\x07", false);
  EXPECT_EQ(machine.bellCount, 1);
  putText("\x01", false);  // shown as its glyph
  EXPECT_EQ(screenCharAt(1, 1), 1);
}

TEST_F(ConsoleTest, CursorControlCharactersAtTheEdges) {
  moveCursor(3, 1);
  putText(std::string(80, 'x') + "\x1dL", false);  // left from the pending column: column 80
  EXPECT_EQ(screenCharAt(3, 80), 'L');
  moveCursor(6, 1);
  putText(std::string(80, 'y') + "\x1cR", false);  // right from the pending column keeps it
  EXPECT_EQ(screenCharAt(6, 80), 'y');
  EXPECT_EQ(screenCharAt(7, 1), 'R');
  moveCursor(25, 5);
  putText(
      "\x1f"
      "D",
      false);  // down on row 25 stays on row 25
  EXPECT_EQ(screenCharAt(25, 5), 'D');
  EXPECT_EQ(screenCharAt(24, 5), ' ');
}

TEST_F(ConsoleTest, PadToAndSkipColumns) {
  moveCursor(2, 1);
  putText("abc", false);
  // The cursor is at column 4, so six blanks bring it to 10. The later padTo(5) starts from column
  // 11, hence the new row.
  padTo(10);
  putText("d", false);
  EXPECT_EQ(rowText(2, 1, 10), "abc      d");
  padTo(5);  // already past: a line end first
  EXPECT_EQ(cursorRow(), 3);
  EXPECT_EQ(cursorColumn(), 5);
  skipColumns(3);
  EXPECT_EQ(cursorColumn(), 8);
}

TEST_F(ConsoleTest, ColourOutOfRangeIsAnIllegalFunctionCall) {
  EXPECT_THROW(setColor(32, 0), FatalError);
  EXPECT_THROW(setColor(0, 16), FatalError);
  // Adding 16 to the foreground asks for blinking, which becomes bit 7, and background 9 is
  // reduced to 1.
  setColor(16 + 14, 9);
  EXPECT_EQ(currentAttribute(), 0x80 | 14 | (1 << 4));
}

TEST_F(ConsoleTest, WaitKeyOnAnArrowGivesCharacterZeroOnly) {
  machine.pressExtended(72);
  machine.type("q");
  // The scan code is dropped with the arrow and is not left for the next call, which has to return
  // "q".
  EXPECT_EQ(waitKey(), std::string(1, '\0'));
  EXPECT_EQ(waitKey(), "q");
}

TEST_F(ConsoleTest, PollKeyGivesExtendedKeysAsTwoCharacters) {
  EXPECT_EQ(pollKey(), "");
  machine.pressExtended(80);
  // Built from single characters because a string literal would end at the zero character.
  EXPECT_EQ(pollKey(), (std::string{'\0', '\x50'}));
}

// ---- typed values ----

struct TextCase {
  const char* typed;
  const char* value;
  // How many times "Redo from start" must appear; typed holds one more Enter-ended entry than
  // this.
  int redos;
};

class TypedTextTest : public ShopTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TypedTextTest, ParsesAsATextValue) {
  const TextCase& c = GetParam();
  machine.type(c.typed);
  moveCursor(3, 5);
  EXPECT_EQ(readFieldText(), c.value);
  int redos = 0;
  for (int row = 1; row <= 24; ++row)
    if (rowText(row, 1, 15) == "Redo from start")
      ++redos;
  EXPECT_EQ(redos, c.redos);
}

// Unquoted text loses its outer blanks and may not contain a comma, while quotes keep both.
// Anything after the closing quote is refused. The last case is split into two literals so that
// 'b' is not read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(Console,
                         TypedTextTest,
                         ::testing::Values(TextCase{"abc\r", "abc", 0},
                                           TextCase{"   padded   \r", "padded", 0},
                                           TextCase{"\"   padded   \"\r", "   padded   ", 0},
                                           TextCase{"Smith, John\r\"Smith, John\"\r", "Smith, John",
                                                    1},
                                           TextCase{"\"quoted\" tail\rplain\r", "plain", 1},
                                           TextCase{"\r", "", 0},
                                           TextCase{"a\x01"
                                                    "b\r",
                                                    "a\x01"
                                                    "b",
                                                    0}));

TEST_F(ConsoleTest, RedoFromStartStandsBelowAndTheEntryIsTypedAgainAtColumnOne) {
  // Enter on row 7 moves to row 8, the message stands on row 9 after a blank row, and the second
  // entry is typed on row 10.
  machine.type("a,b\rok\r");
  moveCursor(7, 16);
  EXPECT_EQ(readFieldText(), "ok");
  EXPECT_EQ(rowText(7, 16, 18), "a,b");
  EXPECT_EQ(rowText(9, 1, 15), "Redo from start");
  EXPECT_EQ(rowText(10, 1, 2), "ok");
  EXPECT_EQ(cursorRow(), 11);
  EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, NumbersParseOrAskAgain) {
  // An empty entry counts as zero and is not refused. Both E and D mark an exponent, so 1D2 is
  // 100, and -32768 is the lowest integer accepted.
  machine.type("\r");
  EXPECT_EQ(readFieldDouble(), 0.0);
  machine.type("  -2.5E1 \r");
  EXPECT_EQ(readFieldDouble(), -25.0);
  machine.type("12a\r1D2\r");
  EXPECT_EQ(readFieldDouble(), 100.0);
  machine.type("3\r");
  EXPECT_EQ(readFieldInteger(), 3);
  machine.type("-32768\r");
  EXPECT_EQ(readFieldInteger(), -32768);
}

TEST_F(ConsoleTest, IntegerTooLargeShowsOverflowThenRedo) {
  moveCursor(5, 1);
  // 40000 is above 32767, the largest 16-bit integer, so the entry is refused although it is a
  // valid number.
  machine.type("40000\r7\r");
  EXPECT_EQ(readFieldInteger(), 7);
  EXPECT_EQ(rowText(6, 1, 8), "Overflow");
  EXPECT_EQ(rowText(8, 1, 15), "Redo from start");
}

TEST_F(ConsoleTest, CtrlCInAFieldIsABreak) {
  machine.type("ab\x03");
  try {
    readFieldText();
    FAIL() << "no break";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.error, "*Break*");
  }
}

struct EditCase {
  // Becomes part of the test's name through the generator below, so it must be unique and use only
  // letters, digits or underscores.
  const char* name;
  std::vector<Key> keys;
  const char* value;
};

Key ch(char c) {
  return Key{static_cast<unsigned char>(c), 0};
}
// An extended key has character 0 and is told apart by its scan code.
Key ext(int scan) {
  return Key{0, static_cast<unsigned char>(scan)};
}

std::vector<Key> keysOf(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text)
    keys.push_back(ch(c));
  return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class LineEditorKeysTest : public ShopTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditorKeysTest, EditsTheText) {
  for (Key k : GetParam().keys)
    machine.press(k);
  // Enter is added here, so the key lists leave it out.
  machine.type("\r");
  moveCursor(4, 10);
  EXPECT_EQ(readFieldText(), GetParam().value);
}

// In the first case two steps left from the end of "abcd" stand on 'c', which X replaces. An
// insert lasts only until a movement key: after it, Z overwrites 'b' in "aZcd". The cut in "hello
// world" starts at 'w', and the blank it leaves behind goes because the value is unquoted.
INSTANTIATE_TEST_SUITE_P(
    Console,
    LineEditorKeysTest,
    ::testing::Values(
        EditCase{"Overwrite", keysOf("abcd") + std::vector{ext(75), ext(75)} + keysOf("X"), "abXd"},
        EditCase{"Insert", keysOf("abcd") + std::vector{ext(75), ext(75), ext(82)} + keysOf("XY"),
                 "abXYcd"},
        EditCase{"MovementEndsInsert",
                 keysOf("abcd") + std::vector{ext(82), ext(71), ext(77)} + keysOf("Z"), "aZcd"},
        EditCase{"BackspaceLeftOfCursor", keysOf("abc") + std::vector{ch(8)}, "ab"},
        EditCase{"BackspaceAtStartDeletesUnderCursor", keysOf("abc") + std::vector{ext(71), ch(8)},
                 "bc"},
        EditCase{"Delete", keysOf("abc") + std::vector{ext(71), ext(83)}, "bc"},
        EditCase{"RightAtEndAddsBlank", keysOf("ab") + std::vector{ext(77)} + keysOf("c"), "ab c"},
        EditCase{"CtrlEndDeletesToEnd", keysOf("hello world") + std::vector{ext(115), ext(117)},
                 "hello"},
        EditCase{"CtrlRightMovesAWord",
                 keysOf("one two") + std::vector{ext(71), ext(116)} + keysOf("T"), "one Two"},
        EditCase{"EscErases", keysOf("abc") + std::vector{ch(27)} + keysOf("z"), "z"},
        EditCase{"TabToMultipleOfEight", keysOf("ab\tc"), "ab      c"},
        EditCase{"UpDownAndFunctionKeysDoNothing",
                 keysOf("a") + std::vector{ext(72), ext(80), ext(61)} + keysOf("b"), "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, LineEditorBellsOnUpAndPast255Characters) {
  machine.pressExtended(72);
  machine.type(std::string(256, 'x') + "\r");
  moveCursor(1, 1);
  EXPECT_EQ(readFieldText(), std::string(255, 'x'));
  // One bell is for the extended key and one for the 256th character, which is dropped.
  EXPECT_EQ(machine.bellCount, 2);
}

TEST_F(ConsoleTest, ShiftedCtrlAndAltFunctionKeysAreIgnored) {
  for (int scan : {84, 93, 94, 103, 104, 113, 133, 140})
    machine.pressExtended(scan);
  machine.type("a\r");
  EXPECT_EQ(readFieldText(), "a");
  EXPECT_EQ(machine.bellCount, 0);
}

TEST_F(ConsoleTest, EntryInThePendingColumnOfRow24ScrollsBeforeTheFirstEcho) {
  moveCursor(24, 1);
  // Typing starts with the row still pending, so the first echo has to scroll before 'a' can be
  // shown.
  putText(std::string(80, 'p'), false);
  machine.type("ab\r");
  EXPECT_EQ(readFieldText(), "ab");
  // The echo's line end scrolled the full row up, Enter's line end once more.
  EXPECT_EQ(rowText(22), std::string(80, 'p'));
  EXPECT_EQ(rowText(23, 1, 3), "ab ");
  EXPECT_EQ(cursorRow(), 24);
  EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, EmptyEntryInThePendingColumnMovesOneRowDown) {
  moveCursor(5, 1);
  putText(std::string(80, 'p'), false);
  // With nothing echoed, Enter's line end takes the pending move, and the cursor goes to row 6 and
  // not to row 7.
  machine.type("\r");
  EXPECT_EQ(readFieldText(), "");
  EXPECT_EQ(cursorRow(), 6);
  EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, LongEntryRunsOntoTheFollowingRows) {
  moveCursor(24, 70);
  // Columns 70 to 80 take 11 characters, and the other 9 continue on the next row.
  machine.type(std::string(20, 'k') + "\r");
  EXPECT_EQ(readFieldText(), std::string(20, 'k'));
  // Typing scrolled the window once and Enter's line end once more.
  EXPECT_EQ(rowText(22, 70, 80), std::string(11, 'k'));
  EXPECT_EQ(rowText(23, 1, 9), std::string(9, 'k'));
  EXPECT_EQ(cursorRow(), 24);
}

// ---- printer and files ----

TEST_F(ConsoleTest, PrinterLinesEndWithCrLfAndFitEightyColumns) {
  PrinterOutput& out = printer();
  out.putText(std::string(75, 'a'), false);
  // 75 + 10 is more than 80, so a line end comes first and the digits stay together.
  out.putText("0123456789");  // does not fit: starts a new line
  out.padTo(5);
  out.putText("x");
  EXPECT_EQ(readFile("lpt1"), "");  // sent as a batch: at a key wait, or at the end of a job
  out.flush();
  // padTo(5) writes four blanks, which puts "x" in column 5.
  EXPECT_EQ(readFile("lpt1"), std::string(75, 'a') + "\r\n0123456789\r\n    x\r\n");
}

TEST_F(ConsoleTest, TextFilesHaveNoLineWidth) {
  TextFileOutput out("notes.dat");
  // The 100 characters stay on one line, where the printer would have broken it. The column is
  // then 101, so padTo(30) ends the line and writes 29 blanks.
  out.putText(std::string(100, 'b'), false);
  out.padTo(30);  // past it: a line end, then blanks
  out.putText("c");
  out.commit();
  EXPECT_EQ(readFile("notes.dat"), std::string(100, 'b') + "\r\n" + std::string(29, ' ') + "c\r\n");
}

}  // namespace
}  // namespace kv

// The calculator's entry field: typing, moving, inserting, the ending keys,
// the limit of ten thousand million and the error signal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "calculator/number_field.h"
#include "screen/console.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

constexpr int kRow = 10;
constexpr int kStart = 20;
constexpr int kFieldAttribute = 112;

// What the field gave back.
struct FieldResult {
  int keyCode = 0;
  std::string text;
  int column = kStart;
};

// The two tones of the error signal, flattened for comparison.
std::vector<int> tonesOf(const std::vector<Tone>& tones) {
  std::vector<int> flat;
  for (const Tone& tone : tones) {
    flat.push_back(tone.hertz);
    flat.push_back(tone.milliseconds);
  }
  return flat;
}

class NumberFieldTest : public ShopTest {
 protected:
  // Scripts keys: "~" and a letter is an extended key (R Right, L Left,
  // H Home, E End, I Ins, D Del, 7 F7, U Up); every other byte is that key.
  void script(std::string_view keys) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] != '~') {
        machine.type(keys.substr(k, 1));
        continue;
      }
      switch (keys[++k]) {
        case 'R':
          machine.pressExtended(77);
          break;
        case 'L':
          machine.pressExtended(75);
          break;
        case 'H':
          machine.pressExtended(71);
          break;
        case 'E':
          machine.pressExtended(79);
          break;
        case 'I':
          machine.pressExtended(82);
          break;
        case 'D':
          machine.pressExtended(83);
          break;
        case '7':
          machine.pressExtended(65);
          break;
        default:
          machine.pressExtended(72);
          break;
      }
    }
  }
  // Edits the field at (10, 20) with the keys scripted so far.
  FieldResult edit() {
    FieldResult result;
    editNumberField(kFieldAttribute, result.keyCode, result.text, kRow, result.column);
    return result;
  }
};

// The 13 positions of a field holding `text` from its start.
std::string field(const std::string& text) {
  return text + std::string(13 - text.size(), ' ');
}

TEST_F(NumberFieldTest, EditingKeys) {
  struct Case {
    const char* keys;
    std::string text;
    double value;
  };
  const Case cases[] = {
      {"1~R2\r", "1 2", 12},
      {"1.2.3\r", "1.2.3", 1.2},
      {"1a2\r", "12", 12},
      {"\b5\r", "5", 5},                             // Backspace at the first position
      {"~L7\r", "7", 7},                             // Left at the first position
      {"000000000001~R~R5\r", "0000000000015", 15},  // Right at the last position
      {"123\b4\r", "124", 124},
      {"0000000000012\b\b3\r", "000000000003", 3},  // Backspace at the last position
      {"1234~H~D\r", "234", 234},
      {"12~H~E5\r", "125", 125},  // End: after the last character
      {"1~R3~H~E5\r", "1 35", 135},
      {"0000000000012~H~E3\r", "0000000000013", 13},  // End in a full field
      {"~E7\r", "7", 7},                              // End in an empty field
      {"123~H~I9\r", "9123", 9123},
      {"1.00000000034~H~I5\r", "51.0000000004", 51.0000000004},  // the last but one is lost
      {"0000000000012~I3\r", "0000000000013", 13},               // inserting at the last position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    resetProgram();
    setCellAt(kRow, kStart - 1, 'x');
    setCellAt(kRow, kStart + 13, 'x');
    script(c.keys);
    FieldResult result = edit();
    EXPECT_EQ(result.keyCode, kEnterKeyCode);
    EXPECT_EQ(result.text, field(c.text));
    EXPECT_EQ(screenTextAt(kRow, kStart, 13), field(c.text));
    EXPECT_DOUBLE_EQ(numberFieldValue(result.text), c.value);
    EXPECT_EQ(screenCharAt(kRow, kStart - 1), 'x');
    EXPECT_EQ(screenCharAt(kRow, kStart + 13), 'x');
    EXPECT_TRUE(machine.tonesPlayed.empty());
  }
}

TEST_F(NumberFieldTest, EndingKeys) {
  struct Case {
    const char* keys;
    int keyCode;
  };
  const Case cases[] = {
      {"4+", kPlusKeyCode},      {"4-", kMinusKeyCode},    {"4*", kTimesKeyCode},
      {"4/", kDivideKeyCode},    {"4=", kEqualsKeyCode},   {"4\r", kEnterKeyCode},
      {"4\x1b", kEscapeKeyCode}, {"4~7", kPrinterKeyCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    script(c.keys);
    FieldResult result = edit();
    EXPECT_EQ(result.keyCode, c.keyCode);
    EXPECT_EQ(result.text, field("4"));
  }
}

TEST_F(NumberFieldTest, FieldStartsBlankInItsAttribute) {
  for (int column = kStart - 1; column <= kStart + 13; ++column)
    setCellAt(kRow, column, 0x0778);
  script("\r");
  FieldResult result = edit();
  EXPECT_EQ(result.text, field(""));
  EXPECT_EQ(numberFieldValue(result.text), 0);
  for (int column = kStart; column < kStart + 13; ++column) {
    EXPECT_EQ(screenCharAt(kRow, column), ' ');
    EXPECT_EQ(attributeAt(kRow, column), kFieldAttribute);
  }
  EXPECT_EQ(cellAt(kRow, kStart - 1), 0x0778);
  EXPECT_EQ(cellAt(kRow, kStart + 13), 0x0778);
}

TEST_F(NumberFieldTest, CursorIsAnUnderlineOrInInsertModeABlock) {
  script("1\r");
  edit();
  EXPECT_EQ(machine.presentedCursor.row, kRow);
  EXPECT_EQ(machine.presentedCursor.column, kStart + 1);
  EXPECT_TRUE(machine.presentedCursor.visible);
  EXPECT_EQ(machine.presentedCursor.firstScanLine, 7);
  EXPECT_EQ(machine.presentedCursor.lastScanLine, 7);
  script("1~I\r");
  edit();
  EXPECT_EQ(machine.presentedCursor.firstScanLine, 0);
  EXPECT_EQ(machine.presentedCursor.lastScanLine, 7);
}

TEST_F(NumberFieldTest, TenThousandMillionIsAccepted) {
  script("10000000000\r");
  FieldResult result = edit();
  EXPECT_EQ(result.keyCode, kEnterKeyCode);
  EXPECT_EQ(numberFieldValue(result.text), 1e10);
  EXPECT_TRUE(machine.tonesPlayed.empty());
}

TEST_F(NumberFieldTest, LargerValueIsRefusedWhateverTheKey) {
  for (const char* ending : {"\r", "\x1b", "~7", "+", "="}) {
    SCOPED_TRACE(ending);
    machine.tonesPlayed.clear();
    script(std::string("10000000001") + ending + "\b\r");
    FieldResult result = edit();
    EXPECT_EQ(result.keyCode, kEnterKeyCode);
    EXPECT_EQ(result.text, field("1000000000"));
    EXPECT_EQ(tonesOf(machine.tonesPlayed), (std::vector<int>{311, 109, 0, 16, 247, 109, 0, 16}));
    EXPECT_TRUE(machine.scriptEmpty());
  }
}

}  // namespace
}  // namespace kv

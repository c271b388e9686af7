// The window frame: cleared rectangle, double border, title rule and shadow.
#include <gtest/gtest.h>

#include "screen/console.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

constexpr int kDeskCharacter = 176;
constexpr int kDeskAttribute = 0x17;  // white on blue

class WindowTest : public ShopTest {
 protected:
  // Covers the whole screen with the desk pattern.
  static void paintDesk() {
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        setCellAt(row, column, static_cast<std::uint16_t>(kDeskCharacter | kDeskAttribute << 8));
  }
};

struct Cell {
  int character;
  int attribute;
};

// What the main menu window shows at (row, column): rows 3-16 and columns
// 14-47 are the window, row 17 columns 15-48, column 48 rows 4-16 and column
// 49 rows 4-17 the shadow, row 5 the rule, the title from row 4 column 15.
Cell mainMenuWindowCell(int row, int column, const std::string& title) {
  constexpr int kWindow = 0x70;  // black on white: border colour 0, background 15
  bool inWindow = row >= 3 && row <= 16 && column >= 14 && column <= 47;
  if (inWindow) {
    bool leftEdge = column == 14, rightEdge = column == 47;
    if (row == 3)
      return {leftEdge ? 201 : rightEdge ? 187 : 205, kWindow};
    if (row == 16)
      return {leftEdge ? 200 : rightEdge ? 188 : 205, kWindow};
    if (leftEdge || rightEdge)
      return {186, kWindow};
    if (row == 5)
      return {205, kWindow};
    int titleIndex = column - 15;
    if (row == 4 && titleIndex < static_cast<int>(title.size()))
      return {static_cast<unsigned char>(title[titleIndex]), kWindow};
    return {' ', kWindow};
  }
  if (row == 17 && column >= 15 && column <= 48)
    return {223, 0};
  if (column == 48 && row >= 4 && row <= 16)
    return {219, 0};
  if (column == 49 && row >= 4 && row <= 17)
    return {219, 0};
  return {kDeskCharacter, kDeskAttribute};
}

TEST_F(WindowTest, MainMenuWindowCellForCell) {
  const std::string title = "  Kassavander Main System Menu";
  paintDesk();
  drawWindow(title, 3, 14, 34, 13, 0, 15);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      Cell expected = mainMenuWindowCell(row, column, title);
      SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
      ASSERT_EQ(screenCharAt(row, column), expected.character);
      ASSERT_EQ(attributeAt(row, column), expected.attribute);
    }
  EXPECT_EQ(cursorRow(), 5);
  EXPECT_EQ(cursorColumn(), 1);
  EXPECT_EQ(currentForeground(), 0);
  EXPECT_EQ(currentBackground(), 15);
}

TEST_F(WindowTest, HeightTwoHasOnlyTheTitleRowAndItsBottomBorderIsTheRule) {
  paintDesk();
  drawWindow("  banner", 19, 39, 36, 2, 14, 3);
  const int border = makeAttribute(14, 3), inside = makeAttribute(0, 3);
  EXPECT_EQ(rowText(19, 39, 74), "\xC9" + std::string(34, '\xCD') + "\xBB");
  EXPECT_EQ(rowText(20, 39, 74), "\xBA  banner" + std::string(26, ' ') + "\xBA");
  EXPECT_EQ(rowText(21, 39, 74), "\xC8" + std::string(34, '\xCD') + "\xBC");
  for (int column = 39; column <= 74; ++column) {
    EXPECT_EQ(attributeAt(21, column), border);
    EXPECT_EQ(attributeAt(19, column), border);
  }
  // The inner row is written in the border colour; the title over it in 0 on background.
  EXPECT_EQ(attributeAt(20, 39), border);
  EXPECT_EQ(attributeAt(20, 40), inside);
  EXPECT_EQ(attributeAt(20, 47), inside);
  EXPECT_EQ(attributeAt(20, 48), border);
  EXPECT_EQ(attributeAt(20, 73), border);
  // Shadow: row 22 columns 40-75, column 75 on rows 20-21, column 76 on rows 20-22.
  EXPECT_EQ(rowText(22, 40, 75), std::string(36, '\xDF'));
  EXPECT_EQ(rowText(22, 76, 76), "\xDB");
  EXPECT_EQ(rowText(20, 75, 76), "\xDB\xDB");
  EXPECT_EQ(rowText(21, 75, 76), "\xDB\xDB");
  EXPECT_EQ(attributeAt(22, 40), 0);
  EXPECT_EQ(attributeAt(21, 76), 0);
  EXPECT_EQ(screenCharAt(19, 75), kDeskCharacter);
  EXPECT_EQ(screenCharAt(22, 39), kDeskCharacter);
  EXPECT_EQ(screenCharAt(23, 40), kDeskCharacter);
  EXPECT_EQ(cursorRow(), 21);
  EXPECT_EQ(cursorColumn(), 1);
}

}  // namespace
}  // namespace kv

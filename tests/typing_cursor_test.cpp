// The cursor at the typing position of every typed field, whatever an
// earlier screen did with it, and the screens that hide it keeping it hidden.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "accessories/calendar.h"
#include "widgets/text_viewer.h"
#include "widgets/viewer_primitives.h"
#include "app/program.h"
#include "calculator/calculator.h"
#include "calculator/number_field.h"
#include "screen/console.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

class TypingCursorTest : public ShopTest {
 protected:
  // Runs `step` until the key script runs out; the cursor as it was shown then.
  CursorState cursorWhileWaiting(const std::function<void()>& step) {
    try {
      step();
    } catch (const ScriptExhausted&) {
      return machine.presentedCursor;
    }
    ADD_FAILURE() << "the step did not wait for a key";
    return {};
  }
};

struct Hider {
  const char* name;
  std::function<void(HeadlessPlatform&)> run;
};

struct TypedField {
  const char* name;
  std::function<void()> read;
  int row;
  int column;  // where the cursor stands after one typed character
};

TEST_F(TypingCursorTest, EveryTypedFieldShowsTheCursorAfterEveryHidingScreen) {
  writeFile("list.dat", "C100 Ann Lee\r\nC200 Lou Case\r\n");
  const Hider hiders[] = {
      {"nothing", [](HeadlessPlatform&) {}},
      {"hideCursor", [](HeadlessPlatform&) { hideCursor(); }},
      {"the viewer",
       [](HeadlessPlatform& m) {
         m.type("\x1b");
         moveCursor(2, 7);
         viewTextFile("list.dat", 65, 19, 0x1E);
       }},
      {"the calendar",
       [](HeadlessPlatform&) {
         showCalendar(3, 15, 1993, 6, 52, 4, 3, 1);
         showCalendar(3, 15, 1993, 6, 52, 4, 3, 0);
       }},
      {"the calculator",
       [](HeadlessPlatform& m) {
         m.type("12+\r\x1b");
         calculator(2, 52, 15, 4);
       }},
  };
  const TypedField fields[] = {
      {"a text",
       [] {
         moveCursor(4, 13);
         readFieldText();
       },
       4, 14},
      {"a double",
       [] {
         moveCursor(17, 51);
         readFieldDouble();
       },
       17, 52},
      {"an integer",
       [] {
         moveCursor(9, 7);
         readFieldInteger();
       },
       9, 8},
      {"the calculator's entry",
       [] {
         int key = 0, column = 60;
         std::string text;
         editNumberField(0x4F, key, text, 5, column);
       },
       5, 61},
      {"the viewer's search box",
       [] {
         std::string text(37, ' ');
         int length = 0, exitCode = 0;
         editField(text, length, exitCode, false, false, 112, 112, 6, 32);
       },
       6, 33},
  };
  for (const Hider& hider : hiders) {
    for (const TypedField& field : fields) {
      SCOPED_TRACE(std::string(field.name) + " after " + hider.name);
      resetProgram();
      hider.run(machine);
      ASSERT_TRUE(machine.scriptEmpty());
      machine.type("1");
      CursorState shown = cursorWhileWaiting(field.read);
      EXPECT_TRUE(shown.visible);
      EXPECT_EQ(shown.row, field.row);
      EXPECT_EQ(shown.column, field.column);
    }
  }
}

// A typed value read after a screen that hid the cursor leaves it hidden
// again, so the next screen that waits for one key does not show it.
TEST_F(TypingCursorTest, TheHiddenStateOfTheEarlierScreenComesBackAfterTheEntry) {
  for (bool hidden : {false, true}) {
    resetProgram();
    if (hidden)
      hideCursor();
    machine.type("C100\r");
    moveCursor(4, 13);
    EXPECT_EQ(readFieldText(), "C100");
    EXPECT_EQ(cursorVisible(), !hidden);
    EXPECT_EQ(cursorWhileWaiting([] { waitKey(); }).visible, !hidden);
  }
}

}  // namespace
}  // namespace kv

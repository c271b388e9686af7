// The title screen and the main menu with its dispatch of the screens.
#pragma once

#include <string_view>

#include "screen/screen.h"

namespace kv {

// The maker's banner: the title of the title-screen window and of the
// small window under the menu; exactly 33 characters.
inline constexpr std::string_view kVendorBanner = "    Kassavander Software Works   ";
static_assert(kVendorBanner.size() == 33);

// The main menu's full-screen copy, taken before a screen runs; the menu
// restores it, and the report selection is given it to restore.
extern ScreenBuffer menuScreenBuffer;

// The title screen, until a key is pressed.
void showTitleScreen();
// The main menu loop; returns when the user leaves with Esc or "E".
void runMainMenu();
// Leaving the program: the clock off, rows 1-24 cleared.
void leaveProgram();
// Empties the menu's screen copy, for a fresh program.
void resetMainMenu();

}  // namespace kv

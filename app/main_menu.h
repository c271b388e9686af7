// The title screen and the main menu with its dispatch of the screens.
#pragma once

#include <string_view>

namespace kv {

// The maker's banner: the title of the title-screen window and of the
// small window under the menu; exactly 33 characters.
inline constexpr std::string_view kVendorBanner = "    Kassavander Software Works   ";
static_assert(kVendorBanner.size() == 33);

// The title screen, until a key is pressed.
void showTitleScreen();
// The main menu loop; returns when the user leaves with Esc or "E".
void runMainMenu();
// Leaving the program: the clock off, rows 1-24 cleared.
void leaveProgram();

}  // namespace kv

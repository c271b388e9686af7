// What the terminal backend's files share: the screen's size in cells and
// two questions about the terminal.
#pragma once

#include "platform/platform.h"

namespace kv {

constexpr int kScreenWidth = kScreenColumns;
constexpr int kScreenHeight = kScreenRows;

// Whether a terminal description's string capability is present.
bool capabilityPresent(const char* value);
// Whether the program runs on a Linux virtual console.
bool isVirtualConsole();
// Writes the terminal's normal attributes (its sgr0) straight to the
// terminal; safe in a signal handler, before curses ends there.
void writeNormalAttributes();

}  // namespace kv

// The desktop calculator: an adding machine in a small window over the
// menu, with a printed tape on F7.
#pragma once

namespace kv {

// The largest result shown as a number: 9.99E10 as a single-precision value.
inline constexpr double kLargestResult = 99899998208.0;

// The menu's calculator: Num Lock on, the window at (2, 52) in bright
// white on red, Num Lock off.
void runCalculator();

// Runs the calculator with its window's top-left corner at (top, left)
// until the user closes it; the window's rectangle and the cursor are put back.
void calculator(int top, int left, int foreground, int background);

}  // namespace kv

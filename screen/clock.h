// The clock on row 2: the time of day in 11 cells, advanced by the PC timer's tick steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

// Starts the clock at (row, column), or moves it there.
void clockOn(int row, int column, int attribute);
// Stops the clock; the last time shown stays.
void clockOff();
bool clockRunning();
// One timer tick of the clock.
void clockTickStep();
// Runs the tick step for every PC tick that passed up to `nowTicks`.
void clockCatchUp(std::int64_t nowTicks);
// The tick at which the clock's tick step next writes its cells (after the
// last catch-up); nothing while the clock is off.
std::optional<std::int64_t> clockChangeDueTick();
// The 11-character clock text for a time of day ("01:05:09 pm").
std::string clockText(int hours, int minutes, int seconds);

// Stops the clock and forgets its state, for a fresh program.
void resetClock();

}  // namespace kv

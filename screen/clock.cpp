#include "screen/clock.h"

#include "screen/screen.h"
#include "platform/platform.h"

namespace kv {

namespace {

// PC ticks of one second between two tick steps that advance the time.
constexpr int kTicksPerSecond = 18;
// Start values of the two second corrections.
constexpr int kFiveSecondCorrection = 5;
constexpr int kLongCorrection = 375;
// Beyond this many ticks since the last catch-up (about a minute, e.g. after
// a command prompt had the terminal), the time is read again instead.
constexpr std::int64_t kMaxCatchUpTicks = 1092;
// Length of the clock's display text.
constexpr int kClockTextLength = 11;

struct ClockState {
  bool installed = false;
  int row = 1;
  int column = 1;
  int attribute = 7;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int countdown = 1;
  int fiveSecondCounter = kFiveSecondCorrection;
  int longCounter = kLongCorrection;
  bool ticksKnown = false;
  std::int64_t lastTicks = 0;
};

ClockState clockState;

// Reads the system time into the clock's own time.
void readClockTime() {
  DateTime now = platform().now();
  clockState.hours = now.hour;
  clockState.minutes = now.minute;
  clockState.seconds = now.second;
}

// One step of a correction counter: true when this tick is the extra one.
bool correctionTakesTick(ClockState& clock, int& counter, int startValue) {
  --counter;
  if (counter == 0) {
    clock.countdown = 1;
    return true;
  }
  if (counter < 0)
    counter = startValue;
  return false;
}

// One tick of the countdown and its two second corrections: true when the
// tick advances the time by a second (the countdown then starts again).
bool countTick(ClockState& clock) {
  if (--clock.countdown != 0)
    return false;
  if (correctionTakesTick(clock, clock.fiveSecondCounter, kFiveSecondCorrection))
    return false;
  if (correctionTakesTick(clock, clock.longCounter, kLongCorrection))
    return false;
  clock.countdown = kTicksPerSecond;
  return true;
}

// Advances the clock's time by one second (hours wrap after 23).
void advanceOneSecond() {
  if (++clockState.seconds < 60)
    return;
  clockState.seconds = 0;
  if (++clockState.minutes < 60)
    return;
  clockState.minutes = 0;
  clockState.hours = (clockState.hours + 1) % 24;
}

// Writes the clock text into its 11 cells with the clock's attribute.
void showClock() {
  std::string text = clockText(clockState.hours, clockState.minutes, clockState.seconds);
  for (int i = 0; i < kClockTextLength; ++i)
    putCharacterAt(clockState.row, clockState.column + i, static_cast<unsigned char>(text[i]),
                   clockState.attribute);
}

// Reads the time again and shows it at once: countdown 1 and one tick step;
// when a second correction takes that tick, the next step follows at once.
void restartClockTime() {
  readClockTime();
  clockState.countdown = 1;
  do
    clockTickStep();
  while (clockState.countdown == 1);
}

// Two decimal digits.
std::string twoDigits(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

void clockOn(int row, int column, int attribute) {
  clockState.row = row;
  clockState.column = column;
  clockState.attribute = attribute;
  restartClockTime();
  clockState.installed = true;
  clockState.ticksKnown = true;
  clockState.lastTicks = platform().ticks();
}

void clockOff() {
  clockState.installed = false;
}

bool clockRunning() {
  return clockState.installed;
}

void clockTickStep() {
  if (!countTick(clockState))
    return;
  advanceOneSecond();
  showClock();
}

void clockCatchUp(std::int64_t nowTicks) {
  std::int64_t passed = nowTicks - clockState.lastTicks;
  bool known = clockState.ticksKnown;
  clockState.ticksKnown = true;
  clockState.lastTicks = nowTicks;
  if (!known || !clockState.installed || passed <= 0)
    return;
  if (passed > kMaxCatchUpTicks) {
    restartClockTime();
    return;
  }
  for (std::int64_t i = 0; i < passed; ++i)
    clockTickStep();
}

std::optional<std::int64_t> clockChangeDueTick() {
  if (!clockState.installed || !clockState.ticksKnown)
    return std::nullopt;
  // The ticks counted on a copy, the extra ones of the corrections included.
  ClockState next = clockState;
  std::int64_t ticks = 1;
  while (!countTick(next))
    ++ticks;
  return clockState.lastTicks + ticks;
}

std::string clockText(int hours, int minutes, int seconds) {
  int hour12 = hours % 12 == 0 ? 12 : hours % 12;
  return twoDigits(hour12) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds) + " " +
         (hours < 12 ? "a" : "p") + "m";
}

void resetClock() {
  clockState = ClockState{};
}

}  // namespace kv

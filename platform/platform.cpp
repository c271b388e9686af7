#include "platform/platform.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace kv {

namespace {
Platform* currentPlatform = nullptr;
}

int Platform::millisecondsUntilTick(std::int64_t tick) {
  constexpr std::int64_t kTickMilliseconds = 55;
  constexpr std::int64_t kMost = 3'600'000;
  std::int64_t left = (tick - ticks()) * kTickMilliseconds;
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, kMost));
}

std::int64_t pcTicksOf(const timespec& monotonic) {
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  std::int64_t tenTimesTicks = static_cast<std::int64_t>(monotonic.tv_sec) * 182;
  std::int64_t rest = (tenTimesTicks % 10) * kNanosecondsPerSecond + monotonic.tv_nsec * 182;
  return tenTimesTicks / 10 + rest / (10 * kNanosecondsPerSecond);
}

std::int64_t pcTickStartNanoseconds(std::int64_t tick) {
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  // tick / 18.2 seconds, rounded up: 182 ticks make 10 whole seconds, taken
  // apart first so that no product overflows (a clock far from its zero, as
  // a machine up for years or a faked clock has it).
  std::int64_t tens = tick / 182;
  std::int64_t rest = tick % 182;
  return tens * 10 * kNanosecondsPerSecond + (rest * 10 * kNanosecondsPerSecond + 181) / 182;
}

DateTime localDateTime() {
  std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

Platform& platform() {
  if (currentPlatform == nullptr)
    throw std::logic_error("no platform set");
  return *currentPlatform;
}

void setPlatform(Platform* p) {
  currentPlatform = p;
}

}  // namespace kv

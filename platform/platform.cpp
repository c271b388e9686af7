#include "platform/platform.h"

#include <algorithm>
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

Platform& platform() {
  if (currentPlatform == nullptr)
    throw std::logic_error("no platform set");
  return *currentPlatform;
}

void setPlatform(Platform* p) {
  currentPlatform = p;
}

}  // namespace kv

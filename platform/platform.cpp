#include "platform/platform.h"

#include <stdexcept>

namespace kv {

namespace {
Platform* currentPlatform = nullptr;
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

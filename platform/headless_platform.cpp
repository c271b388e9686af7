#include "platform/headless_platform.h"

namespace kv {

void HeadlessPlatform::type(std::string_view text) {
  for (char c : text)
    script_.push_back({Key{static_cast<unsigned char>(c), 0}, 0});
}

void HeadlessPlatform::pressExtended(int scanCode) {
  script_.push_back({Key{0, static_cast<unsigned char>(scanCode)}, 0});
}

void HeadlessPlatform::press(Key key) {
  script_.push_back({key, 0});
}

void HeadlessPlatform::passTicks(int count) {
  if (count > 0)
    script_.push_back({Key{}, count});
}

void HeadlessPlatform::present(const ScreenCells& cells, const CursorState& cursor) {
  presented = cells;
  presentedCursor = cursor;
  ++presentCount;
}

std::optional<Key> HeadlessPlatform::readKey(int timeoutMs) {
  if (!script_.empty()) {
    Step& front = script_.front();
    if (front.ticks > 0) {
      ++tickCount;
      if (--front.ticks == 0)
        script_.pop_front();
      return std::nullopt;
    }
    Key key = front.key;
    script_.pop_front();
    idlePolls_ = 0;
    return key;
  }
  if (timeoutMs > 0 || ++idlePolls_ > idlePollLimit) {
    idlePolls_ = 0;
    throw ScriptExhausted();
  }
  return std::nullopt;
}

bool HeadlessPlatform::printerReady(int number) {
  if (printerReadyOverride)
    return *printerReadyOverride;
  return ShopDevices::printerReady(number);
}

void HeadlessPlatform::playTones(const std::vector<Tone>& tones) {
  tonesPlayed.insert(tonesPlayed.end(), tones.begin(), tones.end());
}

}  // namespace kv

// Waits of the tests that drive a real program (tmux, a pseudo-terminal):
// bounded by the clock, so a busy machine makes them slower, never shorter.
#pragma once

#include <chrono>
#include <thread>

namespace kv::testing {

// Asks `condition` every `interval` until it holds or `limit` has passed
// (it is asked once more at the end); whether it held.
template <typename Condition>
bool waitUntil(Condition condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20),
               std::chrono::milliseconds interval = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition())
      return true;
    std::this_thread::sleep_for(interval);
  }
  return condition();
}

}  // namespace kv::testing

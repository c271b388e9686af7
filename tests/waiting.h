// Waits of the tests that drive a real program (tmux, a pseudo-terminal):
// bounded by the clock, so a busy machine makes them slower, never shorter.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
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

// Whether the program at `path` is there to run. A test that drives it
// asserts this first, so that a program not built fails the test at once,
// with the reason, instead of after every wait of the test has run out.
inline ::testing::AssertionResult programToRun(const std::string& path) {
  if (::access(path.c_str(), X_OK) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " cannot be run (" << std::strerror(errno)
                                       << "): build it first (cmake --build build)";
}

}  // namespace kv::testing

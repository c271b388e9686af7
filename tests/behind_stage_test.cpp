// The printer's stage behind the program: pieces of work done one at a time
// on the stage's one thread, their results and what they threw handed back
// in turn.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "printing/behind_stage.h"

namespace kv {
namespace {

TEST(BehindStageTest, EachPieceRunsOnTheOneThreadAndGivesItsResult) {
  BehindStage<int> stage;
  EXPECT_FALSE(stage.valid());
  std::thread::id first;
  for (int k = 1; k <= 3; ++k) {
    stage.run([&, k] {
      if (k == 1)
        first = std::this_thread::get_id();
      EXPECT_EQ(std::this_thread::get_id(), first) << "a new thread for piece " << k;
      return k * 10;
    });
    EXPECT_TRUE(stage.valid());
    EXPECT_EQ(stage.get(), k * 10);
    EXPECT_FALSE(stage.valid());
  }
  EXPECT_NE(first, std::this_thread::get_id());
}

TEST(BehindStageTest, WhatAPieceThrowsIsThrownByGetAndTheStageGoesOn) {
  BehindStage<bool> stage;
  stage.run([]() -> bool { throw std::runtime_error("Broken pipe"); });
  EXPECT_THROW(
      {
        try {
          stage.get();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Broken pipe");
          throw;
        }
      },
      std::runtime_error);
  stage.run([] { return true; });
  EXPECT_TRUE(stage.get());
  stage.run([]() -> bool { throw std::runtime_error("forgotten"); });
  stage.forget();  // waited for, its error dropped
  EXPECT_FALSE(stage.valid());
}

}  // namespace
}  // namespace kv

// A stage of the printer's work done behind the program: one piece of work
// at a time on a thread of its own, which is kept for the next piece (a
// printout of many batches starts no thread per batch). Used as a future:
// run() hands a piece on, get() waits for its result (or rethrows what it
// threw), valid() tells whether one was handed on and not yet taken.
#pragma once

#include <exception>
#include <functional>
#include <semaphore>
#include <thread>
#include <utility>

namespace kv {

template <typename Result>
class BehindStage {
 public:
  BehindStage() = default;
  ~BehindStage() {
    if (!thread_.joinable())
      return;
    wait();
    stop_ = true;
    start_.release();
    thread_.join();
  }
  BehindStage(const BehindStage&) = delete;
  BehindStage& operator=(const BehindStage&) = delete;

  // Hands `work` on (none may be pending).
  void run(std::function<Result()> work) {
    work_ = std::move(work);
    error_ = nullptr;
    pending_ = true;
    finished_ = false;
    if (!thread_.joinable())
      thread_ = std::thread([this] { serve(); });
    start_.release();
  }
  bool valid() const { return pending_; }
  // Waits for the piece handed on to be done.
  void wait() {
    if (pending_ && !finished_) {
      done_.acquire();
      finished_ = true;
    }
  }
  // Its result, once done; what it threw is thrown here.
  Result get() {
    wait();
    pending_ = false;
    if (error_)
      std::rethrow_exception(std::exchange(error_, nullptr));
    return std::move(result_);
  }
  // Waits for the piece handed on, if any, and forgets it.
  void forget() {
    wait();
    pending_ = false;
    error_ = nullptr;
  }

 private:
  void serve() {
    for (;;) {
      start_.acquire();
      if (stop_)
        return;
      try {
        result_ = work_();
      } catch (...) {
        error_ = std::current_exception();
      }
      done_.release();
    }
  }
  std::function<Result()> work_;
  Result result_{};
  std::exception_ptr error_;
  bool pending_ = false;   // handed on and not yet taken
  bool finished_ = false;  // its done_ was taken by wait()
  bool stop_ = false;
  std::binary_semaphore start_{0};
  std::binary_semaphore done_{0};
  std::thread thread_;
};

}  // namespace kv

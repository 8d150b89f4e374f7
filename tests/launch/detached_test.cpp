#include "launch/detached.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Far above what any of these tasks takes; only a fault reaches it.
constexpr auto generous_wait = 60s;

}  // namespace

TEST(RunDetached, ResultAndException) {
  auto answer = talvorin::run_detached([] { return 42; });
  ASSERT_EQ(answer.wait_for(generous_wait), std::future_status::ready);
  EXPECT_EQ(answer.get(), 42);

  auto failure = talvorin::run_detached([]() -> int { throw std::runtime_error("no answer"); });
  ASSERT_EQ(failure.wait_for(generous_wait), std::future_status::ready);
  EXPECT_THROW(failure.get(), std::runtime_error);
}

// The caller gives up on a task that does not answer and lets go of its
// future; the task finishes later and hands its result to nobody, without
// touching anything the caller had.
TEST(RunDetached, TheCallerMayGiveUpWhileTheTaskRuns) {
  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  {
    auto answer = talvorin::run_detached([gate = release->get_future().share(), finished] {
      gate.wait();
      finished->store(true);
      return 7;
    });
    EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);
  }
  release->set_value();
  const auto give_up = std::chrono::steady_clock::now() + generous_wait;
  while (!finished->load() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(finished->load());
}

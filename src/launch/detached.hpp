#pragma once

#include <exception>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace talvorin {

// Runs `task` on a thread of its own and returns a future for its result (or
// its exception), to be waited for with a deadline. The thread is detached:
// it shares nothing with the caller but the future's reference-counted state,
// so the caller may give up on it and return while it still runs, and a task
// that never returns holds nothing up but itself.
template <typename Task>
std::future<std::invoke_result_t<Task&>> run_detached(Task task) {
  std::promise<std::invoke_result_t<Task&>> promise;
  auto result = promise.get_future();
  std::thread([task = std::move(task), promise = std::move(promise)]() mutable {
    try {
      promise.set_value(task());
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  }).detach();
  return result;
}

}  // namespace talvorin

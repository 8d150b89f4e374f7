#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "membench/worker_groups.hpp"

namespace talvorin {

// Starts one worker thread that enters its processor group, then runs
// body(lo, hi) once. Tests pass their own starter to parallel_for to make a
// chosen start fail.
struct StartThread {
  template <class Body>
  std::thread operator()(const Body& body, std::uint64_t lo, std::uint64_t hi,
                         WorkerSlot slot) const {
    return std::thread([&body, lo, hi, slot] {
      enter_worker_group(slot);
      body(lo, hi);
    });
  }
};

// Runs body over [0, n): with one thread on the calling thread as one range,
// otherwise one fresh worker per non-empty chunk of ceil(n / threads) indices,
// all joined before returning. The body is shared by reference, never copied.
template <class Body, class StartWorker = StartThread>
void parallel_for(std::uint64_t n, std::int32_t threads, const Body& body,
                  StartWorker start_worker = {}) {
  // Below one thread is treated as one: zero would divide by zero below.
  if (threads <= 1) {
    body(std::uint64_t{0}, n);
    return;
  }
  const auto worker_count = static_cast<std::uint64_t>(threads);
  const std::uint64_t chunk = (n + worker_count - 1) / worker_count;
  // Reserved up front so appending never reallocates and never throws; a
  // thread object that is destroyed unjoined would terminate the process.
  std::vector<std::thread> workers;
  workers.reserve(worker_count);
  const auto join_in_start_order = [&workers] {
    for (std::thread& worker : workers) worker.join();
  };
  try {
    for (std::uint64_t lo = 0; lo < n; lo += chunk) {
      const WorkerSlot slot{static_cast<std::int32_t>(workers.size()), threads};
      workers.push_back(start_worker(body, lo, std::min(lo + chunk, n), slot));
    }
  } catch (...) {
    // The workers already running still use the body and its arrays: they
    // must finish before the error may reach the owner of those arrays.
    join_in_start_order();
    throw;
  }
  join_in_start_order();
}

}  // namespace talvorin

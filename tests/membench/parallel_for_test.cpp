#include "membench/parallel_for.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

using Range = std::pair<std::uint64_t, std::uint64_t>;

struct Call {
  Range range;
  std::thread::id thread;
};

// Records every call of the body with the thread that made it.
struct RecordingBody {
  std::mutex* guard;
  std::vector<Call>* calls;
  void operator()(std::uint64_t lo, std::uint64_t hi) const {
    const std::lock_guard<std::mutex> lock(*guard);
    calls->push_back(Call{{lo, hi}, std::this_thread::get_id()});
  }
};

// Starts real threads and notes the range and the worker slot of each
// start, in start order.
struct CountingStarter {
  std::vector<Range>* started;
  std::vector<std::pair<std::int32_t, std::int32_t>>* slots;
  template <class Body>
  std::thread operator()(const Body& body, std::uint64_t lo, std::uint64_t hi,
                         WorkerSlot slot) const {
    started->push_back({lo, hi});
    slots->push_back({slot.index, slot.count});
    return StartThread{}(body, lo, hi, slot);
  }
};

struct Recorded {
  std::vector<Call> calls;
  std::vector<Range> started;
  std::vector<std::pair<std::int32_t, std::int32_t>> slots;
};

Recorded run_recorded(std::uint64_t n, std::int32_t threads) {
  std::mutex guard;
  Recorded recorded;
  parallel_for(n, threads, RecordingBody{&guard, &recorded.calls},
               CountingStarter{&recorded.started, &recorded.slots});
  return recorded;
}

std::vector<Range> sorted_ranges(const std::vector<Call>& calls) {
  std::vector<Range> ranges;
  for (const Call& call : calls) ranges.push_back(call.range);
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

}  // namespace

TEST(ParallelFor, OneThreadRunsTheWholeRangeOnTheCallingThread) {
  for (std::uint64_t n : {0u, 1u, 10u, 12'500'000u}) {
    const Recorded recorded = run_recorded(n, 1);
    ASSERT_EQ(recorded.calls.size(), 1u) << "n " << n;
    EXPECT_EQ(recorded.calls[0].range, Range(0, n));
    EXPECT_EQ(recorded.calls[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(recorded.started.empty());
  }
}

TEST(ParallelFor, ThreadCountsBelowOneAlsoRunOnTheCallingThread) {
  for (std::int32_t threads : {0, -1, -2147483647 - 1}) {
    const Recorded recorded = run_recorded(7, threads);
    ASSERT_EQ(recorded.calls.size(), 1u) << "threads " << threads;
    EXPECT_EQ(recorded.calls[0].range, Range(0, 7));
    EXPECT_EQ(recorded.calls[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(recorded.started.empty());
  }
}

TEST(ParallelFor, SplitsIntoContiguousChunksOneWorkerEach) {
  struct Case {
    std::uint64_t n;
    std::int32_t threads;
    std::vector<Range> ranges;
  };
  const Case cases[] = {
      {10, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
      {10, 6, {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}}},
      {10, 8, {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}}},
      {3, 8, {{0, 1}, {1, 2}, {2, 3}}},
      {1, 4, {{0, 1}}},
      {7, 2, {{0, 4}, {4, 7}}},
      {12, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 12}}},
      {12'500'000, 2, {{0, 6'250'000}, {6'250'000, 12'500'000}}},
      {0, 4, {}},
      {12'500'000,
       12,
       {{0, 1'041'667},
        {1'041'667, 2'083'334},
        {2'083'334, 3'125'001},
        {3'125'001, 4'166'668},
        {4'166'668, 5'208'335},
        {5'208'335, 6'250'002},
        {6'250'002, 7'291'669},
        {7'291'669, 8'333'336},
        {8'333'336, 9'375'003},
        {9'375'003, 10'416'670},
        {10'416'670, 11'458'337},
        {11'458'337, 12'500'000}}},
  };
  for (const Case& c : cases) {
    const Recorded recorded = run_recorded(c.n, c.threads);
    const std::string label = std::to_string(c.n) + " over " + std::to_string(c.threads);
    EXPECT_EQ(recorded.started, c.ranges) << label;  // lowest range started first
    EXPECT_EQ(sorted_ranges(recorded.calls), c.ranges) << label;
    // Each worker knows its place among the threads asked for, which picks
    // its processor group where the system leaves that to the program.
    std::vector<std::pair<std::int32_t, std::int32_t>> slots;
    for (std::size_t k = 0; k < c.ranges.size(); ++k) {
      slots.push_back({static_cast<std::int32_t>(k), c.threads});
    }
    EXPECT_EQ(recorded.slots, slots) << label;
    std::vector<std::thread::id> threads;
    for (const Call& call : recorded.calls) {
      EXPECT_NE(call.thread, std::this_thread::get_id()) << label;
      threads.push_back(call.thread);
    }
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end())
        << label << ": two ranges ran on one worker";
  }
}

TEST(ParallelFor, RangesCoverEveryIndexExactlyOnce) {
  std::vector<std::uint64_t> sizes;
  for (std::uint64_t n = 0; n <= 40; ++n) sizes.push_back(n);
  sizes.insert(sizes.end(), {1000, 1001, 1023, 12'500'000});
  for (std::uint64_t n : sizes) {
    for (std::int32_t threads = 1; threads <= 17; ++threads) {
      const Recorded recorded = run_recorded(n, threads);
      const std::vector<Range> ranges = sorted_ranges(recorded.calls);
      // Sorted ranges that each start where the previous one ended, from 0
      // to n, are exactly [0, n) with no index twice.
      std::uint64_t next = 0;
      for (const Range& range : ranges) {
        EXPECT_EQ(range.first, next) << n << " over " << threads;
        if (threads > 1) {
          EXPECT_LT(range.first, range.second) << n << " over " << threads;
        }
        next = range.second;
      }
      EXPECT_EQ(next, n) << n << " over " << threads;
      EXPECT_LE(ranges.size(), static_cast<std::size_t>(threads));
    }
  }
}

namespace {

// Starts real workers until the start numbered `refused_start` (0-based),
// which fails as the thread library does when no thread can be had. Workers
// hold on until that failure has happened, so they are still running when
// the error is raised, and mark themselves finished only at their very end.
struct RefusingStarter {
  std::int32_t refused_start;
  std::int32_t* starts;
  std::atomic<bool>* refused;

  template <class Body>
  std::thread operator()(const Body& body, std::uint64_t lo, std::uint64_t hi,
                         WorkerSlot slot) const {
    if ((*starts)++ == refused_start) {
      refused->store(true);
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "refused by test");
    }
    return StartThread{}(body, lo, hi, slot);
  }
};

struct SlowBody {
  const std::atomic<bool>* refused;
  std::vector<std::atomic<bool>>* finished;
  std::uint64_t chunk;
  void operator()(std::uint64_t lo, std::uint64_t) const {
    while (!refused->load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (*finished)[lo / chunk].store(true);
  }
};

}  // namespace

TEST(ParallelFor, RefusedStartJoinsTheStartedWorkersAndPassesTheErrorOn) {
  // 10 indices over 4 workers: chunks of 3 starting at 0, 3, 6 and 9.
  for (std::int32_t refused_start : {0, 1, 3}) {
    std::int32_t starts = 0;
    std::atomic<bool> refused{false};
    std::vector<std::atomic<bool>> finished(4);
    const SlowBody body{&refused, &finished, 3};
    try {
      parallel_for(10, 4, body, RefusingStarter{refused_start, &starts, &refused});
      ADD_FAILURE() << "start " << refused_start << " was refused but no error came out";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::resource_unavailable_try_again);
      EXPECT_NE(std::string(error.what()).find("refused by test"), std::string::npos)
          << error.what();
      for (std::int32_t worker = 0; worker < 4; ++worker) {
        EXPECT_EQ(finished[static_cast<std::size_t>(worker)].load(), worker < refused_start)
            << "worker " << worker << ", start " << refused_start << " refused";
      }
    }
    EXPECT_EQ(starts, refused_start + 1) << "no start may follow the refused one";
  }
}

}  // namespace talvorin

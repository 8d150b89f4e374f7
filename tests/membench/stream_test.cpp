#include "membench/stream.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "membench/parallel_for.hpp"

namespace talvorin {

namespace {

constexpr double scalar = triad_scalar;

// a[i] from the masked integers of b[i] and c[i], i AND 1023 and (3i) AND 1023,
// worked out by hand for the indices a test reads.
double triad_value(std::uint64_t b_mask, std::uint64_t c_mask) {
  const double b = static_cast<double>(b_mask) * 0.0001 + 1.0;
  const double c = static_cast<double>(c_mask) * 0.0001 + 2.0;
  const double product = c * scalar;
  return product + b;
}

struct Arrays {
  std::vector<double> a, b, c;
  explicit Arrays(std::uint64_t n, double fill) : a(n, fill), b(n, fill), c(n, fill) {}
};

Arrays initialised_and_triaded(std::uint64_t n, std::int32_t threads) {
  Arrays arrays(n, 0.0);
  parallel_for(n, threads, StreamInitBody{arrays.a.data(), arrays.b.data(), arrays.c.data()});
  parallel_for(n, threads, TriadBody{arrays.a.data(), arrays.b.data(), arrays.c.data(), scalar});
  return arrays;
}

}  // namespace

TEST(StreamInitBody, FillsTheKnownValues) {
  Arrays arrays(1100, std::numeric_limits<double>::quiet_NaN());
  StreamInitBody{arrays.a.data(), arrays.b.data(), arrays.c.data()}(0, 1100);
  for (double a : arrays.a) EXPECT_EQ(a, 0.0);
  EXPECT_EQ(arrays.b[0], 1.0);
  EXPECT_EQ(arrays.b[1024], 1.0);
  EXPECT_EQ(arrays.b[1023], 1023 * 0.0001 + 1.0);
  EXPECT_DOUBLE_EQ(arrays.b[1023], 1.1023);
  EXPECT_EQ(arrays.c[0], 2.0);
  EXPECT_EQ(arrays.c[342], 2 * 0.0001 + 2.0);  // 3 * 342 = 1026
  EXPECT_DOUBLE_EQ(arrays.c[342], 2.0002);
  EXPECT_EQ(arrays.c[1099], 225 * 0.0001 + 2.0);  // 3 * 1099 = 3297 = 3 * 1024 + 225
}

TEST(TriadBody, WritesItsRangeAndNothingElse) {
  // Ranges that start and end off any vector boundary, and empty ones.
  struct Case {
    std::uint64_t lo, hi;
  };
  const Case cases[] = {{0, 37}, {1, 36}, {3, 4}, {5, 22}, {36, 37}, {7, 7}, {9, 3}};
  for (const Case& range : cases) {
    Arrays arrays(37, -1.0);
    StreamInitBody init{arrays.a.data(), arrays.b.data(), arrays.c.data()};
    init(0, 37);
    for (double& a : arrays.a) a = -1.0;
    TriadBody{arrays.a.data(), arrays.b.data(), arrays.c.data(), scalar}(range.lo, range.hi);
    for (std::uint64_t i = 0; i < 37; ++i) {
      const bool inside = range.lo <= i && i < range.hi;
      const double product = arrays.c[i] * scalar;
      EXPECT_EQ(arrays.a[i], inside ? product + arrays.b[i] : -1.0)
          << "index " << i << " of range [" << range.lo << ", " << range.hi << ")";
    }
  }
}

TEST(TriadBody, ArraysDoNotDependOnTheThreadCount) {
  const Arrays one_thread = initialised_and_triaded(1031, 1);
  EXPECT_EQ(one_thread.a[0], triad_value(0, 0));
  EXPECT_DOUBLE_EQ(one_thread.a[0], 7.000002);
  for (std::int32_t threads : {2, 3, 7, 12}) {
    const Arrays split = initialised_and_triaded(1031, threads);
    EXPECT_EQ(split.a, one_thread.a) << threads << " threads";
    EXPECT_EQ(split.b, one_thread.b) << threads << " threads";
    EXPECT_EQ(split.c, one_thread.c) << threads << " threads";
  }
}

TEST(MeasureStream, OneElement) {
  const double a0 = triad_value(0, 0);
  const StreamResult r = measure_stream(1, 1, 1);
  EXPECT_EQ(r.checksum, (a0 + a0) + a0);
  EXPECT_NEAR(r.checksum, 21.000006, 1e-12);
}

TEST(MeasureStream, ChecksumAndRateForAnyThreadCount) {
  // 1000 elements: a[0], a[500] (500 AND 1023 = 500, 1500 AND 1023 = 476) and
  // a[999] (999, 2997 AND 1023 = 949).
  const double expected = (triad_value(500, 476) + triad_value(0, 0)) + triad_value(999, 949);
  for (std::int32_t threads : {-3, 0, 1, 2, 3, 16}) {
    const StreamResult r = measure_stream(1000, threads, 3);
    EXPECT_EQ(r.checksum, expected) << threads << " threads";
    EXPECT_GT(r.seconds, 0.0);
    EXPECT_LT(r.seconds, 1e9);
    EXPECT_NEAR(r.gbs * r.seconds, 1000 * 24 / 1e9, 1e-18) << threads << " threads";
  }
}

TEST(MeasureStream, NoTimedPassLeavesTheInitialBest) {
  const StreamResult r = measure_stream(1000, 2, 0);
  EXPECT_EQ(r.seconds, 1e9);
  EXPECT_EQ(r.gbs, 1000.0 * 3.0 * 8.0 / 1e9 / 1e9);
  // The warm-up pass alone has written a.
  EXPECT_EQ(r.checksum, (triad_value(500, 476) + triad_value(0, 0)) + triad_value(999, 949));
}

TEST(MeasureStream, RefusesAnEmptyArray) {
  EXPECT_THROW(measure_stream(0, 1, 1), std::invalid_argument);
  EXPECT_THROW(measure_stream(0, 4, 0), std::invalid_argument);
}

TEST(MeasureStream, FullSizeChecksumForEveryThreadCount) {
  // 12,500,000 elements: a[6,250,000] has 528 and 560 as its masked
  // integers, a[12,499,999] has 31 and 93.
  const double expected = (triad_value(528, 560) + triad_value(0, 0)) + triad_value(31, 93);
  EXPECT_NEAR(expected, 21.2518060653, 1e-10);
  struct Case {
    std::int32_t threads;
    std::int32_t reps;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{12, 1}}) {
    EXPECT_EQ(measure_stream(12'500'000, c.threads, c.reps).checksum, expected)
        << c.threads << " threads, " << c.reps << " reps";
  }
}

}  // namespace talvorin

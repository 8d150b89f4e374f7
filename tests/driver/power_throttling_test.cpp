#include "driver/power_throttling.hpp"

#include <cstring>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

struct Request {
  int calls = 0;
  std::uint32_t information_class = 0;
  std::uint32_t size = 0;
  PowerThrottlingState state{};
};
Request request;

bool record_request(std::uint32_t information_class, void* information, std::uint32_t size) {
  ++request.calls;
  request.information_class = information_class;
  request.size = size;
  if (size == sizeof request.state) std::memcpy(&request.state, information, size);
  return false;  // as on Windows versions that do not know the request
}

}  // namespace

TEST(PowerThrottling, AsksOnceToTurnExecutionSpeedThrottlingOff) {
  request = {};
  opt_out_of_power_throttling_with(record_request);
  EXPECT_EQ(request.calls, 1);
  EXPECT_EQ(request.information_class, 4u);
  ASSERT_EQ(request.size, 12u);
  EXPECT_EQ(request.state.version, 1u);
  EXPECT_EQ(request.state.control_mask, 0x1u);
  EXPECT_EQ(request.state.state_mask, 0u);
}

}  // namespace talvorin

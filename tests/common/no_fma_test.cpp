#include <gtest/gtest.h>

namespace talvorin {

namespace {
// Out of reach of constant folding: the compiler has to emit the arithmetic
// for the target, where it may fuse a multiply and an add unless told not to.
volatile double factor_a = 1.0 + 0x1p-30;
volatile double factor_b = 1.0 - 0x1p-30;
volatile double addend = -1.0;
}  // namespace

// The kernels' checksums are exact only while every product is rounded before
// it is added; ARM64 compilers fuse by default. (1 + 2^-30)(1 - 2^-30) rounds
// to 1, so a separate multiply and add give 0, a fused one -2^-60.
TEST(FloatingPoint, ProductsAreRoundedBeforeTheyAreAdded) {
  const double a = factor_a;
  const double b = factor_b;
  const double c = addend;
  EXPECT_EQ(a * b + c, 0.0);
}

}  // namespace talvorin

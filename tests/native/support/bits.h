// Bit-for-bit comparison of doubles: -0 differs from +0 and NaNs compare by
// their payload, unlike ==.
#ifndef SEDGE_TEST_BITS_H
#define SEDGE_TEST_BITS_H

// Expected values computed in the tests are rounded like the library's own.
#include "strict_fp.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

inline std::uint64_t bits_of(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

inline double from_bits(std::uint64_t u) {
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

inline ::testing::AssertionResult SameBits(double expected, double actual) {
  if (bits_of(expected) == bits_of(actual)) return ::testing::AssertionSuccess();
  std::ostringstream os;
  os << "expected " << expected << " (0x" << std::hex << bits_of(expected) << std::dec
     << "), got " << actual << " (0x" << std::hex << bits_of(actual) << ")";
  return ::testing::AssertionFailure() << os.str();
}

inline ::testing::AssertionResult SameBits(const std::vector<double> &expected,
                                           const std::vector<double> &actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "sizes " << expected.size() << " vs " << actual.size();
  for (size_t i = 0; i < expected.size(); ++i) {
    ::testing::AssertionResult r = SameBits(expected[i], actual[i]);
    if (!r) return r << " at index " << i;
  }
  return ::testing::AssertionSuccess();
}

// A value no routine produces by chance, to see which outputs were written.
constexpr double kGarbage = -123456.789;

#endif

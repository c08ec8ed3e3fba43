// Bit-for-bit comparison of doubles as GoogleTest assertions (the
// comparison itself is same_bits.h's, which the fuzz targets share).
#ifndef SEDGE_TEST_BITS_H
#define SEDGE_TEST_BITS_H

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

// Expected values computed in the tests are rounded like the library's own.
#include "strict_fp.h"

#include "same_bits.h"

inline ::testing::AssertionResult SameBits(double expected, double actual) {
  if (same_bits(expected, actual)) return ::testing::AssertionSuccess();
  std::ostringstream os;
  os << "expected " << expected << " (0x" << std::hex << bits_of(expected) << std::dec << "), got "
     << actual << " (0x" << std::hex << bits_of(actual) << ")";
  return ::testing::AssertionFailure() << os.str();
}

inline ::testing::AssertionResult MatchBits(const std::vector<double> &expected,
                                            const std::vector<double> &actual, bool nan_is_nan) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "sizes " << expected.size() << " vs " << actual.size();
  const std::ptrdiff_t i = first_mismatch(expected, actual, nan_is_nan);
  if (i < 0) return ::testing::AssertionSuccess();
  return SameBits(expected[i], actual[i]) << " at index " << i;
}

inline ::testing::AssertionResult SameBits(const std::vector<double> &expected,
                                           const std::vector<double> &actual) {
  return MatchBits(expected, actual, false);
}

// As SameBits, except that any two NaNs match (see entries_match).
inline ::testing::AssertionResult SameBitsOrBothNaN(const std::vector<double> &expected,
                                                    const std::vector<double> &actual) {
  return MatchBits(expected, actual, true);
}

// A value no routine produces by chance, to see which outputs were written.
constexpr double kGarbage = -123456.789;

#endif

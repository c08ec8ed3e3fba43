// Bit-for-bit comparison of doubles: -0 differs from +0 and NaNs compare by
// their payload, unlike ==.
#ifndef SEDGE_TEST_BITS_H
#define SEDGE_TEST_BITS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

// Expected values computed in the tests are rounded like the library's own.
#include "strict_fp.h"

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
  os << "expected " << expected << " (0x" << std::hex << bits_of(expected) << std::dec << "), got "
     << actual << " (0x" << std::hex << bits_of(actual) << ")";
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

// As SameBits, except that any two NaNs match. When two NaNs meet in one
// operation, IEEE 754 leaves open which one's sign and payload the result
// carries, and the processor decides by operand order, which the compiler
// picks: the plain loops themselves give no defined answer. (R documents the
// same: NaN combined with NA may give either.) Everything else, the
// NaN-ness of every result included, must match exactly.
inline ::testing::AssertionResult SameBitsOrBothNaN(const std::vector<double> &expected,
                                                    const std::vector<double> &actual) {
  std::vector<double> e = expected, a = actual;
  for (size_t i = 0; i < e.size() && i < a.size(); ++i)
    if (e[i] != e[i] && a[i] != a[i]) e[i] = a[i];
  return SameBits(e, a);
}

// A value no routine produces by chance, to see which outputs were written.
constexpr double kGarbage = -123456.789;

#endif

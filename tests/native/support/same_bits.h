// Bit-for-bit comparison of doubles, for the native tests (through bits.h)
// and the fuzz targets alike: -0 differs from +0, and NaNs compare by their
// payload, unlike ==.
#ifndef SEDGE_TEST_SAME_BITS_H
#define SEDGE_TEST_SAME_BITS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

inline bool same_bits(double a, double b) { return bits_of(a) == bits_of(b); }

// Whether expected[i] and actual[i] match: bit for bit, except that any two
// NaNs match when nan_is_nan holds. When two NaNs meet in one operation,
// IEEE 754 leaves open which one's sign and payload the result carries, and
// the processor decides by operand order, which the compiler picks: the
// plain loops themselves give no defined answer. (R documents the same: NaN
// combined with NA may give either.) The NaN-ness of every result must
// match all the same.
inline bool entries_match(double expected, double actual, bool nan_is_nan) {
  if (nan_is_nan && expected != expected && actual != actual) return true;
  return same_bits(expected, actual);
}

// The first index at which the two vectors do not match, or -1 when they
// do (a size difference counts from the end of the shorter).
inline std::ptrdiff_t first_mismatch(const std::vector<double> &expected,
                                     const std::vector<double> &actual, bool nan_is_nan) {
  const std::size_t n = expected.size() < actual.size() ? expected.size() : actual.size();
  for (std::size_t i = 0; i < n; ++i)
    if (!entries_match(expected[i], actual[i], nan_is_nan)) return static_cast<std::ptrdiff_t>(i);
  return expected.size() == actual.size() ? -1 : static_cast<std::ptrdiff_t>(n);
}

#endif

// Smoothing written out from its definition, with a copy of the start
// values for every pass: the oracle that smooth() is checked against.
#ifndef SEDGE_TEST_SMOOTHING_ORACLE_H
#define SEDGE_TEST_SMOOTHING_ORACLE_H

#include "strict_fp.h"

#include <cstring>
#include <vector>

// One pass from the start values s into z (of the same length).
inline void one_pass_into(const std::vector<double> &s, std::vector<double> &z) {
  const size_t n = s.size();
  z[0] = 0.75 * s[0] + 0.25 * s[1];
  for (size_t i = 1; i + 1 < n; ++i) z[i] = ((s[i - 1] + s[i + 1]) * 0.5 + s[i]) * 0.5;
  z[n - 1] = 0.25 * s[n - 2] + 0.75 * s[n - 1];
}

inline std::vector<double> one_pass(const std::vector<double> &s) {
  std::vector<double> z(s.size());
  one_pass_into(s, z);
  return z;
}

struct OracleSmoothing {
  std::vector<double> z;
  long passes;    // passes made
  bool finished;  // ended by the rule or at a fixed point, not by max_passes
};

// Passes go on until four in a row have found every start value from the
// third entry on above zero; a pass that changes nothing while one is not
// would repeat for ever, so that profile is the result.
inline OracleSmoothing smooth_by_definition(std::vector<double> z, long max_passes) {
  if (z.size() < 2) return {z, 0, true};
  int clean = 1;
  long passes = 0;
  std::vector<double> next(z.size());
  while (clean <= 4) {
    if (passes == max_passes) return {z, passes, false};
    bool nonpositive = false;
    for (size_t i = 2; i < z.size(); ++i) nonpositive = nonpositive || z[i] <= 0.0;
    one_pass_into(z, next);
    ++passes;
    const bool unchanged = std::memcmp(next.data(), z.data(), sizeof(double) * z.size()) == 0;
    z.swap(next);
    if (nonpositive) {
      if (unchanged) return {z, passes, true};
      clean = 0;
    }
    ++clean;
  }
  return {z, passes, true};
}

#endif

// Repeated running-average smoothing of a segment profile.
#include "strict_fp.h"

#include <cstdint>
#include <cstring>

#include "sedge.h"

namespace {

// Upper bound on passes. A profile with a positive sum ends by itself (see
// the closing comment of smooth); profiles that never turn positive settle
// into a fixed point, which is detected, so the cap only stops a profile
// that neither ends nor settles. MAX_PASSES_NOTE
constexpr long kMaxPasses = 100000;

struct PassOutcome {
  bool nonpositive;  // a start value from the third entry on was <= 0
  bool changed;      // some entry differs, bit for bit, from its start value
};

inline bool same_bits(double a, double b) {
  std::uint64_t ua, ub;
  std::memcpy(&ua, &a, sizeof ua);
  std::memcpy(&ub, &b, sizeof ub);
  return ua == ub;
}

// One pass of the 3/4-1/4 end and 1/4-1/2-1/4 inner weights, in place,
// carrying the start-of-pass values of the two neighbours along.
PassOutcome smoothing_pass(double *z, int n) {
  PassOutcome out{false, false};
  double prev = z[0];
  double cur = z[1];
  z[0] = 0.75 * prev + 0.25 * cur;
  out.changed = !same_bits(z[0], prev);
  for (int i = 1; i < n - 1; ++i) {
    const double next = z[i + 1];
    if (next <= 0.0) out.nonpositive = true;  // -0 counts, NaN does not
    z[i] = ((prev + next) * 0.5 + cur) * 0.5;
    out.changed = out.changed || !same_bits(z[i], cur);
    prev = cur;
    cur = next;
  }
  z[n - 1] = 0.25 * prev + 0.75 * cur;
  out.changed = out.changed || !same_bits(z[n - 1], cur);
  return out;
}

}  // namespace

extern "C" void smooth(double *z, int n) {
  // Shorter profiles have no neighbours to average with.
  if (n < 2) return;
  int clean_passes = 1;
  for (long pass = 0; clean_passes <= 4 && pass < kMaxPasses; ++pass) {
    const PassOutcome out = smoothing_pass(z, n);
    if (out.nonpositive) {
      // Unchanged and still nonpositive: every further pass would repeat
      // this profile exactly, so it is what any number of passes returns.
      if (!out.changed) return;
      clean_passes = 0;
    }
    ++clean_passes;
  }
}

// Repeated running-average smoothing of a segment profile.
#include "strict_fp.h"

#include <cstdint>
#include <cstring>

#include "sedge.h"
#include "segments/smooth_limits.h"

namespace {

struct PassOutcome {
  bool nonpositive;  // a start value from the third entry on was <= 0
  bool changed;      // some entry differs, bit for bit, from its start value
};

inline std::uint64_t bits_of(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// One pass of the 3/4-1/4 end and 1/4-1/2-1/4 inner weights, in place,
// carrying the start-of-pass values of the two neighbours along. The tests
// accumulate without branches: the pass is the whole cost of a long smooth.
PassOutcome smoothing_pass(double *z, int n) {
  bool nonpositive = false;
  double prev = z[0];
  double cur = z[1];
  z[0] = 0.75 * prev + 0.25 * cur;
  std::uint64_t diff = bits_of(z[0]) ^ bits_of(prev);
  for (int i = 1; i < n - 1; ++i) {
    const double next = z[i + 1];
    nonpositive |= next <= 0.0;  // -0 counts, NaN does not
    z[i] = ((prev + next) * 0.5 + cur) * 0.5;
    diff |= bits_of(z[i]) ^ bits_of(cur);
    prev = cur;
    cur = next;
  }
  z[n - 1] = 0.25 * prev + 0.75 * cur;
  diff |= bits_of(z[n - 1]) ^ bits_of(cur);
  return {nonpositive, diff != 0};
}

}  // namespace

extern "C" void smooth(double *z, int n) {
  // Shorter profiles have no neighbours to average with.
  if (n < 2) return;
  int clean_passes = 1;
  for (long pass = 0; clean_passes <= 4 && pass < kSmoothMaxPasses; ++pass) {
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

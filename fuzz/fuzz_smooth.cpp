#include "harness.h"
#include "sedge.h"
#include "segments/smooth_limits.h"
#include "smoothing_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  const int n = in.count(-2, 64);
  const std::vector<double> profile = in.values(n);
  Guarded z(n, 0.0);
  for (int i = 0; i < n; ++i) z.data()[i] = profile[i];
  within_time([&] { smooth(z.data(), n); });
  z.check_guards("z");
  // The definition, run one pass past the cap: a profile that needs more
  // would make the result depend on the cap.
  const OracleSmoothing expected = smooth_by_definition(profile, kSmoothMaxPasses + 1);
  check(expected.finished && expected.passes <= kSmoothMaxPasses, "smoothing reached its pass cap");
  const std::vector<double> got = z.values();
  for (int i = 0; i < n; ++i)
    check(same_bits(expected.z[i], got[i]), "smooth differs from its definition");
  return 0;
}

/*
 * Bins random values into segments with segmnt and checks the counts by themselves first, then all
 * three outputs against an oracle, including calls with no sites or no segments.
 */
#include "harness.h"
#include "rescale_oracle.h"
#include "sedge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  const int n = in.count(-2, 200), nseg = in.count(-2, 60);
  const std::vector<double> v1 = in.values(n), v2 = in.values(n), x = in.values(n);
  Guarded sum1(nseg, -1.5), sum2(nseg, -1.5), count(nseg, -1.5);
  within_time([&] {
    segmnt(v1.data(), v2.data(), x.data(), n, nseg, sum1.data(), sum2.data(), count.data());
  });
  sum1.check_guards("sum1");
  sum2.check_guards("sum2");
  count.check_guards("count");
  if (n >= 1 && nseg >= 1) {
    // Every site lands in exactly one segment.
    double sites = 0.0;
    for (double c : count.values()) {
      // The cast to long drops a fraction, so 2.5 comes back as 2 and fails; NaN already fails the
      // first test.
      check(c >= 0.0 && c == static_cast<double>(static_cast<long>(c)), "count not a whole number");
      sites += c;
    }
    check(sites == n, "counts do not add up to the number of sites");
  }
  // Without a site or a segment nothing is written.
  std::vector<double> want[3];
  // Sized from sum1, whose length is 0 when nseg is negative.
  for (std::vector<double> &w : want) w.assign(sum1.size(), -1.5);
  if (n >= 1 && nseg >= 1) oracle::bin(v1, v2, x, nseg, want[0], want[1], want[2]);
  check(same_or_both_nan(want[0], sum1.values()) && same_or_both_nan(want[1], sum2.values()) &&
            same_or_both_nan(want[2], count.values()),
        "segmnt differs from its definition");
  return 0;
}

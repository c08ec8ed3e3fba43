/*
 * Checks how segmnt divides the range of positions into equal segments and adds up two values and
 * a count in each. The helper bin() makes the values from the site numbers, and the hand-worked
 * cases read its counts and sums. The last test draws random positions and values and compares all
 * three outputs with oracle::bin bit for bit, any two NaNs matching.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "bits.h"
#include "random_table.h"
#include "rescale_oracle.h"
#include "sedge.h"

namespace {

struct Profile {
  std::vector<double> sum1, sum2, count;
};

Profile bin(const std::vector<double> &x, int nseg) {
  std::vector<double> val1(x.size()), val2(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    val1[i] = 1.0 + i;
    val2[i] = 0.5 * i;
  }
  // Garbage in the outputs shows whether segmnt itself sets the entries of empty segments.
  Profile p{std::vector<double>(nseg, kGarbage), std::vector<double>(nseg, kGarbage),
            std::vector<double>(nseg, kGarbage)};
  segmnt(val1.data(), val2.data(), x.data(), static_cast<int>(x.size()), nseg, p.sum1.data(),
         p.sum2.data(), p.count.data());
  return p;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Segmnt, BinsIntoEqualSegmentsWithTheTopEndInTheLast) {
  // In the unsorted case the range -1 to 3 splits at 1, so -1 and -0.9 fall in the first segment
  // and 1.5, 2.9 and 3 in the second. In the first case position 4 would come out as index 4, one
  // past the end, and has to go to 3.
  const struct {
    const char *name;
    std::vector<double> x;
    int nseg;
    std::vector<double> count;
  } cases[] = {
      {"largest position in the last segment", {0, 1, 2, 3, 4}, 4, {1, 1, 1, 2}},
      {"unsorted with negative positions", {3, -1, 1.5, -0.9, 2.9}, 2, {2, 3}},
      {"all equal: 0/0 sends every site to segment 0", {2, 2, 2}, 3, {3, 0, 0}},
      {"first position NaN: every site to segment 0", {kNaN, 0, 5, 10}, 2, {4, 0}},
      {"a later NaN goes alone to segment 0", {0, kNaN, 5, 10}, 2, {2, 2}},
      {"single site", {4.2}, 5, {1, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SameBits(c.count, bin(c.x, c.nseg).count));
  }
}

TEST(Segmnt, SumsTheValuesOfEachSegmentsSites) {
  // Sites 0..4 at (0, 1, 2, 3, 4): val1 = 1..5, val2 = 0, 0.5, ..., 2.
  const Profile p = bin({0, 1, 2, 3, 4}, 4);
  EXPECT_TRUE(SameBits({1, 2, 3, 9}, p.sum1));
  EXPECT_TRUE(SameBits({0, 0.5, 1, 3.5}, p.sum2));
}

TEST(Segmnt, NoSitesOrSegmentsReadsAndWritesNothing) {
  double out[2] = {kGarbage, kGarbage};
  // With no sites the outputs are not even zeroed, so a caller cannot count on zeros.
  segmnt(nullptr, nullptr, nullptr, 0, 2, out, out, out);
  const double x = 1, v = 1;
  segmnt(&v, &v, &x, 1, 0, out, out, out);
  EXPECT_TRUE(SameBits({kGarbage, kGarbage}, {out[0], out[1]}));
}

TEST(Segmnt, MatchesItsDefinitionOnRandomPositions) {
  std::mt19937_64 rng(7);
  for (int n : awkward_sizes()) {
    for (int nseg : {1, 2, 10, 20, 45}) {
      for (double special_rate : {0.0, 0.1}) {
        for (bool sorted : {false, true}) {
          SCOPED_TRACE(testing::Message() << n << " sites, " << nseg << " segments");
          std::vector<double> x(n), v1(n), v2(n);
          for (int i = 0; i < n; ++i) {
            x[i] = awkward_value(rng, special_rate) * 10;
            v1[i] = awkward_value(rng, special_rate);
            v2[i] = awkward_value(rng, special_rate);
          }
          if (sorted) std::sort(x.begin(), x.end());
          std::vector<double> got[3], want[3];
          // Both sides start from the same garbage, so an entry that neither writes still compares
          // equal.
          for (int k = 0; k < 3; ++k) got[k] = want[k] = std::vector<double>(nseg, kGarbage);
          segmnt(v1.data(), v2.data(), x.data(), n, nseg, got[0].data(), got[1].data(),
                 got[2].data());
          oracle::bin(v1, v2, x, nseg, want[0], want[1], want[2]);
          for (int k = 0; k < 3; ++k) EXPECT_TRUE(SameBitsOrBothNaN(want[k], got[k])) << k;
        }
      }
    }
  }
}

}  // namespace

/*
 * Checks smooth, which works on a profile in place over a number of passes that depends on its
 * values. The expected results come from one_pass, repeated a given number of times or until
 * nothing changes. The helpers take their vectors by value, so a test can smooth a profile and
 * still have the original to compare with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bits.h"
#include "sedge.h"
#include "smoothing_oracle.h"

namespace {

std::vector<double> passes(std::vector<double> z, int count) {
  for (int p = 0; p < count; ++p) z = one_pass(z);
  return z;
}

std::vector<double> smoothed(std::vector<double> z) {
  smooth(z.data(), static_cast<int>(z.size()));
  return z;
}

std::vector<double> ones_with(std::vector<double> head) {
  std::vector<double> z(20, 1.0);
  for (size_t i = 0; i < head.size(); ++i) z[i] = head[i];
  return z;
}

TEST(Smooth, PassCountFollowsTheRepetitionRule) {
  std::vector<double> first_one(20, 0.0), last_one(20, 0.0), ramp(20), nan_last(20, 1.0);
  first_one[0] = 1;
  last_one[19] = 1;
  for (int i = 0; i < 20; ++i) ramp[i] = 1.0 + i * i;
  // A NaN spreads one entry per pass, so how far it got shows the count.
  nan_last[19] = std::nan("");
  // The counts fit one rule: passes until all entries from the third on are positive, then 4 more.
  // A value spreads one entry per pass, so the 1 at index 0 needs 19 passes to reach index 19, 23
  // in all, and the 1 at index 19 needs 17 to reach index 2, 21 in all.
  const struct {
    const char *name;
    std::vector<double> profile;
    int passes;
  } cases[] = {
      {"negative first entries", ones_with({-1, -5}), 69},
      {"one at the start", first_one, 23},
      {"one at the end", last_one, 21},
      {"-0 third entry", ones_with({1, 1, -0.0}), 5},
      {"positive from the third entry on", ones_with({-3, 0}), 4},
      {"positive ramp", ramp, 4},
      {"NaN is not nonpositive", nan_last, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> got = smoothed(c.profile);
    EXPECT_TRUE(SameBits(passes(c.profile, c.passes), got));
    // The neighbouring counts give other bits, so the count is pinned.
    EXPECT_FALSE(SameBits(passes(c.profile, c.passes - 1), got));
    EXPECT_FALSE(SameBits(passes(c.profile, c.passes + 1), got));
  }
}

TEST(Smooth, ConstantProfileKeepsItsInnerEntriesAndEveryPassItsSum) {
  const std::vector<double> z = smoothed(std::vector<double>(20, 0.1));
  // The two end entries are left out of this exact check.
  for (int i = 1; i < 19; ++i) EXPECT_TRUE(SameBits(0.1, z[i])) << i;

  std::vector<double> bumpy{0.5, 3, 0, 0, 7, 1, 0.25, 9, 0, 2};
  const std::vector<double> out = smoothed(bumpy);
  double before = 0, after = 0;
  for (size_t i = 0; i < bumpy.size(); ++i) {
    before += bumpy[i];
    after += out[i];
  }
  // The sum is 22.75; a tolerance replaces the bit check because the passes and both summations
  // round.
  EXPECT_NEAR(before, after, 1e-13);
}

TEST(Smooth, ProfileThatNeverTurnsPositiveStopsAtItsFixedPoint) {
  // All zero: the first pass changes nothing.
  EXPECT_TRUE(SameBits(std::vector<double>(45, 0.0), smoothed(std::vector<double>(45, 0.0))));
  // A negative ramp settles only after some 25,000 passes; the result is the
  // profile that a further pass leaves unchanged.
  std::vector<double> ramp(45);
  for (int i = 0; i < 45; ++i) ramp[i] = -1.0 - i;
  std::vector<double> fixed = ramp;
  // This loop ends only because the passes reach a profile that repeats bit for bit.
  for (std::vector<double> next = one_pass(fixed); !SameBits(fixed, next); next = one_pass(fixed))
    fixed = next;
  EXPECT_TRUE(SameBits(fixed, smoothed(ramp)));
}

TEST(Smooth, ShortProfilesStayInBounds) {
  EXPECT_TRUE(SameBits({7.0}, smoothed({7.0})));
  // With two entries there is no third one to wait for, which leaves just the 4 passes.
  EXPECT_TRUE(SameBits(passes({1, 3}, 4), smoothed({1, 3})));
  EXPECT_TRUE(SameBits(passes({1, 3, 2}, 4), smoothed({1, 3, 2})));
  smooth(nullptr, 0);
}

}  // namespace

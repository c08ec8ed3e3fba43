#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "bits.h"
#include "community.h"
#include "kernel_sets.h"
#include "random_table.h"
#include "recorded.h"
#include "rescale/stretch_segments.h"
#include "rescale/with_kernels.h"
#include "rescale_oracle.h"
#include "sedge.h"
#include "test_scratch.h"

namespace {

struct Rescaled {
  std::vector<double> x, meantol, sitevar, ticks, segtol, segvar, segn;
  std::vector<long long> requests;
};

// The caller's vectors before a call: x as given, every output garbage.
Rescaled before_call(const Community &c) {
  return {c.x,
          std::vector<double>(c.nsite, kGarbage),
          std::vector<double>(c.nsite, kGarbage),
          std::vector<double>(21, kGarbage),
          std::vector<double>(45, kGarbage),
          std::vector<double>(45, kGarbage),
          std::vector<double>(45, kGarbage),
          {}};
}

Rescaled rescale(const Community &c, int niter) {
  Rescaled r = before_call(c);
  ScratchCall call;
  hillstrtch(c.comm.data(), r.x.data(), &c.nsp, &c.nsite, &niter, r.meantol.data(),
             r.sitevar.data(), r.ticks.data(), r.segtol.data(), r.segvar.data(), r.segn.data());
  r.requests = call.requests();
  return r;
}

// The same over a given kernel set.
Rescaled rescale_with(const sedge::KernelSet &set, const Community &c, int niter) {
  Rescaled r = before_call(c);
  ScratchCall call;
  sedge::hillstrtch_with(set, c.comm.data(), r.x.data(), &c.nsp, &c.nsite, &niter, r.meantol.data(),
                         r.sitevar.data(), r.ticks.data(), r.segtol.data(), r.segvar.data(),
                         r.segn.data());
  return r;
}

bool untouched(const std::vector<double> &v) {
  return std::all_of(v.begin(), v.end(), [](double e) { return SameBits(kGarbage, e); });
}

// What the definition gives for the same call.
oracle::Rescaling by_definition(const Community &c, int niter) {
  const Rescaled r = before_call(c);
  return oracle::hillstrtch(c.comm, c.nsp, c.nsite, niter,
                            {r.x, r.meantol, r.sitevar, r.ticks, r.segtol, r.segvar, r.segn});
}

// Every vector the call writes, over each kernel set, against the
// definition's; false (and nothing compared) when a smoothing in the
// definition did not settle.
bool expect_as_defined(const Community &c, int niter) {
  const oracle::Rescaling want = by_definition(c, niter);
  if (!want.settled) return false;
  for_each_kernel_set([&](const sedge::KernelSet &set) {
    const Rescaled got = rescale_with(set, c, niter);
    EXPECT_TRUE(SameBitsOrBothNaN(want.x, got.x)) << "x";
    EXPECT_TRUE(SameBitsOrBothNaN(want.ticks, got.ticks)) << "ticks";
    EXPECT_TRUE(SameBitsOrBothNaN(want.meantol, got.meantol)) << "meantol";
    EXPECT_TRUE(SameBitsOrBothNaN(want.sitevar, got.sitevar)) << "sitevar";
    EXPECT_TRUE(SameBitsOrBothNaN(want.segtol, got.segtol)) << "segtol";
    EXPECT_TRUE(SameBitsOrBothNaN(want.segvar, got.segvar)) << "segvar";
    EXPECT_TRUE(SameBitsOrBothNaN(want.segn, got.segn)) << "segn";
  });
  return true;
}

TEST(Hillstrtch, NoCyclesOnlyShiftsAndLaysTicks) {
  Community c = gradient_fixture(12, 6);
  for (double &v : c.x) v += 3.5;
  const Rescaled r = rescale(c, 0);
  for (int i = 0; i < c.nsite; ++i) EXPECT_TRUE(SameBits(c.x[i] - 3.5, r.x[i]));
  const double step = (c.x.back() - c.x.front()) / 20;
  for (int k = 0; k < 21; ++k) EXPECT_TRUE(SameBits(k * step, r.ticks[k]));
  EXPECT_TRUE(untouched(r.meantol) && untouched(r.sitevar));
  EXPECT_TRUE(untouched(r.segtol) && untouched(r.segvar) && untouched(r.segn));
}

TEST(Hillstrtch, AsksForItsFourScratchVectorsInOrder) {
  const Rescaled r = rescale(gradient_fixture(9, 4), 2);
  const std::vector<long long> expected{4, 4, 9, 4};
  EXPECT_EQ(expected, r.requests);
}

TEST(Hillstrtch, StretchStepSegmentCount) {
  EXPECT_EQ(10, stretch_segment_count(0.0));
  EXPECT_EQ(10, stretch_segment_count(1.0));
  EXPECT_EQ(10, stretch_segment_count(1.79));
  EXPECT_EQ(16, stretch_segment_count(3.1));
  EXPECT_EQ(45, stretch_segment_count(12.0));
  EXPECT_EQ(45, stretch_segment_count(INFINITY));
}

TEST(Hillstrtch, CyclesEvenTheVarianceProfileAndKeepTheSitesInOrder) {
  const Community c = gradient_fixture(60, 40);
  for (int niter : {1, 2, 4}) {
    SCOPED_TRACE(niter);
    const Rescaled r = rescale(c, niter);
    double mean_var = 0;
    for (int k = 0; k < 20; ++k) mean_var += r.segvar[k] / r.segn[k];
    EXPECT_NEAR(20.0, mean_var, 1e-12);
    // The fixture's sites are in increasing order: so must they stay.
    EXPECT_TRUE(SameBits(0.0, r.x[0]));
    for (int i = 1; i < c.nsite; ++i) EXPECT_LT(r.x[i - 1], r.x[i]) << i;
    EXPECT_TRUE(SameBits(0.0, r.ticks[0]));
    EXPECT_NEAR(r.x.back(), r.ticks[20], 1e-12 * r.x.back());
    for (int k = 1; k < 21; ++k) EXPECT_LT(r.ticks[k - 1], r.ticks[k]) << k;
    EXPECT_GT(r.x.back(), 0.0);
  }
}

TEST(Hillstrtch, EntriesBeyondTwentyHoldStretchWorkOrTheCallersValues) {
  // A long gradient: the stretch steps cut it into more than 20 segments.
  const Community c = gradient_fixture(60, 40);
  const Rescaled r = rescale(c, 1);
  int reached = 20;
  while (reached < 45 && !SameBits(kGarbage, r.segvar[reached])) ++reached;
  ASSERT_GT(reached, 20) << "fixture must be long enough for a fine stretch step";
  for (int k = 20; k < 45; ++k) {
    SCOPED_TRACE(k);
    if (k < reached) {
      EXPECT_GT(r.segvar[k], 0.0);  // a normalised segment length
      EXPECT_GT(r.segn[k], 0.0);    // a smoothed count
      EXPECT_GE(r.segtol[k], 0.0);  // an unsmoothed sum of mean tolerances
    } else {
      EXPECT_TRUE(SameBits(kGarbage, r.segtol[k]));
      EXPECT_TRUE(SameBits(kGarbage, r.segvar[k]));
      EXPECT_TRUE(SameBits(kGarbage, r.segn[k]));
    }
  }
}

TEST(Hillstrtch, MatchesTheResultRecordedForTheRTests) {
  // Zero-filled outputs, as R hands them over.
  const Community c = gradient_fixture(60, 40);
  Rescaled r{c.x,
             std::vector<double>(60),
             std::vector<double>(60),
             std::vector<double>(21),
             std::vector<double>(45),
             std::vector<double>(45),
             std::vector<double>(45),
             {}};
  int niter = 4;
  {
    ScratchCall call;
    hillstrtch(c.comm.data(), r.x.data(), &c.nsp, &c.nsite, &niter, r.meantol.data(),
               r.sitevar.data(), r.ticks.data(), r.segtol.data(), r.segvar.data(), r.segn.data());
  }
  // The record holds what the definition gives, not merely what this build gave.
  EXPECT_TRUE(expect_as_defined(c, niter));
  expect_recorded("hillstrtch-60x40.txt", {{"x", r.x},
                                           {"meantol", r.meantol},
                                           {"sitevar", r.sitevar},
                                           {"ticks", r.ticks},
                                           {"segtol", r.segtol},
                                           {"segvar", r.segvar},
                                           {"segn", r.segn}});
}

TEST(Hillstrtch, SingleSite) {
  const Community one{1, 2, {1, 2}, {4.5}};
  const Rescaled shifted = rescale(one, 0);
  EXPECT_TRUE(SameBits(0.0, shifted.x[0]));
  for (double t : shifted.ticks) EXPECT_TRUE(SameBits(0.0, t));
  // With cycles it is a gradient of equal scores: not-a-numbers, no crash.
  const Rescaled cycled = rescale(one, 1);
  EXPECT_TRUE(std::isnan(cycled.x[0]));
  EXPECT_TRUE(std::isnan(cycled.sitevar[0]));
}

TEST(Hillstrtch, NoSitesReadsAndWritesNothing) {
  const Community empty{0, 3, {}, {}};
  const Rescaled r = rescale(empty, 4);
  EXPECT_TRUE(r.requests.empty());
  EXPECT_TRUE(untouched(r.ticks) && untouched(r.segvar));
}

TEST(Hillstrtch, SitesAtTheInitialTicksEndAtTheirTicks) {
  // 41 sites a quarter apart from 3 to 13: every other one sits exactly at
  // one of the ticks 0, 0.5, ..., 10 of the shifted scale, so the same
  // divisions and the same remap must take it to the same place.
  Community c{41, 12, std::vector<double>(41 * 12), {}};
  for (int i = 0; i < 41; ++i) c.x.push_back(3.0 + 0.25 * i);
  const Community shape = gradient_fixture(41, 12);
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 41; ++i) c.comm[j * 41 + i] = shape.comm[j * 41 + i] + (i + j) % 3;
  for (int niter : {1, 3}) {
    SCOPED_TRACE(niter);
    const Rescaled r = rescale(c, niter);
    for (int k = 0; k < 21; ++k) EXPECT_TRUE(SameBits(r.x[2 * k], r.ticks[k])) << k;
    // The stretch has moved the sites off an even spacing.
    EXPECT_FALSE(SameBits(r.x[40] / 2, r.x[20]));
    EXPECT_TRUE(expect_as_defined(c, niter));
  }
}

TEST(Hillstrtch, MatchesItsDefinitionOnRandomShapes) {
  int compared = 0, tables = 0;
  auto check = [&](const RandomTable &t) {
    for (int niter : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp << ", niter " << niter);
      compared += expect_as_defined({t.nsite, t.nsp, t.comm, t.x}, niter);
      ++tables;
    }
  };
  for_each_random_table(check);
  for_each_gradient_table(check);
  // Nearly every table's smoothing settles, so nearly all are compared.
  EXPECT_GT(compared, tables * 9 / 10);
}

TEST(Hillstrtch, MatchesItsDefinitionOnLargeShapes) {
  std::mt19937_64 rng(4099);
  for (int nsite : {4103, 8205}) {
    for (int nsp : {9, 15}) {
      SCOPED_TRACE(testing::Message() << nsite << " x " << nsp);
      const RandomTable t = gradient_table(rng, nsite, nsp);
      EXPECT_TRUE(expect_as_defined({nsite, nsp, t.comm, t.x}, 2));
    }
  }
}

}  // namespace

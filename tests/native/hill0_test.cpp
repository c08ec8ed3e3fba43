#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bits.h"
#include "community.h"
#include "kernel_sets.h"
#include "random_table.h"
#include "recorded.h"
#include "rescale/with_kernels.h"
#include "rescale_oracle.h"
#include "sedge.h"
#include "test_scratch.h"

namespace {

struct Measured {
  std::vector<double> meantol, sitevar, segtol, segvar;
  std::vector<long long> requests;
};

Measured measure(const Community &c, const std::vector<double> &x) {
  Measured m{std::vector<double>(c.nsite, kGarbage),
             std::vector<double>(c.nsite, kGarbage),
             std::vector<double>(20, kGarbage),
             std::vector<double>(20, kGarbage),
             {}};
  ScratchCall call;
  hill0(c.comm.data(), x.data(), &c.nsp, &c.nsite, m.meantol.data(), m.sitevar.data(),
        m.segtol.data(), m.segvar.data());
  m.requests = call.requests();
  return m;
}

TEST(Hill0, LeavesSiteScoresUntouchedAndAsksForFourVectorsInOrder) {
  const Community c = gradient_fixture(30, 12);
  const std::vector<double> x = c.x;
  const Measured m = measure(c, x);
  EXPECT_TRUE(SameBits(c.x, x));
  const std::vector<long long> expected{12, 12, 30, 12};
  EXPECT_EQ(expected, m.requests);
}

// The same over a given kernel set.
Measured measure_with(const sedge::KernelSet &set, const Community &c) {
  Measured m{std::vector<double>(c.nsite, kGarbage),
             std::vector<double>(c.nsite, kGarbage),
             std::vector<double>(20, kGarbage),
             std::vector<double>(20, kGarbage),
             {}};
  ScratchCall call;
  sedge::hill0_with(set, c.comm.data(), c.x.data(), &c.nsp, &c.nsite, m.meantol.data(),
                    m.sitevar.data(), m.segtol.data(), m.segvar.data());
  return m;
}

// Every vector the call writes, over each kernel set, against the
// definition's; false (and nothing compared) when a smoothing in the
// definition did not settle.
bool expect_as_defined(const Community &c) {
  const oracle::Profile want = oracle::hill0(c.comm, c.nsp, c.nsite, c.x);
  if (!want.settled) return false;
  for_each_kernel_set([&](const sedge::KernelSet &set) {
    const Measured got = measure_with(set, c);
    EXPECT_TRUE(SameBitsOrBothNaN(want.meantol, got.meantol)) << "meantol";
    EXPECT_TRUE(SameBitsOrBothNaN(want.sitevar, got.sitevar)) << "sitevar";
    EXPECT_TRUE(SameBitsOrBothNaN(want.segtol, got.segtol)) << "segtol";
    EXPECT_TRUE(SameBitsOrBothNaN(want.segvar, got.segvar)) << "segvar";
  });
  return true;
}

TEST(Hill0, MatchesItsDefinitionOnRandomShapes) {
  int compared = 0, tables = 0;
  auto check = [&](const RandomTable &t) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    compared += expect_as_defined({t.nsite, t.nsp, t.comm, t.x});
    ++tables;
  };
  for_each_random_table(check);
  for_each_gradient_table(check);
  EXPECT_GT(compared, tables * 9 / 10);
}

TEST(Hill0, MatchesItsDefinitionOnLargeShapes) {
  std::mt19937_64 rng(8209);
  for (int nsite : large_site_counts()) {
    SCOPED_TRACE(nsite);
    const RandomTable t = gradient_table(rng, nsite, 11);
    EXPECT_TRUE(expect_as_defined({nsite, 11, t.comm, t.x}));
  }
}

TEST(Hill0, MatchesTheResultRecordedForTheRTests) {
  const Community c = gradient_fixture(60, 40);
  EXPECT_TRUE(expect_as_defined(c));
  const Measured m = measure(c, c.x);
  expect_recorded(
      "hill0-60x40.txt",
      {{"meantol", m.meantol}, {"sitevar", m.sitevar}, {"segtol", m.segtol}, {"segvar", m.segvar}});
}

TEST(Hill0, SitesAlikeInEverySegmentGiveTheirOwnValuesBack) {
  // 40 sites at 0, 1, ..., 39: sites 2k and 2k+1 make up segment k. Each
  // pair shares a species (weight 1 at both), and each site has a species
  // of its own (weight 1): every site holds two species half a unit apart,
  // so every site has the same mean tolerance and the same within-site
  // variance, up to the rounding of where along the gradient it lies (the
  // one-pass variance loses digits to the square of the position).
  constexpr int kSites = 40, kSpecies = 60;
  Community c{kSites, kSpecies, std::vector<double>(kSites * kSpecies, 0.0), {}};
  for (int i = 0; i < kSites; ++i) {
    c.x.push_back(i);
    c.comm[(i / 2) * kSites + i] = 1;
    c.comm[(20 + i) * kSites + i] = 1;
  }
  const Measured m = measure(c, c.x);
  for (int i = 1; i < kSites; ++i) {
    ASSERT_NEAR(m.meantol[0], m.meantol[i], 1e-9 * m.meantol[0]) << i;
    ASSERT_NEAR(m.sitevar[0], m.sitevar[i], 1e-9 * m.sitevar[0]) << i;
  }
  ASSERT_GT(m.meantol[0], 0.0);
  ASSERT_GT(m.sitevar[0], 0.0);
  for (int k = 0; k < 20; ++k) {
    EXPECT_NEAR(m.meantol[0], m.segtol[k], 1e-9 * m.meantol[0]) << k;
    EXPECT_NEAR(m.sitevar[0], m.segvar[k], 1e-9 * m.sitevar[0]) << k;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bits.h"
#include "kernel_sets.h"
#include "random_table.h"
#include "reference_kernels.h"
#include "sedge.h"
#include "shared_cases.h"

namespace {

struct SiteStats {
  std::vector<double> meantol, sitevar;
};

SiteStats gethill(const std::vector<double> &comm, const std::vector<double> &wa,
                  const std::vector<double> &tol, int nsite, const double *x) {
  int nsp = static_cast<int>(wa.size());
  SiteStats s{std::vector<double>(nsite, kGarbage), std::vector<double>(nsite, kGarbage)};
  GetHill(comm.data(), wa.data(), tol.data(), x, &nsp, &nsite, s.meantol.data(), s.sitevar.data());
  return s;
}

// 3 sites x 2 species. Site 0 holds both species, site 1 species 1 alone,
// site 2 nothing.
const std::vector<double> kComm{1, 0, 0, 1, 1, 0};
const std::vector<double> kWa{0, 2}, kTol{1, 3};

TEST(GetHill, CasesSharedWithTheRTests) {
  const std::vector<SharedCase> cases = shared_cases("gethill");
  ASSERT_FALSE(cases.empty());
  for (const SharedCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.count("nsp"), static_cast<int>(c["wa"].size()));
    const std::vector<double> poison(c.count("nsite"), std::numeric_limits<double>::quiet_NaN());
    const SiteStats s = gethill(c["comm"], c["wa"], c["tol"], c.count("nsite"), poison.data());
    EXPECT_TRUE(SameBitsOrBothNaN(c["meantol"], s.meantol));
    EXPECT_TRUE(SameBitsOrBothNaN(c["sitevar"], s.sitevar));
  }
}

TEST(GetHill, NeverReadsSiteScores) {
  const std::vector<double> poison(3, std::numeric_limits<double>::quiet_NaN());
  const SiteStats clean = gethill(kComm, kWa, kTol, 3, nullptr);
  const SiteStats poisoned = gethill(kComm, kWa, kTol, 3, poison.data());
  EXPECT_TRUE(SameBits(clean.meantol, poisoned.meantol));
  EXPECT_TRUE(SameBits(clean.sitevar, poisoned.sitevar));
}

TEST(GetHill, VarianceResidueIsKeptEvenWhenNegative) {
  // One species with weight 0.3 and score 1.3 leaves a negative residue.
  const SiteStats s = gethill({0.3}, {1.3}, {1}, 1, nullptr);
  const double w = 0.3, u = 1.3;
  EXPECT_TRUE(SameBits(((w * u) * u - ((w * u) * (w * u)) / w) / w, s.sitevar[0]));
  EXPECT_LT(s.sitevar[0], 0.0);
}

TEST(GetHill, NoSpeciesGivesNonNumbersEverywhere) {
  // Found by fuzzing: the empty table's null address was offset to the
  // leftover sites or to a later panel (UndefinedBehaviorSanitizer reports
  // it), so the site counts reach both.
  for (int nsite : {11, 13, 8200}) {
    const SiteStats s = gethill({}, {}, {}, nsite, nullptr);
    for (int i = 0; i < nsite; ++i) {
      EXPECT_TRUE(std::isnan(s.meantol[i])) << nsite << " sites, site " << i;
      EXPECT_TRUE(std::isnan(s.sitevar[i])) << nsite << " sites, site " << i;
    }
  }
}

// Each kernel set and the plain transcription on the same table, species
// scores and tolerances.
void expect_plain_results(const RandomTable &t, const std::vector<double> &wa,
                          const std::vector<double> &tol) {
  SiteStats plain{std::vector<double>(t.nsite), std::vector<double>(t.nsite)};
  ref_GetHill(t.comm.data(), wa.data(), tol.data(), nullptr, &t.nsp, &t.nsite, plain.meantol.data(),
              plain.sitevar.data());
  for_each_kernel_set([&](const sedge::KernelSet &set) {
    SiteStats fast{std::vector<double>(t.nsite, kGarbage), std::vector<double>(t.nsite, kGarbage)};
    set.gethill(t.comm.data(), wa.data(), tol.data(), t.nsp, t.nsite, fast.meantol.data(),
                fast.sitevar.data());
    EXPECT_TRUE(SameBitsOrBothNaN(plain.meantol, fast.meantol));
    EXPECT_TRUE(SameBitsOrBothNaN(plain.sitevar, fast.sitevar));
  });
}

// Species scores and tolerances with awkward values too.
void expect_plain_results(const RandomTable &t, std::mt19937_64 &rng, double special_rate) {
  std::vector<double> wa(t.nsp), tol(t.nsp);
  for (int j = 0; j < t.nsp; ++j) {
    wa[j] = t.x[j % t.nsite] * 0.7 + awkward_value(rng, special_rate);
    tol[j] = awkward_value(rng, special_rate);
  }
  expect_plain_results(t, wa, tol);
}

TEST(GetHill, MatchesThePlainTranscriptionOnRandomShapes) {
  for_each_random_table([](const RandomTable &t) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    std::mt19937_64 rng(t.nsite * 1000 + t.nsp);
    expect_plain_results(t, rng, 0.05);
  });
}

TEST(GetHill, MatchesThePlainTranscriptionAtTheBlockingShapes) {
  for_each_blocking_table(4096, [](const RandomTable &t, std::mt19937_64 &rng) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    expect_plain_results(t, rng, 0.01);
  });
}

// Tables of 12 MB or more, whose cells are prefetched as lines read once:
// the shared ones, and here one species alone, and fewer sites than a
// panel ending in a vector of eight and three sites.
TEST(GetHill, MatchesThePlainTranscriptionOnPrefetchedShapes) {
  for_each_prefetched_table(4100, [](const RandomTable &t, std::mt19937_64 &rng) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    expect_plain_results(t, rng, 0.01);
  });
  std::mt19937_64 rng(4101);
  for (const Shape &shape : std::vector<Shape>{{1500013, 1}, {2011, 797}}) {
    SCOPED_TRACE(testing::Message() << shape.nsite << " x " << shape.nsp);
    expect_plain_results(random_table(rng, shape.nsite, shape.nsp, 0.01), rng, 0.01);
  }
}

TEST(GetHill, MatchesThePlainTranscriptionOnLargeShapes) {
  std::mt19937_64 rng(4097);
  for (int nsite : large_site_counts()) {
    for (int nsp : {1, 9, 17}) {
      SCOPED_TRACE(testing::Message() << nsite << " x " << nsp);
      expect_plain_results(random_table(rng, nsite, nsp, 0.01), rng, 0.0);
    }
  }
}

}  // namespace

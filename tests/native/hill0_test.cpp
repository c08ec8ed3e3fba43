#include <gtest/gtest.h>

#include <vector>

#include "bits.h"
#include "community.h"
#include "random_table.h"
#include "recorded.h"
#include "reference_kernels.h"
#include "sedge.h"
#include "test_scratch.h"

namespace {

struct Measured {
  std::vector<double> meantol, sitevar, segtol, segvar;
  std::vector<ScratchRequest> requests;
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
  const std::vector<ScratchRequest> expected{{12, 8}, {12, 8}, {30, 8}, {12, 8}};
  EXPECT_EQ(expected, m.requests);
}

TEST(Hill0, SegmentValuesAreSmoothedSumsOverSmoothedCounts) {
  const Community c = gradient_fixture(60, 40);
  const Measured m = measure(c, c.x);
  std::vector<double> sum_tol(20), sum_var(20), counts(20);
  segmnt(m.meantol.data(), m.sitevar.data(), c.x.data(), c.nsite, 20, sum_tol.data(),
         sum_var.data(), counts.data());
  smooth(sum_tol.data(), 20);
  smooth(sum_var.data(), 20);
  smooth(counts.data(), 20);
  for (int k = 0; k < 20; ++k) {
    EXPECT_TRUE(SameBits(sum_tol[k] / counts[k], m.segtol[k])) << k;
    EXPECT_TRUE(SameBits(sum_var[k] / counts[k], m.segvar[k])) << k;
  }
}

TEST(Hill0, MatchesTheResultRecordedForTheRTests) {
  const Community c = gradient_fixture(60, 40);
  const Measured m = measure(c, c.x);
  expect_recorded(
      "hill0-60x40.txt",
      {{"meantol", m.meantol}, {"sitevar", m.sitevar}, {"segtol", m.segtol}, {"segvar", m.segvar}});
}

TEST(Hill0, SitesAlikeInEverySegmentGiveTheirOwnValuesBack) {
  // 40 sites, two to a segment; every site holds two species of its own
  // with weights 1 and 3 at the site's score, so every site has tolerance 0
  // and no spread: the per-site values are all 0, and so are the means.
  Community c{40, 80, std::vector<double>(40 * 80, 0.0), {}};
  for (int i = 0; i < 40; ++i) {
    c.x.push_back(i);
    c.comm[static_cast<size_t>(2 * i) * 40 + i] = 1;
    c.comm[static_cast<size_t>(2 * i + 1) * 40 + i] = 3;
  }
  const Measured m = measure(c, c.x);
  for (int k = 0; k < 20; ++k) {
    EXPECT_TRUE(SameBits(0.0, m.segtol[k])) << k;
    EXPECT_TRUE(SameBits(0.0, m.segvar[k])) << k;
  }
}

TEST(Hill0, MatchesTheRoutineBuiltOnThePlainKernels) {
  for_each_random_table([](const RandomTable &t) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    const Community c{t.nsite, t.nsp, t.comm, t.x};
    const Measured fast = measure(c, c.x);
    Measured plain{std::vector<double>(c.nsite, kGarbage),
                   std::vector<double>(c.nsite, kGarbage),
                   std::vector<double>(20, kGarbage),
                   std::vector<double>(20, kGarbage),
                   {}};
    {
      ScratchCall call;
      ref_hill0(c.comm.data(), c.x.data(), &c.nsp, &c.nsite, plain.meantol.data(),
                plain.sitevar.data(), plain.segtol.data(), plain.segvar.data());
    }
    EXPECT_TRUE(SameBitsOrBothNaN(plain.meantol, fast.meantol));
    EXPECT_TRUE(SameBitsOrBothNaN(plain.sitevar, fast.sitevar));
    EXPECT_TRUE(SameBitsOrBothNaN(plain.segtol, fast.segtol));
    EXPECT_TRUE(SameBitsOrBothNaN(plain.segvar, fast.segvar));
  });
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bits.h"
#include "random_table.h"
#include "reference_kernels.h"
#include "sedge.h"

namespace {

struct Scores {
  std::vector<double> wa, tol;
};

Scores getwa(const std::vector<double> &comm, const std::vector<double> &x, int nsp, int nsite) {
  Scores s{std::vector<double>(nsp > 0 ? nsp : 0, kGarbage),
           std::vector<double>(nsp > 0 ? nsp : 0, kGarbage)};
  GetWA(comm.data(), x.data(), &nsp, &nsite, s.wa.data(), s.tol.data());
  return s;
}

TEST(GetWA, WeightedMeanAndStandardDeviationPerSpecies) {
  // Species 0: weights (1, 2, 1) on (0, 1, 2): S0 = 4, S1 = 4, S2 = 6.
  // Species 1: present at site 2 alone with weight 1: exactly its score, tol 0.
  // Species 2: absent: 0/0, without touching the others.
  const Scores s = getwa({1, 2, 1, 0, 0, 1, 0, 0, 0}, {0, 1, 2}, 3, 3);
  EXPECT_TRUE(SameBits(1.0, s.wa[0]));
  EXPECT_TRUE(SameBits(std::sqrt(0.5), s.tol[0]));
  EXPECT_TRUE(SameBits(2.0, s.wa[1]));
  EXPECT_TRUE(SameBits(0.0, s.tol[1]));
  EXPECT_TRUE(std::isnan(s.wa[2]));
  EXPECT_TRUE(std::isnan(s.tol[2]));
}

TEST(GetWA, NegativeVarianceResidueIsCutToZero) {
  // A single site with weight 0.3 at 1.3: the variance is a rounding residue.
  const double w = 0.3, x = 1.3;
  const double v = ((w * x) * x - ((w * x) * (w * x)) / w) / w;
  ASSERT_LT(v, 0.0) << "fixture must give a negative residue";
  const Scores s = getwa({w}, {x}, 1, 1);
  EXPECT_TRUE(SameBits(0.0, s.tol[0]));
}

TEST(GetWA, ProductsAreRoundedBeforeTheyAreAdded) {
  // On these inputs a fused multiply-add changes the tolerance's last bit, so
  // this fails in a build that contracts (e.g. -march=haswell without the
  // library's contraction guard).
  const std::vector<double> w{0.1, 0.7}, x{0.3, 1.1};
  double f1 = 0, f2 = 0;
  for (int i = 0; i < 2; ++i) {
    f1 = std::fma(w[i], x[i], f1);
    f2 = std::fma(w[i] * x[i], x[i], f2);
  }
  const double s0 = w[0] + w[1];
  const double fused_tol = std::sqrt(std::fma(-f1, f1 / s0, f2) / s0);
  const Scores s = getwa(w, x, 1, 2);
  EXPECT_TRUE(SameBits(from_bits(0x3ff0000000000001), s.wa[0]));
  EXPECT_TRUE(SameBits(from_bits(0x3fd0eecc87dbfa4d), s.tol[0]));
  EXPECT_FALSE(SameBits(fused_tol, s.tol[0]));
}

TEST(GetWA, CountsOfZeroOrBelow) {
  // No species: nothing is written.
  for (int nsp : {0, -2}) {
    int nsite = 3;
    double wa = kGarbage, tol = kGarbage;
    const std::vector<double> x{0, 1, 2};
    GetWA(nullptr, x.data(), &nsp, &nsite, &wa, &tol);
    EXPECT_TRUE(SameBits(kGarbage, wa));
    EXPECT_TRUE(SameBits(kGarbage, tol));
  }
  // No sites: every species gets 0/0. (Found by fuzzing: a negative count
  // once made the blocks address columns of a table that has none.)
  for (int nsite : {0, -1}) {
    const Scores empty = getwa({}, {}, 9, nsite);
    for (int j = 0; j < 9; ++j) {
      EXPECT_TRUE(std::isnan(empty.wa[j]));
      EXPECT_TRUE(std::isnan(empty.tol[j]));
    }
  }
}

TEST(GetWA, MatchesThePlainTranscriptionOnRandomShapes) {
  for_each_random_table([](const RandomTable &t) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    const Scores fast = getwa(t.comm, t.x, t.nsp, t.nsite);
    Scores plain{std::vector<double>(t.nsp), std::vector<double>(t.nsp)};
    ref_GetWA(t.comm.data(), t.x.data(), &t.nsp, &t.nsite, plain.wa.data(), plain.tol.data());
    EXPECT_TRUE(SameBitsOrBothNaN(plain.wa, fast.wa));
    EXPECT_TRUE(SameBitsOrBothNaN(plain.tol, fast.tol));
  });
}

}  // namespace

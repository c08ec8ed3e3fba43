/*
 * Runs WAexpand on small inputs and checks the species scores and tolerances it rewrites in place.
 * Most tests go through a wrapper that copies the vectors and returns the results, then compare
 * them with hand-worked values, stored shared cases or a preserved weighted mean. The
 * empty-species test calls the routine directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bits.h"
#include "sedge.h"
#include "shared_cases.h"

namespace {

struct Expanded {
  std::vector<double> wa, tol;
};

// wa and tol are taken by value, so the in-place update leaves the caller's vectors intact. rowsum
// needs one entry per x, colsum one per wa.
Expanded waexpand(const std::vector<double> &x, std::vector<double> wa, std::vector<double> tol,
                  const std::vector<double> &rowsum, const std::vector<double> &colsum,
                  double tot) {
  int nsp = static_cast<int>(wa.size());
  int nsite = static_cast<int>(x.size());
  WAexpand(x.data(), wa.data(), tol.data(), rowsum.data(), colsum.data(), &tot, &nsp, &nsite);
  return {wa, tol};
}

double weighted_mean(const std::vector<double> &v, const std::vector<double> &w, double tot) {
  double s = 0;
  for (size_t j = 0; j < v.size(); ++j) s += w[j] * v[j];
  return s / tot;
}

TEST(WAexpand, StretchesDeviationsByTheVarianceRatioAndTolerancesByItsRoot) {
  // Sites (0, 1, 2), equal totals: vx = 2/3. Species (0.5, 1.5), equal
  // totals: vw = 1/4, mean 1. Ratio k = 8/3.
  const Expanded e = waexpand({0, 1, 2}, {0.5, 1.5}, {1, 2}, {1, 1, 1}, {1.5, 1.5}, 3);
  // The deviation -0.5 becomes -0.5 * 8/3 = -4/3 about the mean 1, giving -1/3.
  EXPECT_NEAR(-1.0 / 3, e.wa[0], 1e-15);
  EXPECT_NEAR(7.0 / 3, e.wa[1], 1e-15);
  EXPECT_NEAR(std::sqrt(8.0 / 3), e.tol[0], 1e-15);
  EXPECT_NEAR(2 * std::sqrt(8.0 / 3), e.tol[1], 1e-15);
  EXPECT_NEAR(1.0, weighted_mean(e.wa, {1.5, 1.5}, 3), 1e-15);
}

TEST(WAexpand, CasesSharedWithTheRTests) {
  const std::vector<SharedCase> cases = shared_cases("waexpand");
  // Without this, an empty case list would pass with nothing checked.
  ASSERT_FALSE(cases.empty());
  for (const SharedCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.count("nsp"), static_cast<int>(c["wa"].size()));
    ASSERT_EQ(c.count("nsite"), static_cast<int>(c["x"].size()));
    const Expanded e = waexpand(c["x"], c["wa"], c["tol"], c["rowsum"], c["colsum"], c["tot"][0]);
    EXPECT_TRUE(SameBitsOrBothNaN(c["wa.out"], e.wa));
    EXPECT_TRUE(SameBitsOrBothNaN(c["tol.out"], e.tol));
  }
}

TEST(WAexpand, KeepsTheWeightedMeanOfSpeciesScores) {
  const std::vector<double> colsum{3, 1, 4, 1, 5}, wa{0.2, 1.7, 0.9, 2.4, 1.1};
  double tot = 0;
  for (double c : colsum) tot += c;
  // Row and column totals both sum to 14, matching tot.
  const Expanded e = waexpand({0, 0.5, 3, 1}, wa, {1, 1, 1, 1, 1}, {2, 5, 3, 4}, colsum, tot);
  EXPECT_NEAR(weighted_mean(wa, colsum, tot), weighted_mean(e.wa, colsum, tot), 1e-14);
}

TEST(WAexpand, NoSpeciesWritesNothing) {
  // One-element buffers make a stray write visible even though nsp is 0.
  std::vector<double> wa{kGarbage}, tol{kGarbage};
  int nsp = 0, nsite = 2;
  const double x[] = {0, 1}, rowsum[] = {1, 1}, tot = 2;
  WAexpand(x, wa.data(), tol.data(), rowsum, nullptr, &tot, &nsp, &nsite);
  EXPECT_TRUE(SameBits(kGarbage, wa[0]));
  EXPECT_TRUE(SameBits(kGarbage, tol[0]));
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bits.h"
#include "kernel_sets.h"
#include "random_table.h"
#include "reference_kernels.h"
#include "sedge.h"
#include "shared_cases.h"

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

TEST(GetWA, CasesSharedWithTheRTests) {
  const std::vector<SharedCase> cases = shared_cases("getwa");
  ASSERT_FALSE(cases.empty());
  for (const SharedCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Scores s = getwa(c["comm"], c["x"], c.count("nsp"), c.count("nsite"));
    EXPECT_TRUE(SameBitsOrBothNaN(c["wa"], s.wa));
    EXPECT_TRUE(SameBitsOrBothNaN(c["tol"], s.tol));
  }
}

TEST(GetWA, ProductsAreRoundedBeforeTheyAreAdded) {
  // On these inputs (a shared case) a fused multiply-add changes the
  // tolerance's last bit, so this fails in a build that contracts (e.g.
  // -march=haswell without the library's contraction guard).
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

// Each kernel set and the plain transcription on the same table.
void expect_plain_results(const RandomTable &t) {
  Scores plain{std::vector<double>(t.nsp), std::vector<double>(t.nsp)};
  ref_GetWA(t.comm.data(), t.x.data(), &t.nsp, &t.nsite, plain.wa.data(), plain.tol.data());
  for_each_kernel_set([&](const sedge::KernelSet &set) {
    Scores fast{std::vector<double>(t.nsp, kGarbage), std::vector<double>(t.nsp, kGarbage)};
    set.getwa(t.comm.data(), t.x.data(), t.nsp, t.nsite, fast.wa.data(), fast.tol.data());
    EXPECT_TRUE(SameBitsOrBothNaN(plain.wa, fast.wa));
    EXPECT_TRUE(SameBitsOrBothNaN(plain.tol, fast.tol));
  });
}

TEST(GetWA, MatchesThePlainTranscriptionOnRandomShapes) {
  for_each_random_table([](const RandomTable &t) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    expect_plain_results(t);
  });
}

TEST(GetWA, MatchesThePlainTranscriptionAtTheBlockingShapes) {
  for_each_blocking_table(2024, [](const RandomTable &t, std::mt19937_64 &) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    expect_plain_results(t);
  });
}

TEST(GetWA, MatchesThePlainTranscriptionOnLargeShapes) {
  for_each_prefetched_table(12001, [](const RandomTable &t, std::mt19937_64 &) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    expect_plain_results(t);
  });
}

}  // namespace

/*
 * Checks the site totals, species totals and grand total of a table, both through the public
 * Marginals and through the kernel sets directly. The shared and empty-table cases go through the
 * helper marginals(), which fills the outputs with garbage first so that an unwritten entry shows.
 * The random, blocking and large tables go to expect_plain_results(), which computes the totals
 * once with ref_Marginals and holds each kernel set to the same bits, any two NaNs counting as
 * equal.
 */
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

struct Totals {
  std::vector<double> rowsum, colsum;
  double tot = kGarbage;
};

Totals marginals(const std::vector<double> &comm, int nsp, int nsite) {
  Totals t;
  // A negative count would turn into a huge size in assign, so it gives an empty vector instead.
  t.rowsum.assign(nsite > 0 ? nsite : 0, kGarbage);
  t.colsum.assign(nsp > 0 ? nsp : 0, kGarbage);
  Marginals(comm.data(), &nsp, &nsite, t.rowsum.data(), t.colsum.data(), &t.tot);
  return t;
}

TEST(Marginals, CasesSharedWithTheRTests) {
  const std::vector<SharedCase> cases = shared_cases("marginals");
  ASSERT_FALSE(cases.empty());
  for (const SharedCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Totals t = marginals(c["comm"], c.count("nsp"), c.count("nsite"));
    EXPECT_TRUE(SameBitsOrBothNaN(c["rowsum"], t.rowsum));
    EXPECT_TRUE(SameBitsOrBothNaN(c["colsum"], t.colsum));
    EXPECT_TRUE(SameBitsOrBothNaN(c["tot"], {t.tot}));
  }
}

TEST(Marginals, GrandTotalIsTheSumOfSiteTotalsNotOfSpeciesTotals) {
  for (const SharedCase &c : shared_cases("marginals.total-of-site-totals")) {
    const Totals t = marginals(c["comm"], c.count("nsp"), c.count("nsite"));
    // Floating-point addition depends on order, so the two ways of summing one table can differ in
    // the last bits. The second check makes sure that these cases really tell them apart.
    EXPECT_TRUE(SameBits(t.rowsum[0] + t.rowsum[1], t.tot));
    EXPECT_FALSE(SameBits(t.colsum[0] + t.colsum[1], t.tot));
  }
}

TEST(Marginals, EmptyCountZeroesTheOtherVectorAndTheTotal) {
  const std::vector<double> comm{1, 2, 3};
  const Totals no_species = marginals(comm, 0, 3);
  EXPECT_TRUE(SameBits({0, 0, 0}, no_species.rowsum));
  EXPECT_TRUE(SameBits(0, no_species.tot));
  // Found by fuzzing: a negative site count once made the species blocks
  // address columns before the table's start (an empty table has no data()).
  const Totals no_sites = marginals({}, 9, -1);
  EXPECT_TRUE(SameBits(std::vector<double>(9, 0.0), no_sites.colsum));
  EXPECT_TRUE(SameBits(0, no_sites.tot));
}

// Each kernel set and the plain transcription on the same table.
void expect_plain_results(const RandomTable &t) {
  Totals plain;
  plain.rowsum.resize(t.nsite);
  plain.colsum.resize(t.nsp);
  ref_Marginals(t.comm.data(), &t.nsp, &t.nsite, plain.rowsum.data(), plain.colsum.data(),
                &plain.tot);
  for_each_kernel_set([&](const sedge::KernelSet &set) {
    Totals fast;
    fast.rowsum.assign(t.nsite, kGarbage);
    fast.colsum.assign(t.nsp, kGarbage);
    // Called on the set itself, because Marginals would exercise only the set chosen for this
    // processor.
    set.marginals(t.comm.data(), t.nsp, t.nsite, fast.rowsum.data(), fast.colsum.data(), &fast.tot);
    EXPECT_TRUE(SameBitsOrBothNaN(plain.rowsum, fast.rowsum));
    EXPECT_TRUE(SameBitsOrBothNaN(plain.colsum, fast.colsum));
    EXPECT_TRUE(SameBitsOrBothNaN({plain.tot}, {fast.tot}));
  });
}

TEST(Marginals, MatchesThePlainTranscriptionOnRandomShapes) {
  for_each_random_table([](const RandomTable &t) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    expect_plain_results(t);
  });
}

TEST(Marginals, MatchesThePlainTranscriptionAtTheBlockingShapes) {
  // The generator is left unused: the totals need no input besides the table.
  for_each_blocking_table(8192, [](const RandomTable &t, std::mt19937_64 &) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    expect_plain_results(t);
  });
}

TEST(Marginals, MatchesThePlainTranscriptionOnLargeShapes) {
  for_each_prefetched_table(4099, [](const RandomTable &t, std::mt19937_64 &) {
    SCOPED_TRACE(testing::Message() << t.nsite << " x " << t.nsp);
    expect_plain_results(t);
  });
}

}  // namespace

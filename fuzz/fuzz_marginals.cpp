/*
 * Checks Marginals on random tables in three ways: the total against the sum of the returned site
 * totals, all three outputs against a plain transcription, and each runnable kernel set against
 * that same plain result.
 */
#include "harness.h"
#include "reference_kernels.h"
#include "sedge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  const int nsite = in.sites(-2, 40), nsp = in.count(-2, 40);
  const std::vector<double> comm = in.tiled(nsite > 0 && nsp > 0 ? nsite * nsp : 0);
  Guarded rowsum(nsite, -1.5), colsum(nsp, -1.5), tot(1, -1.5);
  within_time(
      [&] { Marginals(comm.data(), &nsp, &nsite, rowsum.data(), colsum.data(), tot.data()); });
  rowsum.check_guards("rowsum");
  colsum.check_guards("colsum");
  tot.check_guards("tot");
  // The grand total is the site totals summed in order.
  double sum = 0.0;
  // The order matters to the last bit: 1e16 + 1 + 1 from the left stays 1e16, while 1 + 1 + 1e16
  // gives 1e16 + 2.
  for (double r : rowsum.values()) sum += r;
  // NaN totals match whatever their payload. With no sites the sum is 0, and tot must be 0 rather
  // than its fill.
  check(same_bits(sum, tot[0]) || (sum != sum && tot[0] != tot[0]), "tot is not the sum of rowsum");
  // The blocked sweep gives the plain loops' bits.
  std::vector<double> plain_rowsum(rowsum.size()), plain_colsum(colsum.size()), plain_tot(1);
  ref_Marginals(comm.data(), &nsp, &nsite, plain_rowsum.data(), plain_colsum.data(),
                plain_tot.data());
  check(same_or_both_nan(plain_rowsum, rowsum.values()) &&
            same_or_both_nan(plain_colsum, colsum.values()) &&
            same_or_both_nan(plain_tot, tot.values()),
        "Marginals differs from its plain transcription");
  for_each_kernel_set([&](const sedge::KernelSet &set) {
    Guarded r(nsite, -1.5), c(nsp, -1.5), t(1, -1.5);
    set.marginals(comm.data(), nsp, nsite, r.data(), c.data(), t.data());
    for (const Guarded *g : {&r, &c, &t}) g->check_guards("output");
    check_set(same_or_both_nan(plain_rowsum, r.values()) &&
                  same_or_both_nan(plain_colsum, c.values()) &&
                  same_or_both_nan(plain_tot, t.values()),
              "Marginals", set.name);
  });
  return 0;
}

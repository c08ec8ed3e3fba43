/*
 * Checks WAexpand against an oracle on random scores, tolerances and totals.
 */
#include "harness.h"
#include "rescale_oracle.h"
#include "sedge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  const int nsite = in.sites(-2, 40), nsp = in.count(-2, 40);
  const std::vector<double> x = in.tiled(nsite), rowsum = in.tiled(nsite);
  // The totals are drawn independently, so rowsum, colsum and tot need not agree with one another.
  const std::vector<double> colsum = in.values(nsp), wa0 = in.values(nsp), tol0 = in.values(nsp);
  const double tot = in.value();
  Guarded wa(nsp, 0.0), tol(nsp, 0.0);
  for (int j = 0; j < nsp; ++j) {
    wa.data()[j] = wa0[j];
    tol.data()[j] = tol0[j];
  }
  within_time([&] {
    WAexpand(x.data(), wa.data(), tol.data(), rowsum.data(), colsum.data(), &tot, &nsp, &nsite);
  });
  wa.check_guards("wa");
  tol.check_guards("tol");
  // WAexpand works on wa and tol in place, so the oracle starts from the saved wa0 and tol0.
  oracle::SpeciesScores want{wa0, tol0};
  oracle::expand(x, {rowsum, colsum, tot}, want);
  check(same_or_both_nan(want.wa, wa.values()) && same_or_both_nan(want.tol, tol.values()),
        "WAexpand differs from its definition");
  return 0;
}

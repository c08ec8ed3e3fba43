/*
 * Runs hillstrtch on random tables, scores and iteration counts and checks it in stages: guards
 * and time on every input, the order and zero origin of the new scores where old and new are all
 * finite, and full agreement with an oracle that follows the definition. The oracle's one result
 * then serves every kernel set. Since x is rescaled in place, x0 keeps the original for each of
 * these runs.
 */
#include <algorithm>

#include "harness.h"
#include "rescale/with_kernels.h"
#include "rescale_oracle.h"
#include "sedge.h"
#include "test_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  // niter may be zero or negative, so a call asked for no iterations is tried as well.
  const int nsite = in.sites(-2, 40), nsp = in.count(-2, 20), niter = in.count(-2, 5);
  const std::vector<double> comm = in.tiled(nsite > 0 && nsp > 0 ? nsite * nsp : 0);
  const std::vector<double> x0 = in.tiled(nsite);
  // The oracle is handed the same -1.5 fill, so entries that neither side writes still agree.
  Guarded x(nsite, 0.0), meantol(nsite, -1.5), sitevar(nsite, -1.5), ticks(21, -1.5);
  Guarded segtol(45, -1.5), segvar(45, -1.5), segn(45, -1.5);
  for (int i = 0; i < nsite; ++i) x.data()[i] = x0[i];
  within_time([&] {
    ScratchCall call;
    hillstrtch(comm.data(), x.data(), &nsp, &nsite, &niter, meantol.data(), sitevar.data(),
               ticks.data(), segtol.data(), segvar.data(), segn.data());
  });
  for (const Guarded *g : {&x, &meantol, &sitevar, &ticks, &segtol, &segvar, &segn})
    g->check_guards("output");
  if (nsite < 1) return 0;
  const std::vector<double> out = x.values();
  // NaN and infinite scores have no usable order and are left out. The order test looks at every
  // pair, so it runs only up to 40 sites; 8300 sites would take about 69 million comparisons.
  if (finite(x0) && finite(out)) {
    // The rescaling is increasing: sites keep their order, and the lowest is 0.
    for (int i = 0; i < nsite && nsite <= 40; ++i)
      for (int k = 0; k < nsite; ++k)
        check(!(x0[i] < x0[k]) || out[i] <= out[k], "the order of the sites changed");
    check(*std::min_element(out.begin(), out.end()) == 0.0, "the smallest score is not 0");
  }
  // Everything the call wrote, against the rescaling done by its definition.
  const oracle::Rescaling want =
      oracle::hillstrtch(comm, nsp, nsite, niter,
                         {x0, std::vector<double>(nsite, -1.5), std::vector<double>(nsite, -1.5),
                          std::vector<double>(21, -1.5), std::vector<double>(45, -1.5),
                          std::vector<double>(45, -1.5), std::vector<double>(45, -1.5)});
  if (!want.settled) return 0;
  check(same_or_both_nan(want.x, out) && same_or_both_nan(want.ticks, ticks.values()) &&
            same_or_both_nan(want.meantol, meantol.values()) &&
            same_or_both_nan(want.sitevar, sitevar.values()) &&
            same_or_both_nan(want.segtol, segtol.values()) &&
            same_or_both_nan(want.segvar, segvar.values()) &&
            same_or_both_nan(want.segn, segn.values()),
        "hillstrtch differs from its definition");
  // The same over every kernel set.
  for_each_kernel_set([&](const sedge::KernelSet &set) {
    // xs is a fresh copy for each set because the call overwrites it; sharing one would feed a set
    // the previous set's rescaled scores.
    std::vector<double> xs = x0, m(nsite, -1.5), v(nsite, -1.5), tk(21, -1.5), st(45, -1.5),
                        sv(45, -1.5), sn(45, -1.5);
    {
      ScratchCall call;
      sedge::hillstrtch_with(set, comm.data(), xs.data(), &nsp, &nsite, &niter, m.data(), v.data(),
                             tk.data(), st.data(), sv.data(), sn.data());
    }
    check_set(same_or_both_nan(want.x, xs) && same_or_both_nan(want.ticks, tk) &&
                  same_or_both_nan(want.meantol, m) && same_or_both_nan(want.sitevar, v) &&
                  same_or_both_nan(want.segtol, st) && same_or_both_nan(want.segvar, sv) &&
                  same_or_both_nan(want.segn, sn),
              "hillstrtch", set.name);
  });
  return 0;
}

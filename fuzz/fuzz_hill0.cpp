/*
 * Runs hill0 on random tables and scores and compares its four outputs with an oracle that works
 * from the definition. Guards, the time limit and the unchanged x are checked on every input; the
 * comparison, and its repeat over the kernel sets, needs at least one site and an oracle result
 * marked settled.
 */
#include "harness.h"
#include "rescale/with_kernels.h"
#include "rescale_oracle.h"
#include "sedge.h"
#include "test_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  const int nsite = in.sites(-2, 40), nsp = in.count(-2, 20);
  const std::vector<double> comm = in.tiled(nsite > 0 && nsp > 0 ? nsite * nsp : 0);
  const std::vector<double> x0 = in.tiled(nsite);
  // segtol and segvar hold 20 entries whatever nsite is, so their upper guards begin right behind
  // entry 19.
  Guarded x(nsite, 0.0), meantol(nsite, -1.5), sitevar(nsite, -1.5), segtol(20, -1.5),
      segvar(20, -1.5);
  for (int i = 0; i < nsite; ++i) x.data()[i] = x0[i];
  within_time([&] {
    ScratchCall call;
    hill0(comm.data(), x.data(), &nsp, &nsite, meantol.data(), sitevar.data(), segtol.data(),
          segvar.data());
  });
  for (const Guarded *g : {&x, &meantol, &sitevar, &segtol, &segvar}) g->check_guards("output");
  // A NaN score must keep its payload too, as this compares bits.
  for (int i = 0; i < nsite; ++i) check(same_bits(x0[i], x[i]), "hill0 changed x");
  if (nsite < 1) return 0;
  // Everything the call wrote, against the measurement done by its definition.
  const oracle::Profile want = oracle::hill0(comm, nsp, nsite, x0);
  if (!want.settled) return 0;
  check(same_or_both_nan(want.meantol, meantol.values()) &&
            same_or_both_nan(want.sitevar, sitevar.values()) &&
            same_or_both_nan(want.segtol, segtol.values()) &&
            same_or_both_nan(want.segvar, segvar.values()),
        "hill0 differs from its definition");
  // The same over every kernel set.
  for_each_kernel_set([&](const sedge::KernelSet &set) {
    Guarded m(nsite, -1.5), v(nsite, -1.5), st(20, -1.5), sv(20, -1.5);
    {
      // The block ends this ScratchCall before the results are compared, and the next kernel set
      // opens its own.
      ScratchCall call;
      sedge::hill0_with(set, comm.data(), x0.data(), &nsp, &nsite, m.data(), v.data(), st.data(),
                        sv.data());
    }
    check_set(same_or_both_nan(want.meantol, m.values()) &&
                  same_or_both_nan(want.sitevar, v.values()) &&
                  same_or_both_nan(want.segtol, st.values()) &&
                  same_or_both_nan(want.segvar, sv.values()),
              "hill0", set.name);
  });
  return 0;
}

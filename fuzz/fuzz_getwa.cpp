/*
 * Holds GetWA, called through the library and then with each runnable kernel set, to one plain
 * transcription's result on a random table, bit for bit except that NaNs match each other.
 */
#include "harness.h"
#include "reference_kernels.h"
#include "sedge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  const int nsite = in.sites(-2, 40), nsp = in.count(-2, 40);
  // Both counts must be positive: -2 times -2 would otherwise ask for 4 cells.
  const std::vector<double> comm = in.tiled(nsite > 0 && nsp > 0 ? nsite * nsp : 0);
  const std::vector<double> x = in.tiled(nsite);
  Guarded wa(nsp, -1.5), tol(nsp, -1.5);
  within_time([&] { GetWA(comm.data(), x.data(), &nsp, &nsite, wa.data(), tol.data()); });
  wa.check_guards("wa");
  tol.check_guards("tol");
  // Negative variance residues are cut to zero, so no tolerance is below 0.
  for (double t : tol.values()) check(!(t < 0.0), "negative tolerance");
  // These start at 0 and the library's outputs at -1.5, so an entry that neither routine writes
  // fails the comparison.
  std::vector<double> plain_wa(wa.size()), plain_tol(tol.size());
  ref_GetWA(comm.data(), x.data(), &nsp, &nsite, plain_wa.data(), plain_tol.data());
  check(same_or_both_nan(plain_wa, wa.values()) && same_or_both_nan(plain_tol, tol.values()),
        "GetWA differs from its plain transcription");
  for_each_kernel_set([&](const sedge::KernelSet &set) {
    Guarded w(nsp, -1.5), t(nsp, -1.5);
    set.getwa(comm.data(), x.data(), nsp, nsite, w.data(), t.data());
    w.check_guards("wa");
    t.check_guards("tol");
    check_set(same_or_both_nan(plain_wa, w.values()) && same_or_both_nan(plain_tol, t.values()),
              "GetWA", set.name);
  });
  return 0;
}

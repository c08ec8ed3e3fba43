#include <limits>

#include "harness.h"
#include "reference_kernels.h"
#include "sedge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  // With thousands of sites, up to 200 species: tables of 12 MB or more,
  // whose cells are prefetched as lines read once, are reached too.
  const int nsite = in.sites(-2, 40), nsp = in.count(-2, nsite >= 4090 ? 200 : 40);
  const std::vector<double> comm = in.tiled(nsite > 0 && nsp > 0 ? nsite * nsp : 0);
  const std::vector<double> wa = in.values(nsp), tol = in.values(nsp), x = in.tiled(nsite);
  Guarded meantol(nsite, -1.5), sitevar(nsite, -1.5);
  within_time([&] {
    GetHill(comm.data(), wa.data(), tol.data(), x.data(), &nsp, &nsite, meantol.data(),
            sitevar.data());
  });
  meantol.check_guards("meantol");
  sitevar.check_guards("sitevar");
  // The site scores are never read: poisoned ones change nothing.
  const std::vector<double> poison(x.size(), std::numeric_limits<double>::quiet_NaN());
  Guarded meantol2(nsite, -1.5), sitevar2(nsite, -1.5);
  GetHill(comm.data(), wa.data(), tol.data(), poison.data(), &nsp, &nsite, meantol2.data(),
          sitevar2.data());
  for (int i = 0; i < meantol.size(); ++i)
    check(same_bits(meantol[i], meantol2[i]) && same_bits(sitevar[i], sitevar2[i]),
          "GetHill depends on x");
  std::vector<double> plain_meantol(meantol.size()), plain_sitevar(sitevar.size());
  ref_GetHill(comm.data(), wa.data(), tol.data(), x.data(), &nsp, &nsite, plain_meantol.data(),
              plain_sitevar.data());
  // Every kernel set, the one the call took among them, gives the plain bits.
  for_each_kernel_set([&](const sedge::KernelSet &set) {
    Guarded m(nsite, -1.5), v(nsite, -1.5);
    set.gethill(comm.data(), wa.data(), tol.data(), nsp, nsite, m.data(), v.data());
    m.check_guards("meantol");
    v.check_guards("sitevar");
    check_set(
        same_or_both_nan(plain_meantol, m.values()) && same_or_both_nan(plain_sitevar, v.values()),
        "GetHill", set.name);
  });
  check(same_or_both_nan(plain_meantol, meantol.values()) &&
            same_or_both_nan(plain_sitevar, sitevar.values()),
        "GetHill differs from its plain transcription");
  return 0;
}

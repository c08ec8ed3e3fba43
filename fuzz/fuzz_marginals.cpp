#include "harness.h"
#include "sedge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  const int nsite = in.count(-2, 40), nsp = in.count(-2, 40);
  const std::vector<double> comm = in.values(nsite > 0 && nsp > 0 ? nsite * nsp : 0);
  Guarded rowsum(nsite, -1.5), colsum(nsp, -1.5), tot(1, -1.5);
  within_time(
      [&] { Marginals(comm.data(), &nsp, &nsite, rowsum.data(), colsum.data(), tot.data()); });
  rowsum.check_guards("rowsum");
  colsum.check_guards("colsum");
  tot.check_guards("tot");
  // The grand total is the site totals summed in order.
  double sum = 0.0;
  for (double r : rowsum.values()) sum += r;
  check(same_bits(sum, tot[0]) || (sum != sum && tot[0] != tot[0]), "tot is not the sum of rowsum");
  return 0;
}

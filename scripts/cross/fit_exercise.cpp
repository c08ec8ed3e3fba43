// Fits of fixed species with the response-fitting engine: every model's
// log-likelihood, one line per species and model, for the test command to
// compare across platforms (their exp and log1p differ in the last bits,
// so the fits agree to a relative tolerance, not bit for bit).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fit/fit_table.h"

int main() {
  const int nsite = 240, nsp = 6;
  std::vector<double> x(nsite), y(static_cast<std::size_t>(nsite) * nsp), M(nsp, 1.0);
  // A fixed sequence of uniform numbers, the same on every platform.
  std::uint64_t state = 12345;
  auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < nsite; ++i) x[i] = 10.0 * i / (nsite - 1) + 0.01 * uniform();
  for (int j = 0; j < nsp; ++j) {
    for (int i = 0; i < nsite; ++i) {
      const double t = x[i] / 10.0;
      const double mu[] = {0.3,
                           1 / (1 + std::exp(6 - 12 * t)),
                           0.7 / (1 + std::exp(20 * t - 14)),
                           std::exp(-40 * (t - 0.4) * (t - 0.4)),
                           t < 0.8 ? 0.9 : 0.0,
                           std::exp(-30 * (t - 0.3) * (t - 0.3)) * (t < 0.3 ? 1 : 0.6)};
      y[i + static_cast<std::size_t>(j) * nsite] = uniform() < mu[j] ? 1 : 0;
    }
  }
  sedgefit::TableInput in{};
  in.x = x.data();
  in.nsite = nsite;
  in.y = y.data();
  in.nsp = nsp;
  in.M = M.data();
  in.nrep = 1;
  in.family = sedgefit::Family::binomial;
  // The five models of the curve routine; the bimodal ones are searched
  // from many starts, where platforms may part at near-ties.
  for (int m = 0; m < 5; ++m) in.wanted[m] = true;
  std::vector<double> coef(nsp * sedgefit::nmodels * sedgefit::ncoef),
      loglik(nsp * sedgefit::nmodels);
  std::vector<int> at_limit(nsp * sedgefit::nmodels);
  for (double lim : {100.0, static_cast<double>(INFINITY)}) {
    in.lim = lim;
    sedgefit::fit_table(in, {coef.data(), loglik.data(), at_limit.data()}, [] {});
    for (int j = 0; j < nsp; ++j) {
      for (int m = 0; m < 5; ++m)
        std::printf("lim %g species %d model %d %.17g\n", lim, j + 1, m + 1, loglik[j + nsp * m]);
    }
  }
  return 0;
}

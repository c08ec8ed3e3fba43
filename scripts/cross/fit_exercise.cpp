// Fits of fixed species with the response-fitting engine, one line per
// value, for the test command to compare across platforms and builds of the
// likelihood (their exp and log1p, and the lanes of their sums, differ in
// the last bits, so the fits agree to a tolerance, not bit for bit): each
// model's log-likelihood, coefficients and curve at the sites, and the
// model AICc chooses. The one argument names the build of the likelihood
// ("plain", "avx2", "avx512"; default the processor's widest); a build the
// processor cannot run exits with status 77.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fit/fit_table.h"
#include "fit/response_curve.h"

int main(int argc, char **argv) {
  if (argc > 1) {
    const sedgefit::LikelihoodBuild *builds[sedgefit::max_likelihood_builds];
    const int n = sedgefit::runnable_likelihood_builds(builds);
    const sedgefit::LikelihoodBuild *wanted = nullptr;
    for (int k = 0; k < n; ++k)
      if (std::strcmp(builds[k]->name, argv[1]) == 0) wanted = builds[k];
    if (!wanted) return 77;
    sedgefit::use_likelihood(wanted);
  }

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
  std::vector<int> at_limit(nsp * sedgefit::nmodels), step(at_limit), at_bound(at_limit),
      steps(at_limit), ended(at_limit);
  for (double lim : {100.0, static_cast<double>(INFINITY)}) {
    in.lim = lim;
    sedgefit::fit_table(in,
                        {coef.data(), loglik.data(), at_limit.data(), step.data(), at_bound.data(),
                         steps.data(), ended.data()},
                        [] {});
    for (int j = 0; j < nsp; ++j) {
      int chosen = 0;
      double best = INFINITY;
      for (int m = 0; m < 5; ++m) {
        const double ll = loglik[j + nsp * m];
        std::printf("loglik lim %g species %d model %d %.17g\n", lim, j + 1, m + 1, ll);
        double c[sedgefit::ncoef];
        for (int k = 0; k < sedgefit::ncoef; ++k) {
          c[k] = coef[j + nsp * (m + sedgefit::nmodels * k)];
          std::printf("coef lim %g species %d model %d %d %.17g\n", lim, j + 1, m + 1, k, c[k]);
        }
        for (int i = 0; i < nsite; ++i) {
          std::printf("curve lim %g species %d model %d %d %.17g\n", lim, j + 1, m + 1, i,
                      sedgefit::curve_value(m + 1, c, x[i]));
        }
        // AICc, with k the model's parameters.
        const double k = sedgefit::params_of(m + 1);
        const double aicc = -2 * ll + 2 * k + 2 * k * (k + 1) / (nsite - k - 1);
        if (aicc < best) {
          best = aicc;
          chosen = m + 1;
        }
      }
      std::printf("chosen lim %g species %d %d\n", lim, j + 1, chosen);
    }
  }
  return 0;
}

// The response-fitting engine on random tables, positions, trials and
// weights of the kinds fit_responses() lets through: it never crashes, and
// every fit has finite coefficients and a finite log-likelihood that
// respects the nesting of the models, and binomial fits of the bimodal
// models stay at or below 1 at every site.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fit/fit_table.h"
#include "fit/response_curve.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  const int nsite = in.count(2, 300), nsp = in.count(1, 3);
  std::vector<double> x(nsite);
  for (int i = 0; i < nsite; ++i) {
    const double v = in.value();
    x[i] = std::isfinite(v) && std::fabs(v) < 1e6 ? v : i;
  }
  x[0] = 0;
  x[nsite - 1] = std::fabs(x[nsite - 1]) + 1;  // at least two distinct positions
  const bool poisson = in.count(0, 1) == 1;
  std::vector<double> M(nsp), y(static_cast<std::size_t>(nsite) * nsp);
  for (int j = 0; j < nsp; ++j) {
    M[j] = in.count(1, 20);
    const bool decimal = !poisson && in.count(0, 3) == 0;
    for (int i = 0; i < nsite; ++i) {
      const double share = in.count(0, 8) / 8.0;
      double v = decimal ? share * M[j] : std::round(share * M[j]);
      y[i + static_cast<std::size_t>(j) * nsite] = v;
    }
    y[static_cast<std::size_t>(j) * nsite + in.count(0, nsite - 1)] =
        M[j];  // one occurrence at least
  }
  const int nrep = in.count(0, 2);
  std::vector<double> weight(static_cast<std::size_t>(nsite) * nrep);
  for (double &w : weight) w = in.count(0, 3);
  sedgefit::TableInput table{};
  table.x = x.data();
  table.nsite = nsite;
  table.y = y.data();
  table.nsp = nsp;
  table.M = M.data();
  table.weight = nrep ? weight.data() : nullptr;
  table.nrep = nrep ? nrep : 1;
  table.family = poisson ? sedgefit::Family::poisson : sedgefit::Family::binomial;
  // The bimodal models in a quarter of the inputs: their many starts take
  // ten times as long as the other models, which would cut the inputs a
  // run tries to a tenth.
  const bool bimodal = in.count(0, 3) == 0;
  for (int m = 1; m <= sedgefit::nmodels; ++m) table.wanted[m - 1] = m <= 5 || bimodal;
  const int lim = in.count(0, 3);
  table.lim = lim == 0 ? INFINITY : lim == 1 ? 100 : in.count(1, 1000000);
  const std::size_t units = static_cast<std::size_t>(nsp) * table.nrep;
  constexpr int nmodels = sedgefit::nmodels, ncoef = sedgefit::ncoef;
  std::vector<double> coef(units * nmodels * ncoef), loglik(units * nmodels);
  std::vector<int> at_limit(units * nmodels), step(units * nmodels), at_bound(units * nmodels),
      steps(units * nmodels), ended(units * nmodels);
  sedgefit::fit_table(table,
                      {coef.data(), loglik.data(), at_limit.data(), step.data(), at_bound.data(),
                       steps.data(), ended.data()},
                      [] {});
  const double lowest = *std::min_element(x.begin(), x.end());
  const double highest = *std::max_element(x.begin(), x.end());
  for (std::size_t u = 0; u < units; ++u) {
    const double *ll = &loglik[u];
    auto at = [&](int model) { return ll[units * (model - 1)]; };
    for (int m = 1; m <= nmodels; ++m) {
      if (!table.wanted[m - 1]) continue;
      check(std::isfinite(at(m)) || at(m) == -INFINITY, "a log-likelihood is NaN or +Inf");
      double c[ncoef];
      for (int k = 0; k < ncoef; ++k) {
        c[k] = coef[u + units * (m - 1 + nmodels * k)];
        check(std::isfinite(c[k]), "a coefficient is not finite");
      }
      check((m != 4 && m != 5) || c[1] + c[3] >= 0,
            "a model 4 or 5 fit is not in its reported form");
      const std::size_t cell = u + units * (m - 1);
      check(at_limit[cell] == (step[cell] || at_bound[cell]), "at_limit is not a step or a bound");
      check(!at_bound[cell] || std::isfinite(table.lim), "a fit without a limit is at the bound");
      check(steps[cell] >= 0 && ended[cell] >= 1 && ended[cell] <= 4,
            "a search record is out of its range");
      if (m >= 6 && !poisson) {
        // At the sites of the sample (on the range of all sites scaled to
        // [0, 1], where the bimodal models are defined), rounding on the way
        // to that scale aside.
        const std::size_t rep = u / nsp;
        for (int i = 0; i < nsite; ++i) {
          if (nrep && weight[rep * nsite + i] == 0) continue;
          const double t = sedgefit::unit_position(x[i], lowest, highest);
          check(sedgefit::curve_value(m, c, t) <= 1 + 1e-12, "a bimodal fit is above 1");
        }
      }
    }
    check(at(2) >= at(1) && at(3) >= at(2) && at(4) >= at(2) && at(5) >= at(3) && at(5) >= at(4) &&
              (!bimodal || at(7) >= at(6)),
          "the log-likelihoods do not respect the nesting");
  }
  return 0;
}

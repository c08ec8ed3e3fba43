/*
 * Scales the gradient once, then fits each species under each bootstrap sample against it and
 * scatters the wanted models' results into the caller's column-major arrays.
 */
#include "fit/fit_table.h"

#include <cstddef>

namespace sedgefit {

void fit_table(const TableInput &in, const TableOutput &out, const std::function<void()> &poll) {
  const Gradient gradient = make_gradient(in.x, in.nsite, in.lim);
  const std::ptrdiff_t units = static_cast<std::ptrdiff_t>(in.nsp) * in.nrep;
  for (int rep = 0; rep < in.nrep; ++rep) {
    const double *weight =
        in.weight ? in.weight + static_cast<std::ptrdiff_t>(rep) * in.nsite : nullptr;
    for (int j = 0; j < in.nsp; ++j) {
      // A throw here leaves the cells of earlier fits written, and unwinding frees the gradient.
      poll();
      SpeciesFit fit;
      fit_species(gradient, in.y + static_cast<std::ptrdiff_t>(j) * in.nsite, in.M[j], weight,
                  in.family, in.wanted, fit);
      const std::ptrdiff_t u = j + static_cast<std::ptrdiff_t>(in.nsp) * rep;
      for (int k = 0; k < nmodels; ++k) {
        // This also drops nested models that fit_species() fitted without their being asked for.
        if (!in.wanted[k]) continue;
        const ModelFit &f = fit.model[k];
        out.loglik[u + units * k] = f.loglik;
        out.at_limit[u + units * k] = f.at_limit ? 1 : 0;
        out.step[u + units * k] = f.step ? 1 : 0;
        out.at_bound[u + units * k] = f.at_bound ? 1 : 0;
        out.search_steps[u + units * k] = f.steps;
        out.search_end[u + units * k] = static_cast<int>(search_end(f));
        // With 6 units, model 3's second coefficient for u = 1 lands at 1 + 6 * (2 + 7 * 1) = 55.
        for (int c = 0; c < ncoef; ++c) out.coef[u + units * (k + nmodels * c)] = f.coef[c];
      }
    }
  }
}

}  // namespace sedgefit

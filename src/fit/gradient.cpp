#include "fit/gradient.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "fit/response_curve.h"

namespace sedgefit {

int rank_group(int rank, int n, int k) {
  // floor((rank + 1/2) k / n): never a whole number for odd k, so the
  // groups of reversed ranks are the groups reversed.
  return static_cast<int>(((2LL * rank + 1) * k) / (2LL * n));
}

Gradient make_gradient(const double *x, int nsite, double lim) {
  Gradient g;
  g.nsite = nsite;
  std::vector<int> order(nsite);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [x](int i, int j) { return x[i] < x[j]; });
  g.position.assign(nsite, 0);
  for (int k = 0; k < nsite; ++k) {
    const int i = order[k];
    if (g.x.empty() || x[i] != g.x.back()) g.x.push_back(x[i]);
    g.position[i] = static_cast<int>(g.x.size()) - 1;
  }
  const int nu = static_cast<int>(g.x.size());
  // Halved first, so that neither the sum nor the difference overflows.
  g.mid = g.x.front() / 2 + g.x.back() / 2;
  g.range = 2 * (g.x.back() / 2 - g.x.front() / 2);
  g.s.resize(nu);
  for (int k = 0; k < nu; ++k) g.s[k] = (g.x[k] - g.mid) / g.range;
  for (auto [pooling, count] :
       {std::pair{&g.coarse, coarse_stretches}, {&g.medium, medium_stretches}}) {
    if (nu <= 2 * count) continue;
    pooling->count = count;
    pooling->stretch.resize(nu);
    for (int k = 0; k < nu; ++k) pooling->stretch[k] = rank_group(k, nu, count);
  }
  g.fifth.resize(nu);
  for (int k = 0; k < nu; ++k) g.fifth[k] = rank_group(k, nu, 5);
  if (std::isfinite(lim)) {
    g.slope_bound = lim;
    g.limited = true;
  } else {
    // Slopes of 40 over the shortest distance between sites make every site
    // lie within exp(-20) of a step's limits: steeper tells nothing more.
    double gap = 1.0;
    for (int k = 1; k < nu; ++k) gap = std::min(gap, g.s[k] - g.s[k - 1]);
    g.slope_bound = std::min(std::max(40.0 / gap, default_lim), 1e6);
  }
  // A curve as steep as allowed can rise or fall anywhere on the gradient,
  // and a factor can be exactly 1 over all of it.
  g.intercept_bound = g.slope_bound + vanishing;
  return g;
}

}  // namespace sedgefit

// The gradient shared by every species of a call: its distinct positions
// scaled to [-1/2, 1/2], the stretches that pool them for the search, and
// the bounds of the parameters there. Centred, the gradient reversed is the
// same numbers negated, bit for bit, and every search on it the mirror
// image of the search on the gradient as given.
#ifndef SEDGE_FIT_GRADIENT_H
#define SEDGE_FIT_GRADIENT_H

#include <vector>

namespace sedgefit {

struct Gradient {
  int nsite = 0;
  std::vector<int> position;  // of each site: the index of its distinct position
  std::vector<double> x;      // distinct positions, increasing
  std::vector<double> s;      // the same scaled to [-1/2, 1/2]
  double mid = 0, range = 0;  // s = (x - mid) / range
  // Pooling of the distinct positions into stretches: few for the search,
  // more for climbing the candidates it finds (empty where there are too
  // few positions for it to pay: the distinct positions themselves).
  struct Pooling {
    std::vector<int> stretch;
    int count = 0;
  };
  Pooling coarse, medium;
  std::vector<int> fifth;      // the distinct positions in five equal-count groups
  double slope_bound = 0;      // |b|, |d| at most this on the scaled gradient
  double intercept_bound = 0;  // |a|, |c| at most this, a and c taken at its middle
  bool limited = false;        // the slope bound is the caller's `lim`, not the sites'
};

// Stretches hold equal numbers of distinct positions, a count that is odd,
// so that the gradient reversed pools exactly the same positions together.
constexpr int coarse_stretches = 51, medium_stretches = 201;

// The largest slope of R's default `lim`; without a limit, slopes go at
// least this far.
constexpr double default_lim = 100.0;

// `lim`: the largest slope on the scaled gradient; infinite to follow
// suprema at infinite parameters as far as the distances between sites
// tell them apart. x must hold at least two distinct finite values.
Gradient make_gradient(const double *x, int nsite, double lim);

// Group of each of n ranked items among k groups of equal count, mirrored
// exactly when the ranks are reversed (k odd).
int rank_group(int rank, int n, int k);

}  // namespace sedgefit

#endif

// What a fitted curve says about a species over the sampled range: its
// optimum, top and pessimum, expectancy, steepest slope and niche limits,
// from the curve's values on a fine grid and at the sites, refined by
// bisection (crossings and the peak) and golden-section search (the
// steepest slope), with the arithmetic of the compiled curve routines.
#ifndef SEDGE_FIT_CURVE_FEATURES_H
#define SEDGE_FIT_CURVE_FEATURES_H

#include <vector>

namespace sedgefit {

// Intervals of the regular grid over the range (Simpson's rule for the
// expectancy runs on it).
constexpr int feature_intervals = 1024;

// A plateau (model 3) is where the curve is within this share of its top.
constexpr double plateau_share = 0.05;

// NaN stands for a feature that the curve does not have (no optimum of a
// flat curve, a limit beyond the range, a second peak of a curve with one);
// optimum_at_end is 1, 0 or NaN. The optimum of a bimodal curve is its
// higher peak, optimum2 the other and the pessimum the lowest point between
// them.
namespace feature {
enum Index : int {
  optimum,
  optimum_from,
  optimum_to,
  optimum2,
  optimum_at_end,
  top,
  pessimum,
  pessimum_at,
  expectancy,
  max_slope,
  max_slope_at,
  lower1,
  upper1,
  lower2,
  upper2,
  count
};
}  // namespace feature

struct CurveFeatures {
  double value[feature::count];
  double &operator[](feature::Index k) { return value[k]; }
  double operator[](feature::Index k) const { return value[k]; }
};

// The grid over [lo, hi] and the sites inside it, sorted, each once: the
// points where every curve of a range is evaluated.
std::vector<double> feature_points(double lo, double hi, const double *sites, int nsites);

// The features of model `model` (1 to 7) with coefficients a, b, c, d, f
// on the scale of x (models 6 and 7: on [lo, hi] scaled to [0, 1]) over
// [lo, hi], on the scale of mu; without `full` only the
// optimum and the limits (for the resamples), the rest NaN. A curve with a
// coefficient of its model that is not finite has none.
CurveFeatures curve_features(int model, const double *coef, double lo, double hi,
                             const std::vector<double> &points, bool full);

}  // namespace sedgefit

#endif

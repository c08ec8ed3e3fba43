#include "fit/curve_features.h"

#include <algorithm>
#include <cmath>

#include "fit/response_curve.h"
#include "response/curve_value.h"

namespace sedgefit {
namespace {

// How each model's optimum is found: the flat curve has none, the sigmoid
// is highest at one end of the range, model 3 has a plateau, the unimodal
// curves a peak and the bimodal ones up to two.
enum class Rule { none, end, plateau, peak, bimodal };

Rule rule_of(int model) {
  return model == 1   ? Rule::none
         : model == 2 ? Rule::end
         : model == 3 ? Rule::plateau
         : model <= 5 ? Rule::peak
                      : Rule::bimodal;
}

// The curve at positions x of the range [lo, hi]; models 6 and 7 take
// their positions on the range scaled to [0, 1].
struct Curve {
  int model;
  const double *coef;
  double lo, hi;
  double position(double x) const { return model <= 5 ? x : unit_position(x, lo, hi); }
  double at(double x) const { return curve_value(model, coef, position(x)); }
  // The flat curve's slope is +0; a bimodal one's is the sum of its two
  // humps', each of model 5's form, the second at t - d, over the width of
  // the range. `mu`, the curve at x where it is known already, spares
  // evaluating it again.
  double slope(double x) const { return slope(x, model <= 5 ? at(x) : 0.0); }
  double slope(double x, double mu) const {
    const double a = coef[0], b = coef[1], c = coef[2], d = coef[3];
    if (model == 1) return 0.0;
    if (model <= 5) return sedge_response::curve_slope(model, a, b, c, d, x, mu);
    const double f = model == 7 ? coef[4] : b, t = position(x), shifted = t - d;
    return (sedge_response::curve_slope(5, a, b, c, b, t,
                                        sedge_response::curve_value(5, a, b, c, b, t)) +
            sedge_response::curve_slope(5, a, b, c, f, shifted,
                                        sedge_response::curve_value(5, a, b, c, f, shifted))) /
           (hi - lo);
  }
};

// The point between lo and hi where below(at) turns from true to false,
// halving the interval 64 times.
template <class Below>
double bisect(double lo, double hi, Below below) {
  for (int i = 0; i < 64; ++i) {
    const double mid = lo + (hi - lo) / 2;
    if (below(mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo + (hi - lo) / 2;
}

// Where f is highest between lo and hi, by golden-section search (f is
// taken to be unimodal there).
template <class F>
double golden_max(F f, double lo, double hi) {
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 90; ++i) {
    const double left = hi - ratio * (hi - lo);
    const double right = lo + ratio * (hi - lo);
    if (f(left) >= f(right)) {
      hi = right;
    } else {
      lo = left;
    }
  }
  return lo + (hi - lo) / 2;
}

// The first of the largest, as R's max.col(ties.method = "first") picks it.
template <class F>
size_t first_largest(size_t n, F value) {
  size_t best = 0;
  for (size_t k = 1; k < n; ++k) {
    if (value(k) > value(best)) best = k;
  }
  return best;
}

// The peak at point k, refined by the change of sign of the slope where it
// lies between two points.
double refined_peak(const Curve &curve, const std::vector<double> &points, size_t k) {
  if (k == 0 || k + 1 == points.size()) return points[k];
  return bisect(points[k - 1], points[k + 1], [&](double x) { return curve.slope(x) > 0; });
}

// The two highest peaks of a bimodal curve among the points (a point above
// the one before it and not below the one after), each refined, and the
// lowest point between them, refined by the change of sign of the slope
// where that is lower still.
void bimodal_peaks(const Curve &curve, const std::vector<double> &points,
                   const std::vector<double> &heights, CurveFeatures &out) {
  const size_t np = points.size();
  std::vector<double> ranked(np, -INFINITY);
  for (size_t k = 0; k < np; ++k) {
    const double left = k > 0 ? heights[k - 1] : -INFINITY;
    const double right = k + 1 < np ? heights[k + 1] : -INFINITY;
    if (heights[k] > left && heights[k] >= right) ranked[k] = heights[k];
  }
  const size_t best = first_largest(np, [&](size_t k) { return ranked[k]; });
  ranked[best] = -INFINITY;
  const size_t next = first_largest(np, [&](size_t k) { return ranked[k]; });
  out[feature::optimum] = out[feature::optimum_from] = out[feature::optimum_to] =
      refined_peak(curve, points, best);
  out[feature::optimum_at_end] = best > 0 && best + 1 < np ? 0.0 : 1.0;
  out[feature::top] = std::max(curve.at(out[feature::optimum]), heights[best]);
  if (!std::isfinite(ranked[next])) return;
  out[feature::optimum2] = refined_peak(curve, points, next);
  const size_t from = std::min(best, next), to = std::max(best, next);
  size_t dip = from;
  for (size_t k = from + 1; k <= to; ++k) {
    if (heights[k] < heights[dip]) dip = k;
  }
  const double dip_at = bisect(points[dip > 0 ? dip - 1 : 0], points[std::min(dip + 1, np - 1)],
                               [&](double x) { return curve.slope(x) < 0; });
  const double refined = curve.at(dip_at);
  const bool lower = dip > from && dip < to && refined <= heights[dip];
  out[feature::pessimum] = lower ? refined : heights[dip];
  out[feature::pessimum_at] = lower ? dip_at : points[dip];
}

// Where a curve first rises to `target` from the low end of the range and
// last falls below it towards the high end, by bisection between points;
// none where the curve is at the target at that end.
void outer_crossings(const Curve &curve, const std::vector<double> &points,
                     const std::vector<double> &heights, double target, double *lower,
                     double *upper) {
  const size_t np = points.size();
  size_t first = 0, last = np - 1;
  while (first < np && !(heights[first] >= target)) ++first;
  while (last > 0 && !(heights[last] >= target)) --last;
  // No point at the target: as R's max.col() of a row without any, the
  // first point and the last.
  if (first == np) {
    first = 0;
    last = np - 1;
  }
  if (first > 0) {
    *lower =
        bisect(points[first - 1], points[first], [&](double x) { return curve.at(x) < target; });
  }
  if (last + 1 < np) {
    *upper =
        bisect(points[last], points[last + 1], [&](double x) { return curve.at(x) >= target; });
  }
}

}  // namespace

std::vector<double> feature_points(double lo, double hi, const double *sites, int nsites) {
  std::vector<double> points;
  for (int k = 0; k < feature_intervals; ++k) {
    points.push_back(lo + (hi - lo) * k / feature_intervals);
  }
  points.push_back(hi);
  for (int i = 0; i < nsites; ++i) {
    if (sites[i] >= lo && sites[i] <= hi) points.push_back(sites[i]);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

CurveFeatures curve_features(int model, const double *coef, double lo, double hi,
                             const std::vector<double> &points, bool full) {
  const double missing = NAN;
  CurveFeatures out;
  std::fill_n(out.value, feature::count, missing);
  for (int k = 0; k < (model == 7 ? 5 : 4); ++k) {
    if (!std::isfinite(coef[k])) return out;
  }
  const Curve curve{model, coef, lo, hi};
  const size_t np = points.size();
  std::vector<double> heights(np);
  for (size_t k = 0; k < np; ++k) heights[k] = curve.at(points[k]);
  const double at_lo = curve.at(lo), at_hi = curve.at(hi);
  const Rule rule = rule_of(model);
  const size_t lowest = first_largest(np, [&](size_t k) { return -heights[k]; });
  out[feature::pessimum] = heights[lowest];
  out[feature::pessimum_at] = points[lowest];
  double from = missing, to = missing;
  if (rule == Rule::bimodal) {
    bimodal_peaks(curve, points, heights, out);
  } else if (rule == Rule::none) {
    out[feature::top] = at_lo;
  } else if (rule == Rule::end || rule == Rule::plateau) {
    // Monotone: highest at the end where it is higher (none where flat).
    const bool rising = at_hi > at_lo, falling = at_hi < at_lo;
    out[feature::top] = std::max(at_lo, at_hi);
    out[feature::optimum_at_end] = rising || falling ? 1.0 : 0.0;
    const double end = rising ? hi : falling ? lo : missing;
    if (rule == Rule::end) {
      from = to = end;
    } else {
      const double target = (1 - plateau_share) * out[feature::top];
      if (rising) {
        from =
            at_lo >= target ? lo : bisect(lo, hi, [&](double x) { return curve.at(x) < target; });
        to = hi;
      } else if (falling) {
        from = lo;
        to = at_hi >= target ? hi : bisect(lo, hi, [&](double x) { return curve.at(x) >= target; });
      }
    }
    out[feature::optimum] = rule == Rule::end ? end : (from + to) / 2;
  } else {
    // The highest of the sites and the grid brackets the peak even where
    // the curve underflows away from it; the slope's change of sign then
    // pins it down.
    const size_t best = first_largest(np, [&](size_t k) { return heights[k]; });
    const bool inside = best > 0 && best + 1 < np;
    double optimum = points[best];
    if (inside) {
      optimum =
          bisect(points[best - 1], points[best + 1], [&](double x) { return curve.slope(x) > 0; });
    }
    out[feature::optimum] = from = to = optimum;
    out[feature::optimum_at_end] = inside ? 0.0 : 1.0;
    out[feature::top] = std::max(curve.at(optimum), heights[best]);
  }
  if (rule != Rule::none && rule != Rule::bimodal) {
    out[feature::optimum_from] = from;
    out[feature::optimum_to] = to;
  }
  if (rule == Rule::bimodal) {
    double *limits[2][2] = {{&out[feature::lower1], &out[feature::upper1]},
                            {&out[feature::lower2], &out[feature::upper2]}};
    for (int level = 1; level <= 2; ++level) {
      outer_crossings(curve, points, heights, out[feature::top] * std::exp(-level * level / 2.0),
                      limits[level - 1][0], limits[level - 1][1]);
    }
  } else if (rule != Rule::none) {
    const double inner_lo = std::isnan(from) ? lo : from, inner_hi = std::isnan(to) ? hi : to;
    double *limits[2][2] = {{&out[feature::lower1], &out[feature::upper1]},
                            {&out[feature::lower2], &out[feature::upper2]}};
    for (int level = 1; level <= 2; ++level) {
      // Curves are log-concave: each side crosses a level at most once.
      const double target = out[feature::top] * std::exp(-level * level / 2.0);
      if (at_lo < target) {
        *limits[level - 1][0] =
            bisect(lo, inner_lo, [&](double x) { return curve.at(x) < target; });
      }
      if (at_hi < target) {
        *limits[level - 1][1] =
            bisect(inner_hi, hi, [&](double x) { return curve.at(x) >= target; });
      }
    }
  }
  if (!full) return out;

  // The expectancy by Simpson's rule on the regular grid, which the points
  // hold.
  double mass = 0.0, moment = 0.0;
  size_t k = 0;
  for (int g = 0; g <= feature_intervals; ++g) {
    const double x = g == feature_intervals ? hi : lo + (hi - lo) * g / feature_intervals;
    while (points[k] != x) ++k;
    const double w = g == 0 || g == feature_intervals ? 1.0 : g % 2 == 1 ? 4.0 : 2.0;
    mass += w * heights[k];
    moment += (w * x) * heights[k];
  }
  if (mass > 0) out[feature::expectancy] = moment / mass;

  std::vector<double> slopes(np);
  for (size_t j = 0; j < np; ++j) slopes[j] = curve.slope(points[j], heights[j]);
  const size_t steepest = first_largest(np, [&](size_t j) { return std::fabs(slopes[j]); });
  double at =
      golden_max([&](double x) { return std::fabs(curve.slope(x)); },
                 points[steepest > 0 ? steepest - 1 : 0], points[std::min(steepest + 1, np - 1)]);
  double value = curve.slope(at);
  // The grid point itself where the search found no steeper place.
  if (!(std::fabs(value) >= std::fabs(slopes[steepest]))) {
    at = points[steepest];
    value = slopes[steepest];
  }
  out[feature::max_slope] = value;
  if (value != 0) out[feature::max_slope_at] = at;
  return out;
}

}  // namespace sedgefit

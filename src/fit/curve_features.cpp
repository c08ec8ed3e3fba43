#include "fit/curve_features.h"

#include <algorithm>
#include <cmath>

#include "response/curve_value.h"

namespace sedgefit {
namespace {

// How each model's optimum is found: the flat curve has none, the sigmoid
// is highest at one end of the range, model 3 has a plateau and the
// unimodal curves a peak.
enum class Rule { none, end, plateau, peak };

Rule rule_of(int model) {
  return model == 1 ? Rule::none : model == 2 ? Rule::end : model == 3 ? Rule::plateau : Rule::peak;
}

struct Curve {
  unsigned model;
  double a, b, c, d;
  double at(double x) const { return sedge_response::curve_value(model, a, b, c, d, x); }
  // The flat curve's slope is +0.
  double slope(double x) const {
    return model == 1 ? 0.0 : sedge_response::curve_slope(model, a, b, c, d, x, at(x));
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
  std::fill_n(&out.optimum, feature_count, missing);
  for (int k = 0; k < 4; ++k) {
    if (!std::isfinite(coef[k])) return out;
  }
  const Curve curve{static_cast<unsigned>(model), coef[0], coef[1], coef[2], coef[3]};
  const size_t np = points.size();
  std::vector<double> heights(np);
  for (size_t k = 0; k < np; ++k) heights[k] = curve.at(points[k]);
  const double at_lo = curve.at(lo), at_hi = curve.at(hi);
  const Rule rule = rule_of(model);
  double from = missing, to = missing;
  if (rule == Rule::none) {
    out.top = at_lo;
  } else if (rule == Rule::end || rule == Rule::plateau) {
    // Monotone: highest at the end where it is higher (none where flat).
    const bool rising = at_hi > at_lo, falling = at_hi < at_lo;
    out.top = std::max(at_lo, at_hi);
    out.optimum_at_end = rising || falling ? 1.0 : 0.0;
    const double end = rising ? hi : falling ? lo : missing;
    if (rule == Rule::end) {
      from = to = end;
    } else {
      const double target = (1 - plateau_share) * out.top;
      if (rising) {
        from =
            at_lo >= target ? lo : bisect(lo, hi, [&](double x) { return curve.at(x) < target; });
        to = hi;
      } else if (falling) {
        from = lo;
        to = at_hi >= target ? hi : bisect(lo, hi, [&](double x) { return curve.at(x) >= target; });
      }
    }
    out.optimum = rule == Rule::end ? end : (from + to) / 2;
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
    out.optimum = from = to = optimum;
    out.optimum_at_end = inside ? 0.0 : 1.0;
    out.top = std::max(curve.at(optimum), heights[best]);
  }
  if (rule != Rule::none) {
    out.optimum_from = from;
    out.optimum_to = to;
  }
  out.pessimum = *std::min_element(heights.begin(), heights.end());
  if (rule != Rule::none) {
    const double inner_lo = std::isnan(from) ? lo : from, inner_hi = std::isnan(to) ? hi : to;
    double *limits[2][2] = {{&out.lower1, &out.upper1}, {&out.lower2, &out.upper2}};
    for (int level = 1; level <= 2; ++level) {
      // Curves are log-concave: each side crosses a level at most once.
      const double target = out.top * std::exp(-level * level / 2.0);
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
  if (mass > 0) out.expectancy = moment / mass;

  std::vector<double> slopes(np);
  for (size_t j = 0; j < np; ++j) slopes[j] = curve.slope(points[j]);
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
  out.max_slope = value;
  if (value != 0) out.max_slope_at = at;
  return out;
}

}  // namespace sedgefit

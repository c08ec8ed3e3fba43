#include "fit/starts.h"

#include <algorithm>
#include <cmath>

#include "fit/response_curve.h"

namespace sedgefit {
namespace {

double logit(double p) { return std::log(p / (1.0 - p)); }
double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Places along the gradient at which sigmoid starts rise or fall, symmetric
// about the middle.
constexpr double places[] = {-0.47, -0.4, -0.2, 0.0, 0.2, 0.4, 0.47};
constexpr double sigmoid_slope = 10.0;

// Model 5 with both factors' crossing points kept and their slopes made
// f and 1/f times as steep.
Start skewed(const Start &fit4, double f) {
  return {fit4[0] * f, fit4[1] * f, fit4[2] / f, fit4[1] / f};
}

}  // namespace

Start hump(double centre, double halfwidth, double steep, double high) {
  const double k = steep * halfwidth - logit(std::sqrt(high));
  return {-steep * (centre + halfwidth) + k, steep, steep * (centre - halfwidth) + k, 0.0};
}

Moments species_moments(const Sites &s, const int *fifth) {
  double y = 0, m = 0, yt = 0;
  double fifth_y[5] = {}, fifth_m[5] = {};
  for (int i = 0; i < s.n; ++i) {
    y += s.y[i];
    m += s.m[i];
    yt += s.y[i] * s.s[i];
    fifth_y[fifth[i]] += s.y[i];
    fifth_m[fifth[i]] += s.m[i];
  }
  Moments mom{};
  // No site counted at all (a sample without weight): nothing to fit.
  mom.phat = m > 0 ? std::min(y / m, 1.0) : 0.0;
  mom.centre = y > 0 ? yt / y : 0.0;
  double ss = 0;
  for (int i = 0; i < s.n; ++i) ss += s.y[i] * (s.s[i] - mom.centre) * (s.s[i] - mom.centre);
  mom.spread = std::max(y > 0 ? std::sqrt(ss / y) : 0.0, 0.02);
  double highest = 0;
  for (int k = 0; k < 5; ++k) {
    if (fifth_m[k] > 0) highest = std::max(highest, fifth_y[k] / fifth_m[k]);
  }
  mom.high = clamp(std::max(highest, mom.phat), 0.01, 0.99);
  return mom;
}

Start mirrored(int model, const Start &th) {
  switch (model) {
    case 1:
      return th;
    case 2:
    case 3:
      return {th[0], -th[1], th[2], 0.0};
    case 4:
      return {th[2], th[1], th[0], 0.0};
    default:
      return {th[2], th[3], th[0], th[1]};
  }
}

Start nested_start(int from, int to, const Start &th) {
  Start out = th;
  if (from == 1) out[1] = 0.0;
  if (from <= 2 && to == 3) out[2] = -vanishing;
  if (from <= 2 && to >= 4) {
    // Falling, the second factor is 1 all along; rising, the curve becomes
    // the second factor and the first is 1.
    const double slope = std::fabs(th[1]);
    if (th[1] >= 0) {
      out = {th[0], slope, -vanishing - slope / 2, slope};
    } else {
      out = {-vanishing - slope / 2, slope, th[0], slope};
    }
  }
  if (from == 3 && to == 5) out[3] = 0.0;
  if (from == 4 && to == 5) out[3] = out[1];
  return out;
}

Start plateau_start(const Moments &mom, const Start &fit2) {
  return {fit2[0] + std::log(mom.high), fit2[1], -logit(mom.high), 0};
}

std::vector<Start> shape_starts(int model, const Moments &mom, Family family, const Start &fit2,
                                const Start &fit4) {
  std::vector<Start> out;
  const double plateau = -logit(mom.high);
  if (model == 2 && family == Family::poisson) {
    for (double at : places)
      for (double b : {-sigmoid_slope, sigmoid_slope}) out.push_back({-b * at, b, 0, 0});
  }
  if (model == 3) {
    out.push_back(plateau_start(mom, fit2));
    out.push_back({-logit(clamp(mom.phat, 0.01, 0.99)), 0, 0, 0});
    for (double at : places)
      for (double b : {-sigmoid_slope, sigmoid_slope})
        out.push_back({-b * at + std::log(mom.high), b, plateau, 0});
  }
  if (model == 4) {
    const double steep = 2.0 / mom.spread;
    out.push_back(hump(mom.centre, mom.spread, steep, mom.high));
    out.push_back(hump(mom.centre, 2.0 * mom.spread, steep, mom.high));
    for (double at : {-0.4, -0.2, 0.0, 0.2, 0.4}) out.push_back(hump(at, 0.1, 20.0, mom.high));
  }
  if (model == 5) {
    for (double f : {1.5, 1.0 / 1.5, 3.0, 1.0 / 3.0}) out.push_back(skewed(fit4, f));
    // The sigmoid of model 2 cut off by a steep second factor.
    for (double at : places)
      for (double b : {-sigmoid_slope, sigmoid_slope}) out.push_back({fit2[0], fit2[1], b * at, b});
  }
  const size_t own = out.size();
  for (size_t k = 0; k < own; ++k) out.push_back(mirrored(model, out[k]));
  return out;
}

std::vector<Start> edge_starts(int model, const Sites &s, double slope, const Start &fit2) {
  int first = -1, last = -1;
  for (int i = 0; i < s.n; ++i) {
    if (s.y[i] > 0) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return {};
  const double before = first > 0 ? s.s[first - 1] : s.s[first] - 0.02;
  const double after = last < s.n - 1 ? s.s[last + 1] : s.s[last] + 0.02;
  const double low = (before + s.s[first]) / 2, high = (s.s[last] + after) / 2;
  const double share_first = s.y[first] / s.m[first], share_last = s.y[last] / s.m[last];
  // The intercept that puts a step's factor at `level` at the end site
  // itself: the step runs through it, where a site shared by successes and
  // failures holds the curve part of the way up.
  auto through = [](double level) { return -logit(clamp(level, 0.01, 0.99)); };
  if (model == 3) {
    // The species' share of the trials on the occupied side of the step.
    auto plateau = [&](bool above, double at) {
      double y = 0, m = 0;
      for (int i = 0; i < s.n; ++i) {
        if (above ? s.s[i] > at : s.s[i] < at) {
          y += s.y[i];
          m += s.m[i];
        }
      }
      return m > 0 ? clamp(y / m, 0.01, 0.99) : 0.5;
    };
    const double above = plateau(true, s.s[first]), below = plateau(false, s.s[last]);
    return {{slope * low, -slope, -logit(plateau(true, low)), 0},
            {-slope * high, slope, -logit(plateau(false, high)), 0},
            {through(share_first / above) + slope * s.s[first], -slope, -logit(above), 0},
            {through(share_last / below) - slope * s.s[last], slope, -logit(below), 0}};
  }
  // Model 4: a hump rising and falling there, as steep as allowed.
  if (model == 4) return {{-slope * high, slope, slope * low, 0}};
  // Model 2's curve at a site.
  auto mu2 = [&](int i) { return 1.0 / (1.0 + std::exp(fit2[0] + fit2[1] * s.s[i])); };
  return {{fit2[0], fit2[1], slope * low, slope},
          {-slope * high, slope, fit2[0], -fit2[1]},
          {fit2[0], fit2[1], through(share_first / mu2(first)) + slope * s.s[first], slope},
          {through(share_last / mu2(last)) - slope * s.s[last], slope, fit2[0], -fit2[1]}};
}

}  // namespace sedgefit

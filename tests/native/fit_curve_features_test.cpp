// The curve features against closed forms of curves with known parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fit/curve_features.h"

namespace {

using sedgefit::curve_features;
using sedgefit::feature_points;

TEST(FitCurveFeatures, PointsAreTheGridAndTheSitesInsideItEachOnce) {
  const double sites[] = {5.0, 2.5, -1.0, 12.0, 0.01};
  const std::vector<double> points = feature_points(0, 10, sites, 5);
  // 1025 grid points, 5.0 and 2.5 on the grid already, -1 and 12 outside.
  ASSERT_EQ(points.size(), 1026u);
  EXPECT_EQ(points.front(), 0.0);
  EXPECT_EQ(points.back(), 10.0);
  for (size_t k = 1; k < points.size(); ++k) EXPECT_LT(points[k - 1], points[k]);
}

TEST(FitCurveFeatures, SymmetricHumpAndSigmoidMatchTheirClosedForms) {
  const std::vector<double> points = feature_points(0, 10, nullptr, 0);
  // Model 4 (d = b) peaks at (c - a) / (2b) with top 1 / (1 + e^s)^2,
  // s = (a + c) / 2, and falls to k times its top where
  // cosh(b (x - optimum)) = ((1 + e^s)^2 / k - 1 - e^(2s)) / (2 e^s).
  const double a = -7, b = 1, c = 3, s = (a + c) / 2, optimum = (c - a) / (2 * b);
  const double hump[4] = {a, b, c, b};
  const sedgefit::CurveFeatures f = curve_features(4, hump, 0, 10, points, true);
  const auto half = [&](double k) {
    return std::acosh((std::pow(1 + std::exp(s), 2) / k - 1 - std::exp(2 * s)) /
                      (2 * std::exp(s))) /
           b;
  };
  EXPECT_NEAR(f[sedgefit::feature::optimum], optimum, 1e-9);
  EXPECT_EQ(f[sedgefit::feature::optimum_at_end], 0.0);
  EXPECT_NEAR(f[sedgefit::feature::top], 1 / std::pow(1 + std::exp(s), 2), 1e-12);
  EXPECT_NEAR(f[sedgefit::feature::lower1], optimum - half(std::exp(-0.5)), 1e-9);
  EXPECT_NEAR(f[sedgefit::feature::upper2], optimum + half(std::exp(-2.0)), 1e-9);
  // Symmetric about its optimum, which is the middle of the range.
  EXPECT_NEAR(f[sedgefit::feature::expectancy], 5.0, 1e-9);
  // A falling sigmoid 1 / (1 + e^(a + bx)) is highest at the low end and
  // crosses k times its top where e^(a + bx) = (1 + e^a) / k - 1; its
  // steepest slope -b/4 lies where a + bx = 0.
  const double sigmoid[4] = {-4, 0.9, 0, 0};
  const sedgefit::CurveFeatures g = curve_features(2, sigmoid, 0, 10, points, true);
  EXPECT_EQ(g[sedgefit::feature::optimum], 0.0);
  EXPECT_EQ(g[sedgefit::feature::optimum_at_end], 1.0);
  EXPECT_TRUE(std::isnan(g[sedgefit::feature::lower1]));
  EXPECT_NEAR(g[sedgefit::feature::upper1],
              (std::log((1 + std::exp(-4.0)) / std::exp(-0.5) - 1) + 4) / 0.9, 1e-9);
  EXPECT_NEAR(g[sedgefit::feature::max_slope], -0.9 / 4, 1e-12);
  EXPECT_NEAR(g[sedgefit::feature::max_slope_at], 4 / 0.9, 1e-6);
}

TEST(FitCurveFeatures, ANarrowPeakBetweenGridPointsIsFoundAtTheSites) {
  // A hump of width about 1e-4 at 3.00017, between grid points 0.0098 apart:
  // on the grid alone it underflows to 0 everywhere.
  const double b = 2e5, optimum = 3.00017, a = -b * optimum - 5, c = b * optimum - 5;
  const double hump[4] = {a, b, c, b};
  const double site = 3.00018;
  const sedgefit::CurveFeatures with_site =
      curve_features(4, hump, 0, 10, feature_points(0, 10, &site, 1), false);
  EXPECT_NEAR(with_site[sedgefit::feature::optimum], optimum, 1e-9);
  EXPECT_EQ(with_site[sedgefit::feature::optimum_at_end], 0.0);
  EXPECT_TRUE(std::isnan(with_site[sedgefit::feature::expectancy]));  // not asked for
}

TEST(FitCurveFeatures, TwoHumpsHaveTwoOptimaAndThePessimumBetween) {
  // Model 6, on [0, 10] scaled to [0, 1]: the hump of model 4 at x = 2
  // (on x: a = -18, b = 6, c = 6, peak at (c - a) / (2b)) and again 5
  // further on. Apart by many widths, each peak is the hump's own (the
  // other's tail moves it by about 1e-9); the two are equally high, and the
  // first along the gradient is the optimum. The dip lies halfway between
  // them, where the two tails are equal.
  const double a = -18, b = 6, c = 6;
  const double humps[5] = {a, b * 10, c, 0.5, 0};
  const sedgefit::CurveFeatures f =
      curve_features(6, humps, 0, 10, feature_points(0, 10, nullptr, 0), true);
  EXPECT_NEAR(f[sedgefit::feature::optimum], 2.0, 1e-8);
  EXPECT_NEAR(f[sedgefit::feature::optimum2], 7.0, 1e-8);
  EXPECT_EQ(f[sedgefit::feature::optimum_at_end], 0.0);
  EXPECT_NEAR(f[sedgefit::feature::pessimum_at], 4.5, 1e-6);
  const double tail = 1 / ((1 + std::exp(a + b * 4.5)) * (1 + std::exp(c - b * 4.5)));
  EXPECT_NEAR(f[sedgefit::feature::pessimum],
              tail + 1 / ((1 + std::exp(a + b * -0.5)) * (1 + std::exp(c + b * 0.5))), 1e-15);
  // A single hump of model 5 has no second optimum.
  const double one[5] = {a, b, c, b, 0};
  EXPECT_TRUE(std::isnan(curve_features(5, one, 0, 10, feature_points(0, 10, nullptr, 0),
                                        false)[sedgefit::feature::optimum2]));
}

// Model 7 written out on t = (x - 2) / 10, x in [2, 12].
double skewed_humps(const double *th, double x) {
  const double t = (x - 2) / 10, u = t - th[3];
  return 1 / ((1 + std::exp(th[0] + th[1] * t)) * (1 + std::exp(th[2] - th[1] * t))) +
         1 / ((1 + std::exp(th[0] + th[1] * u)) * (1 + std::exp(th[2] - th[4] * u)));
}

// Where g is highest on [lo, hi], taken to be unimodal there.
template <class G>
double highest_point(G g, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const double u = lo + (hi - lo) / 3, v = hi - (hi - lo) / 3;
    (g(u) < g(v) ? lo : hi) = g(u) < g(v) ? u : v;
  }
  return (lo + hi) / 2;
}

TEST(FitCurveFeatures, ModelSevensSecondHumpRisesWithItsOwnSlope) {
  // A gentle hump peaking at x = 4.5 and a second one half the range on
  // that rises four times as steeply, at x = 7.25, and falls at 11: its
  // peak and the curve's steepest slope are those of its own slope f.
  const double th[5] = {-4, 10, 1, 0.5, 40};
  const sedgefit::CurveFeatures f =
      curve_features(7, th, 2, 12, feature_points(2, 12, nullptr, 0), true);
  const auto mu = [&](double x) { return skewed_humps(th, x); };
  // The higher of the two peaks (a missing second peak is NaN, which
  // std::max passes over as its second argument).
  EXPECT_NEAR(std::max(f[sedgefit::feature::optimum], f[sedgefit::feature::optimum2]),
              highest_point(mu, 8, 11.5), 1e-6);
  const double h = 1e-6;
  const auto slope = [&](double x) { return (mu(x + h) - mu(x - h)) / (2 * h); };
  const double steepest = highest_point(slope, 6.5, 8);
  EXPECT_NEAR(f[sedgefit::feature::max_slope_at], steepest, 1e-4);
  EXPECT_NEAR(f[sedgefit::feature::max_slope], slope(steepest), 1e-6);
}

TEST(FitCurveFeatures, ACurveWithoutFiniteCoefficientsHasNoFeatures) {
  const double par[4] = {NAN, 1, 0, 0};
  const sedgefit::CurveFeatures f =
      curve_features(2, par, 0, 1, feature_points(0, 1, nullptr, 0), true);
  for (int k = 0; k < sedgefit::feature::count; ++k) EXPECT_TRUE(std::isnan(f.value[k])) << k;
}

}  // namespace

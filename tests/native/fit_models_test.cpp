// Fits of whole species: known curves recovered, the nesting of the models
// and the reversed gradient on awkward species, and sites counted by weight.
#include "fit/fit_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fit/gradient.h"
#include "fit/response_curve.h"

namespace {

using sedgefit::Family;

sedgefit::SpeciesFit fit(const std::vector<double> &x, const std::vector<double> &y, double M,
                         Family family = Family::binomial, double lim = INFINITY,
                         const double *weight = nullptr, bool bimodal = false) {
  const sedgefit::Gradient g = sedgefit::make_gradient(x.data(), static_cast<int>(x.size()), lim);
  const bool wanted[sedgefit::nmodels] = {true, true, true, true, true, bimodal, bimodal};
  sedgefit::SpeciesFit out{};
  sedgefit::fit_species(g, y.data(), M, weight, family, wanted, out);
  return out;
}

// The positions times `factor`: -1 reverses the gradient.
std::vector<double> scaled(const std::vector<double> &x, double factor) {
  std::vector<double> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) out[i] = factor * x[i];
  return out;
}

std::vector<double> positions(int n) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = 2.0 + 8.0 * i / (n - 1);
  return x;
}

TEST(FitSpecies, RecoversTheCurveOfEachModel) {
  // Successes equal to their expectation: the maximum lies at the true curve.
  const double truth[5][sedgefit::ncoef] = {{0.5, 0, 0, 0},
                                            {4.0, -0.8, 0, 0},
                                            {6.0, -1.2, -0.7, 0},
                                            {-9.0, 1.5, 6.0, 1.5},
                                            {-10.0, 1.6, 3.5, 0.7}};
  const std::vector<double> x = positions(40);
  for (int model = 1; model <= 5; ++model) {
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
      y[i] = 50 * sedgefit::curve_value(model, truth[model - 1], x[i]);
    const sedgefit::ModelFit f = fit(x, y, 50).model[model - 1];
    for (int k = 0; k < sedgefit::ncoef; ++k) {
      EXPECT_NEAR(f.coef[k], truth[model - 1][k], 1e-4 * (1 + std::fabs(truth[model - 1][k])))
          << "model " << model << " coefficient " << k;
    }
    EXPECT_FALSE(f.at_limit) << model;
    // Responses on a continuous scale with the same mean, M mu.
    const sedgefit::ModelFit gauss = fit(x, y, 50, Family::gaussian).model[model - 1];
    for (int k = 0; k < sedgefit::ncoef; ++k) {
      EXPECT_NEAR(gauss.coef[k], truth[model - 1][k], 1e-4 * (1 + std::fabs(truth[model - 1][k])))
          << "gaussian model " << model << " coefficient " << k;
    }
  }
}

TEST(FitSpecies, GaussianLogLikelihoodEstimatesTheVariance) {
  // Residuals of +-2 about the flat curve at half of M: variance 4, and a
  // log-likelihood without the normal density's constant of -n/2 log 4.
  const std::vector<double> x = positions(20);
  std::vector<double> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = 3.0 + (i % 2 ? 2.0 : -2.0);
  const sedgefit::ModelFit flat = fit(x, y, 6.0, Family::gaussian).model[0];
  EXPECT_NEAR(flat.loglik, -10.0 * std::log(4.0), 1e-10);
  EXPECT_NEAR(sedgefit::curve_value(1, flat.coef, 0.0), 0.5, 1e-12);
}

TEST(FitSpecies, NestedAndMirroredOnAwkwardSpecies) {
  const std::vector<double> x = positions(30);
  std::vector<std::vector<double>> species;
  for (int kind = 0; kind < 5; ++kind) {
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      const bool present[] = {i > 20, true, i == 12, i < 4, i % 3 == 0};
      y[i] = present[kind] ? 1 : 0;
    }
    species.push_back(y);
  }
  const std::vector<double> reversed = scaled(x, -1);
  for (double lim : {100.0, double(INFINITY)}) {
    for (const auto &y : species) {
      const sedgefit::SpeciesFit a = fit(x, y, 1, Family::binomial, lim);
      const sedgefit::SpeciesFit b = fit(reversed, y, 1, Family::binomial, lim);
      double ll[5];
      for (int m = 0; m < 5; ++m) {
        ll[m] = a.model[m].loglik;
        ASSERT_TRUE(std::isfinite(ll[m]));
        EXPECT_NEAR(ll[m], b.model[m].loglik, 1e-8 * (1 + std::fabs(ll[m]))) << "model " << m + 1;
      }
      EXPECT_GE(ll[1], ll[0]);
      EXPECT_GE(ll[2], ll[1]);
      EXPECT_GE(ll[3], ll[1]);
      EXPECT_GE(ll[4], ll[2]);
      EXPECT_GE(ll[4], ll[3]);
    }
  }
  // Present everywhere: every model is the flat curve at exactly 1.
  const sedgefit::SpeciesFit everywhere = fit(x, species[1], 1);
  for (int m = 0; m < 5; ++m) EXPECT_EQ(everywhere.model[m].loglik, 0.0) << m + 1;
  EXPECT_TRUE(everywhere.model[0].at_limit);
}

TEST(FitSpecies, SlopesStayWithinTheLimit) {
  const std::vector<double> x = positions(30);
  std::vector<double> step(x.size());
  for (size_t i = 0; i < x.size(); ++i) step[i] = i > 20 ? 1 : 0;
  const sedgefit::SpeciesFit f = fit(x, step, 1, Family::binomial, 100);
  // b on the scale of x is the slope on the scaled gradient over the range.
  EXPECT_NEAR(std::fabs(f.model[1].coef[1]) * 8.0, 100.0, 1e-9);
  EXPECT_TRUE(f.model[1].at_limit);
  EXPECT_LT(f.model[1].loglik, -0.01);
}

TEST(FitSpecies, GaussianSpikesReachTheBestOfAThoroughSearch) {
  // Responses of 0 to 6 (M = 6) at positions 0, 1, 2, ...: a few sites
  // with the species among many without, where the best hump rises and
  // falls as steeply as the default limit allows. The expected maxima are
  // the best of 2000 random starts each climbed by L-BFGS-B (R's optim())
  // inside the same bounds, on the least squares of M mu.
  struct Case {
    const char *y;
    int model;
    double best;
  } cases[] = {{"0000000000003000000300000000005000000000000000000", 4, -53.5535816419},
               {"04102000000000000000000000000000000020000000005", 5, -53.0335720305},
               {"000000000000000000021003000000000000000", 4, -19.2898107453}};
  for (const Case &c : cases) {
    std::vector<double> x, y;
    for (const char *d = c.y; *d; ++d) {
      x.push_back(static_cast<double>(x.size()));
      y.push_back(*d - '0');
    }
    for (double factor : {1.0, -1.0}) {
      const double ll =
          fit(scaled(x, factor), y, 6, Family::gaussian, 100).model[c.model - 1].loglik;
      EXPECT_GT(ll, c.best - 1e-8 * std::fabs(c.best)) << c.y << " on x times " << factor;
    }
  }
}

TEST(FitSpecies, StepsAreToldFromCurvesHeldAtTheBound) {
  // A separated species, absent below a gap and present above it, is a
  // step at any limit; model 2's curve of slope 0.8 on x (6.4 on the
  // scaled gradient), successes at their expectation, is held only by a
  // limit below that.
  const std::vector<double> x = positions(30);
  std::vector<double> step(x.size()), gentle(x.size());
  const double sigmoid[sedgefit::ncoef] = {4.0, -0.8, 0, 0};
  for (size_t i = 0; i < x.size(); ++i) {
    step[i] = i > 20 ? 1 : 0;
    gentle[i] = 50 * sedgefit::curve_value(2, sigmoid, x[i]);
  }
  // How the search ended follows: at the bound where one holds the fit,
  // a step followed where none does, else on the tolerance, after steps.
  using End = sedgefit::SearchEnd;
  struct Case {
    const std::vector<double> *y;
    double M, lim;
    bool step, at_bound;
    End end;
  } cases[] = {{&step, 1, 1e6, true, false, End::step},  // followed to the supremum
               {&step, 1, INFINITY, true, false, End::step},
               {&step, 1, 10, true, true, End::at_the_bound},     // a step, and the limit binds
               {&gentle, 50, 5, false, true, End::at_the_bound},  // held, but no step
               {&gentle, 50, 100, false, false, End::converged}};
  for (const Case &c : cases) {
    const sedgefit::ModelFit f = fit(x, *c.y, c.M, Family::binomial, c.lim).model[1];
    EXPECT_EQ(f.step, c.step) << "lim " << c.lim;
    EXPECT_EQ(f.at_bound, c.at_bound) << "lim " << c.lim;
    EXPECT_EQ(f.at_limit, c.step || c.at_bound) << "lim " << c.lim;
    EXPECT_EQ(sedgefit::search_end(f), c.end) << "lim " << c.lim;
    // A climb that ends on the tolerance may start at its top already (the
    // last climb refines a top found before), whose rounding decides.
    if (c.end != End::converged) {
      EXPECT_GT(f.steps, 0) << "lim " << c.lim;
    }
    EXPECT_FALSE(f.out_of_steps) << "lim " << c.lim;
  }
  // A climb stopped by the limit on steps, at no bound, ends there.
  sedgefit::ModelFit unfinished{};
  unfinished.out_of_steps = true;
  EXPECT_EQ(sedgefit::search_end(unfinished), End::step_limit);
}

TEST(FitSpecies, StepsThroughASharedEndSiteReachTheirSupremum) {
  // Alopecurus geniculatus along the A1 horizon of vegan's dune meadows:
  // absent below 3.5, at one of the three sites at 3.5 and at half of the
  // 14 sites above. Model 3's supremum is a step through 3.5 itself,
  // holding a third there, to a plateau of one half; a step between 3.3
  // and 3.5 to the share 8/17 beyond is a lower ridge.
  const std::vector<double> x{2.8, 2.8, 3.3, 3.5, 3.5, 3.5, 3.7, 3.7, 4.0, 4.2,
                              4.2, 4.3, 4.3, 4.6, 5.7, 5.8, 6.0, 6.3, 9.3, 11.5};
  const std::vector<double> y{0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0};
  const double supremum = std::log(1.0 / 3) + 2 * std::log(2.0 / 3) + 14 * std::log(0.5);
  const std::vector<double> reversed = scaled(x, -1);
  for (const std::vector<double> &at : {x, reversed}) {
    const sedgefit::ModelFit step = fit(at, y, 1).model[2];
    EXPECT_NEAR(step.loglik, supremum, 1e-8 * std::fabs(supremum));
    EXPECT_TRUE(step.at_limit);
  }
}

TEST(FitSpecies, WeightsCountSitesAsCopies) {
  const std::vector<double> x = positions(12);
  const std::vector<double> y{0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0};
  // Both ends kept, so that the two share the scaled gradient.
  const std::vector<double> weight{1, 0, 2, 1, 0, 3, 1, 1, 2, 0, 1, 1};
  std::vector<double> xs, ys;
  for (size_t i = 0; i < x.size(); ++i) {
    for (int k = 0; k < weight[i]; ++k) {
      xs.push_back(x[i]);
      ys.push_back(y[i]);
    }
  }
  const sedgefit::SpeciesFit w = fit(x, y, 1, Family::binomial, 100, weight.data());
  const sedgefit::SpeciesFit copies = fit(xs, ys, 1, Family::binomial, 100);
  for (int m = 0; m < 5; ++m) {
    EXPECT_NEAR(w.model[m].loglik, copies.model[m].loglik, 1e-9) << m + 1;
  }
}

TEST(FitSpecies, NestedCoefficientsGiveTheSameCurveBitForBit) {
  const std::vector<double> x{-3, 0, 0.5, 2, 40};
  const double par[2][4] = {{1.5, -0.8, 0.7, 1.1}, {-4, 2.5, -1, 2.5}};
  const int pairs[6][2] = {{1, 2}, {2, 3}, {2, 4}, {3, 5}, {4, 5}, {6, 7}};
  for (const auto &pair : pairs) {
    for (const auto &p : par) {
      double from[sedgefit::ncoef] = {p[0], p[1], p[2], p[3]}, to[sedgefit::ncoef];
      if (pair[0] == 4) from[3] = from[1];
      sedgefit::nest_coefficients(pair[0], pair[1], from, x.data(), 5, to);
      for (double xi : x) {
        const double u = sedgefit::curve_value(pair[0], from, xi);
        const double v = sedgefit::curve_value(pair[1], to, xi);
        EXPECT_EQ(std::memcmp(&u, &v, sizeof u), 0) << pair[0] << " to " << pair[1] << " at " << xi;
      }
    }
  }
}

// A species with two humps: successes equal to their expectation under
// model 6 or 7 (so that the maximum lies at the true curve), and draws.
std::vector<double> expected(int model, const double *truth, const std::vector<double> &x,
                             double M) {
  std::vector<double> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = sedgefit::unit_position(x[i], x.front(), x.back());
    y[i] = M * sedgefit::curve_value(model, truth, t);
  }
  return y;
}

// On the unit scale of positions(60) (x from 2 to 10): humps rising at
// x = 3 and falling at 5 (peak 0.78 at 4), the second 4 further on; in
// model 7 it lies 4.5 further on, rises at 7, twice as steeply, and falls
// at 9.5.
constexpr double two_humps[2][sedgefit::ncoef] = {{-6, 16, 2, 0.5, 0}, {-6, 16, 2, 0.5625, 32}};

TEST(FitSpecies, RecoversBimodalCurves) {
  const std::vector<double> x = positions(60);
  for (int model : {6, 7}) {
    const double *truth = two_humps[model - 6];
    const sedgefit::SpeciesFit f =
        fit(x, expected(model, truth, x, 50), 50, Family::binomial, INFINITY, nullptr, true);
    const sedgefit::ModelFit &m = f.model[model - 1];
    for (int k = 0; k < sedgefit::params_of(model) + (model == 6); ++k) {
      EXPECT_NEAR(m.coef[k], truth[k], 1e-4 * (1 + std::fabs(truth[k])))
          << "model " << model << " coefficient " << k;
    }
    EXPECT_FALSE(m.at_limit) << model;
    EXPECT_EQ(sedgefit::search_end(m), sedgefit::SearchEnd::converged) << model;
    EXPECT_GT(m.steps, 0) << model;
    EXPECT_GE(f.model[6].loglik, f.model[5].loglik);
  }
}

TEST(FitSpecies, BimodalFitsStayAtOrBelowOneMirrorAndStretch) {
  // Awkward species, and one present at every site of a long middle
  // stretch, where two humps that overlap would rise above 1 unchecked.
  const std::vector<double> x = positions(30);
  std::vector<std::vector<double>> species;
  for (int kind = 0; kind < 5; ++kind) {
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      const bool present[] = {i > 20, i >= 6 && i <= 23, i == 12, i % 3 == 0,
                              (i >= 4 && i <= 9) || (i >= 18 && i <= 22)};
      y[i] = present[kind] ? 1 : 0;
    }
    species.push_back(y);
  }
  const std::vector<double> reversed = scaled(x, -1), stretched = scaled(x, 3.7);
  for (double lim : {100.0, double(INFINITY)}) {
    for (const auto &y : species) {
      const auto a = fit(x, y, 1, Family::binomial, lim, nullptr, true);
      const auto b = fit(reversed, y, 1, Family::binomial, lim, nullptr, true);
      const auto c = fit(stretched, y, 1, Family::binomial, lim, nullptr, true);
      const double ll6 = a.model[5].loglik, ll7 = a.model[6].loglik;
      ASSERT_TRUE(std::isfinite(ll6) && std::isfinite(ll7));
      // Mirrored, two humps of one shape are again model 6; model 7's
      // mirror (its skewed hump first) is not model 7, but stretching x
      // keeps every model. (Not where a fit follows the bound of 1 between
      // the sites: the ascent stops where rounding lets it.)
      if (!a.model[5].at_limit) {
        EXPECT_NEAR(b.model[5].loglik, ll6, 1e-8 * (1 + std::fabs(ll6)));
        EXPECT_NEAR(c.model[5].loglik, ll6, 1e-8 * (1 + std::fabs(ll6)));
      }
      if (!a.model[6].at_limit) {
        EXPECT_NEAR(c.model[6].loglik, ll7, 1e-8 * (1 + std::fabs(ll7)));
      }
      EXPECT_GE(ll7, ll6);
      EXPECT_GE(b.model[6].loglik, b.model[5].loglik);
      EXPECT_GE(a.model[5].coef[3], 0.0);
      // At most 1 on a fine grid of the sampled range, not only at the sites.
      for (int model : {6, 7}) {
        for (int k = 0; k <= 4000; ++k)
          EXPECT_LE(sedgefit::curve_value(model, a.model[model - 1].coef, k / 4000.0), 1.0)
              << model;
      }
    }
  }
}

}  // namespace

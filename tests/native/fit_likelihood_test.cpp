// The engine's log-likelihood, score and information against their
// definitions: the plain binomial and poisson log-likelihood of the curve
// written out, and central differences of it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fit/likelihood.h"
#include "written_out_curve.h"

namespace {

using sedgefit::Family;

double plain_loglik(int model, const double *th, const sedgefit::Sites &s, Family family) {
  double ll = 0;
  for (int i = 0; i < s.n; ++i) {
    const double mu = written_out_curve(model, th, s.s[i], s.x_zero);
    ll += family == Family::binomial  ? s.y[i] * std::log(mu) + (s.m[i] - s.y[i]) * std::log(1 - mu)
          : family == Family::poisson ? s.y[i] * std::log(mu) - s.m[i] * mu
                                      : s.y[i] * mu - s.m[i] * mu * mu / 2;
  }
  return ll;
}

struct Data {
  std::vector<double> s{-0.5, -0.3, -0.1, 0.0, 0.15, 0.3, 0.5}, y{0, 1, 3, 2, 1, 0, 1},
      m{2, 3, 4, 3, 2, 2, 3};
  // x = 0 off the middle, where model 7's second hump depends on it.
  sedgefit::Sites sites() const { return {s.data(), y.data(), m.data(), 7, 0.7}; }
};

TEST(FitLikelihood, ValueScoreAndInformationMatchTheirDefinitions) {
  const Data d;
  // For models 6 and 7, a shift of 0.6 and a slope of 1.7 for the second
  // hump, which overlaps the first (mu below 1 at every site).
  const double theta[5] = {-0.4, 2.1, -0.3, 1.7, 1.7};
  const double bimodal[5] = {-0.4, 2.1, -0.3, 0.6, 1.7};
  for (Family family : {Family::binomial, Family::poisson, Family::gaussian}) {
    for (int model = 2; model <= 7; ++model) {
      const int p = sedgefit::params_of(model);
      const double *at = model >= 6 ? bimodal : theta;
      double score[5], info[25];
      const double ll = sedgefit::log_likelihood(model, at, d.sites(), family, score, info);
      EXPECT_NEAR(ll, plain_loglik(model, at, d.sites(), family), 1e-12) << model;
      const double h = 1e-5;
      for (int k = 0; k < p; ++k) {
        double up[5], down[5];
        for (int l = 0; l < 5; ++l) up[l] = down[l] = at[l];
        up[k] += h;
        down[k] -= h;
        const double diff = (plain_loglik(model, up, d.sites(), family) -
                             plain_loglik(model, down, d.sites(), family)) /
                            (2 * h);
        EXPECT_NEAR(score[k], diff, 1e-6) << "model " << model << " score " << k;
        // The information is minus the derivative of the score.
        double su[5], sd[5], iu[25], id[25];
        sedgefit::log_likelihood(model, up, d.sites(), family, su, iu);
        sedgefit::log_likelihood(model, down, d.sites(), family, sd, id);
        for (int l = 0; l < p; ++l) {
          EXPECT_NEAR(info[l * p + k], -(su[l] - sd[l]) / (2 * h), 1e-5)
              << "model " << model << " information " << l << "," << k;
        }
      }
    }
  }
}

TEST(FitLikelihood, SteepCurvesKeepTheirLogLikelihood) {
  // Far beyond where 1 - mu rounds to 0, the terms stay finite and exact:
  // log(1 - mu) = -(a + b s) to rounding for a steep falling factor.
  const std::vector<double> s{0.0}, y{0}, m{1};
  const double theta[2] = {-800, 0};
  const double ll =
      sedgefit::log_likelihood(2, theta, {s.data(), y.data(), m.data(), 1}, Family::binomial);
  EXPECT_DOUBLE_EQ(ll, -800);
  const double theta3[3] = {-800, 0, -800};
  EXPECT_DOUBLE_EQ(
      sedgefit::log_likelihood(3, theta3, {s.data(), y.data(), m.data(), 1}, Family::binomial),
      -800 + std::log(2.0));
}

TEST(FitLikelihood, BinomialBimodalCurvesAboveOneAreNoFit) {
  // Two tall humps overlapping at s = 0.05: mu about 2 there, at a site
  // of successes only, where log(1 - mu) does not hold the curve back.
  const std::vector<double> s{-0.3, 0.05, 0.4}, y{0, 2, 0}, m{2, 2, 2};
  const sedgefit::Sites sites{s.data(), y.data(), m.data(), 3};
  const double tall[5] = {-5, 10, -5, 0.1, 10};
  for (int model : {6, 7}) {
    double score[5], info[25];
    EXPECT_EQ(sedgefit::log_likelihood(model, tall, sites, Family::binomial, score, info),
              -INFINITY);
    // The poisson mean M mu may exceed M.
    EXPECT_TRUE(std::isfinite(sedgefit::log_likelihood(model, tall, sites, Family::poisson)));
  }
}

}  // namespace

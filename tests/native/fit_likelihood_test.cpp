// The engine's log-likelihood, score and information against their
// definitions: the plain binomial and poisson log-likelihood of the curve
// written out, and central differences of it; every build of it that this
// processor runs.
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
    const double mu = written_out_curve(model, th, s.s[i]);
    ll += family == Family::binomial  ? s.y[i] * std::log(mu) + (s.m[i] - s.y[i]) * std::log(1 - mu)
          : family == Family::poisson ? s.y[i] * std::log(mu) - s.m[i] * mu
                                      : s.y[i] * mu - s.m[i] * mu * mu / 2;
  }
  return ll;
}

struct Data {
  std::vector<double> s{-0.5, -0.3, -0.1, 0.0, 0.15, 0.3, 0.5}, y{0, 1, 3, 2, 1, 0, 1},
      m{2, 3, 4, 3, 2, 2, 3};
  sedgefit::Sites sites() const { return {s.data(), y.data(), m.data(), 7}; }
};

std::vector<const sedgefit::LikelihoodBuild *> builds() {
  const sedgefit::LikelihoodBuild *b[sedgefit::max_likelihood_builds];
  const int n = sedgefit::runnable_likelihood_builds(b);
  return {b, b + n};
}

TEST(FitLikelihood, ValueScoreAndInformationMatchTheirDefinitions) {
  const Data d;
  // For models 6 and 7, a shift of 0.6 and a slope of 1.7 for the second
  // hump, which overlaps the first (mu below 1 on the whole range).
  const double theta[5] = {-0.4, 2.1, -0.3, 1.7, 1.7};
  const double bimodal[5] = {-0.4, 2.1, -0.3, 0.6, 1.7};
  for (const sedgefit::LikelihoodBuild *build : builds()) {
    SCOPED_TRACE(build->name);
    const auto log_likelihood = build->evaluate;
    for (Family family : {Family::binomial, Family::poisson, Family::gaussian}) {
      for (int model = 2; model <= 7; ++model) {
        const int p = sedgefit::params_of(model);
        const double *at = model >= 6 ? bimodal : theta;
        double score[5], info[25];
        const double ll = log_likelihood(model, at, d.sites(), family, score, info);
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
          log_likelihood(model, up, d.sites(), family, su, iu);
          log_likelihood(model, down, d.sites(), family, sd, id);
          for (int l = 0; l < p; ++l) {
            EXPECT_NEAR(info[l * p + k], -(su[l] - sd[l]) / (2 * h), 1e-5)
                << "model " << model << " information " << l << "," << k;
          }
        }
      }
    }
  }
}

TEST(FitLikelihood, SteepCurvesKeepTheirLogLikelihood) {
  // Far beyond where 1 - mu rounds to 0, the terms stay finite and exact:
  // log(1 - mu) = -(a + b s) to rounding for a steep falling factor. A site
  // with mu or 1 - mu below the normal range may sit in any lane of a vector.
  for (const sedgefit::LikelihoodBuild *build : builds()) {
    SCOPED_TRACE(build->name);
    for (int n = 1; n <= 9; ++n) {
      const std::vector<double> s(n, 0.0), y(n, 0.0), m(n, 1.0);
      const sedgefit::Sites sites{s.data(), y.data(), m.data(), n};
      const double theta[2] = {-800, 0};
      EXPECT_DOUBLE_EQ(build->evaluate(2, theta, sites, Family::binomial, nullptr, nullptr),
                       -800.0 * n);
      const double theta3[3] = {-800, 0, -800};
      EXPECT_DOUBLE_EQ(build->evaluate(3, theta3, sites, Family::binomial, nullptr, nullptr),
                       (-800 + std::log(2.0)) * n);
      // And log(mu) where mu is far below the normal range at a site with
      // successes: log(mu) = -800 - log(2).
      const std::vector<double> all(n, 1.0);
      const sedgefit::Sites full{s.data(), all.data(), m.data(), n};
      const double rare[3] = {800, 0, 0};
      for (Family family : {Family::binomial, Family::poisson}) {
        EXPECT_DOUBLE_EQ(build->evaluate(3, rare, full, family, nullptr, nullptr),
                         (-800 - std::log(2.0)) * n);
      }
    }
  }
}

TEST(FitLikelihood, EverySiteCountsOnceWhateverTheLanes) {
  // Site counts around the vectors' widths, against the written-out sums;
  // empty and full sites, where one of the terms is left out.
  for (const sedgefit::LikelihoodBuild *build : builds()) {
    SCOPED_TRACE(build->name);
    for (int n = 1; n <= 17; ++n) {
      std::vector<double> s(n), y(n), m(n);
      for (int i = 0; i < n; ++i) {
        s[i] = -0.5 + i / 17.0;
        m[i] = 1 + i % 3;
        y[i] = i % 4 == 0 ? 0 : i % 4 == 1 ? m[i] : 1;
      }
      const sedgefit::Sites sites{s.data(), y.data(), m.data(), n};
      const double theta[5] = {0.7, -3.1, 0.4, 2.2, 0}, humps[5] = {1.0, 6.0, 1.0, 0.5, 3.0};
      for (Family family : {Family::binomial, Family::poisson, Family::gaussian}) {
        for (int model = 2; model <= 7; ++model) {
          const double *th = model >= 6 ? humps : theta;
          EXPECT_NEAR(build->evaluate(model, th, sites, family, nullptr, nullptr),
                      plain_loglik(model, th, sites, family), 1e-12)
              << n << " sites, model " << model;
        }
      }
    }
  }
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
  // Two humps of slope 40 peaking at -0.05 and 0.05, each 0.88 high at 0,
  // which no site is near: mu is 1.76 there and near 0 at the sites. The
  // same humps 0.6 apart overlap nowhere: their sum stays below 1.
  const std::vector<double> ends{-0.4, 0.4}, none{0, 0}, one{1, 1};
  const sedgefit::Sites apart{ends.data(), none.data(), one.data(), 2};
  for (double d : {0.1, 0.6}) {
    const double six[4] = {-2, 40, -6, d}, seven[5] = {-2, 40, -6, d, 40};
    for (const double *th : {six, seven}) {
      const int model = th == six ? 6 : 7;
      const double ll = sedgefit::log_likelihood(model, th, apart, Family::binomial);
      if (d < 0.5) {
        EXPECT_EQ(ll, -INFINITY) << model;
      } else {
        EXPECT_NEAR(ll, plain_loglik(model, th, apart, Family::binomial), 1e-12) << model;
      }
    }
  }
}

}  // namespace

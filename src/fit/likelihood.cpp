#include "fit/likelihood.h"

#include <cfloat>
#include <cmath>

#include "fit/bimodal_likelihood.h"

namespace sedgefit {
namespace {

// The logistic factor p = 1/(1 + exp(eta)) and its complement q = 1 - p,
// both from e = exp(-|eta|), which never overflows; their logarithms share
// log1p(e) and stay exact to rounding however steep the factor.
struct Factor {
  double p, q, log_p, log_q;
  explicit Factor(double eta) {
    const double e = std::exp(-std::fabs(eta));
    const double inv = 1.0 / (1.0 + e), small = e * inv;
    const bool falling = eta > 0;
    p = falling ? small : inv;
    q = falling ? inv : small;
    const double l = std::log1p(e);
    log_p = -(std::fmax(eta, 0.0) + l);
    log_q = -(std::fmax(-eta, 0.0) + l);
  }
};

// log(exp(u) + exp(v)) without overflow or underflow.
double log_sum_exp(double u, double v) {
  const double hi = u > v ? u : v, lo = u > v ? v : u;
  return hi + std::log1p(std::exp(lo - hi));
}

// Sums of the score and of the information over the sites. With
// J = d log(mu)/d theta = -(q1 e1 + q2 e2), where e1 and e2 are the
// derivatives of the two linear predictors (e1 = (1, s, 0, 0); e2 is
// (0, 0, 1) for model 3, (0, -s, 1) for model 4 and (0, 0, 1, -s) for
// model 5), the information is the sum of v J J' + r (p1 q1 e1 e1' +
// p2 q2 e2 e2'): both only through the nine weighted moments in s below.
struct Moments {
  double g1[2] = {}, g2[2] = {};                 // r q1 s^k, r q2 s^k
  double h11[3] = {}, h12[3] = {}, h22[3] = {};  // weights of the three blocks, times s^k

  void add(double s, double r, double v, double p1, double q1, double p2, double q2) {
    const double a = v * q1 * q1 + r * p1 * q1, b = v * q1 * q2, c = v * q2 * q2 + r * p2 * q2;
    const double rq1 = r * q1, rq2 = r * q2, s2 = s * s;
    g1[0] += rq1;
    g1[1] += rq1 * s;
    g2[0] += rq2;
    g2[1] += rq2 * s;
    h11[0] += a;
    h11[1] += a * s;
    h11[2] += a * s2;
    h12[0] += b;
    h12[1] += b * s;
    h12[2] += b * s2;
    h22[0] += c;
    h22[1] += c * s;
    h22[2] += c * s2;
  }

  // The score and information of the model's parameters.
  void write(int model, double *score, double *info) const {
    const int p = params_of(model);
    auto at = [&](int k, int l, double value) { info[k * p + l] = info[l * p + k] = value; };
    score[0] = -g1[0];
    score[1] = -g1[1];
    at(0, 0, h11[0]);
    at(0, 1, h11[1]);
    at(1, 1, h11[2]);
    if (model == 2) return;
    if (model == 3) {
      score[2] = -g2[0];
      at(0, 2, h12[0]);
      at(1, 2, h12[1]);
      at(2, 2, h22[0]);
      return;
    }
    if (model == 4) {
      // The shared slope moves both factors: d eta2 / d b = -s.
      score[1] = -g1[1] + g2[1];
      score[2] = -g2[0];
      at(0, 1, h11[1] - h12[1]);
      at(1, 1, h11[2] - 2 * h12[2] + h22[2]);
      at(0, 2, h12[0]);
      at(1, 2, h12[1] - h22[1]);
      at(2, 2, h22[0]);
      return;
    }
    score[2] = -g2[0];
    score[3] = g2[1];
    at(0, 2, h12[0]);
    at(0, 3, -h12[1]);
    at(1, 2, h12[1]);
    at(1, 3, -h12[2]);
    at(2, 2, h22[0]);
    at(2, 3, -h22[1]);
    at(3, 3, h22[2]);
  }
};

template <int Model>
double evaluate(const double *theta, const Sites &s, Family family, double *score, double *info) {
  const double a = theta[0], b = theta[1];
  const double c = Model >= 3 ? theta[2] : 0.0;
  const double d = Model == 5 ? theta[3] : Model == 4 ? b : 0.0;
  const bool derivs = score != nullptr, binomial = family == Family::binomial;
  // Model 3's second factor is the same at every site.
  const Factor plateau(Model == 3 ? c : 0.0);
  double ll = 0.0;
  Moments mom;
  for (int i = 0; i < s.n; ++i) {
    const double t = s.s[i], y = s.y[i], m = s.m[i];
    const Factor f1(a + b * t);
    const Factor f2 = Model == 2 ? plateau : Model == 3 ? plateau : Factor(c - d * t);
    double mu, one_minus, p2 = 1.0, q2 = 0.0;
    if constexpr (Model == 2) {
      mu = f1.p;
      one_minus = f1.q;
    } else {
      p2 = f2.p;
      q2 = f2.q;
      mu = f1.p * f2.p;
      // 1 - mu as a sum of positive terms keeps its precision near mu = 1.
      one_minus = f1.q + f1.p * f2.q;
    }
    if (family == Family::gaussian) {
      ll += y * mu - 0.5 * m * mu * mu;
    } else if (y > 0) {
      ll += y * (Model == 2 ? f1.log_p : f1.log_p + f2.log_p);
    }
    if (binomial) {
      if (m > y) {
        double log_one_minus;
        if constexpr (Model == 2) {
          log_one_minus = f1.log_q;
        } else {
          log_one_minus =
              one_minus > 1e-300 ? std::log(one_minus) : log_sum_exp(f1.log_q, f1.log_p + f2.log_q);
        }
        ll += (m - y) * log_one_minus;
      }
    } else if (family == Family::poisson) {
      ll -= m * mu;
    }
    if (!derivs) continue;
    // r = dl/dlog(mu) and v = -d2l/dlog(mu)^2 at this site.
    double r, v;
    if (binomial) {
      const double safe = one_minus > DBL_MIN ? one_minus : DBL_MIN, odds = mu / safe;
      r = y - (m - y) * odds;
      v = (m - y) * odds / safe;
    } else if (family == Family::poisson) {
      r = y - m * mu;
      v = m * mu;
    } else {
      r = mu * (y - m * mu);
      v = mu * (2 * m * mu - y);
    }
    mom.add(t, r, v, f1.p, f1.q, p2, q2);
  }
  if (derivs) mom.write(Model, score, info);
  return ll;
}

}  // namespace

double log_likelihood(int model, const double *theta, const Sites &sites, Family family,
                      double *score, double *info) {
  switch (model) {
    case 2:
      return evaluate<2>(theta, sites, family, score, info);
    case 3:
      return evaluate<3>(theta, sites, family, score, info);
    case 4:
      return evaluate<4>(theta, sites, family, score, info);
    case 6:
    case 7:
      return bimodal_log_likelihood(model, theta, sites, family, score, info);
    default:
      return evaluate<5>(theta, sites, family, score, info);
  }
}

}  // namespace sedgefit

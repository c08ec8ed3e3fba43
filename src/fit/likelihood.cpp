#include "fit/likelihood.h"

#include <cfloat>
#include <cmath>

namespace sedgefit {
namespace {

// The logistic factor p = 1/(1 + exp(eta)) and its complement q = 1 - p,
// both from e = exp(-|eta|), which never overflows.
struct Factor {
  double p, q, e, eta;
  explicit Factor(double eta_) : eta(eta_) {
    e = std::exp(-std::fabs(eta));
    const double inv = 1.0 / (1.0 + e);
    if (eta > 0) {
      p = e * inv;
      q = inv;
    } else {
      p = inv;
      q = e * inv;
    }
  }
  // log(p) and log(q), exact to rounding however steep the factor.
  double log_p() const { return eta > 0 ? -(eta + std::log1p(e)) : -std::log1p(e); }
  double log_q() const { return eta > 0 ? -std::log1p(e) : eta - std::log1p(e); }
};

// log(exp(u) + exp(v)) without overflow or underflow.
double log_sum_exp(double u, double v) {
  const double hi = u > v ? u : v, lo = u > v ? v : u;
  return hi + std::log1p(std::exp(lo - hi));
}

template <int Model>
double evaluate(const double *theta, const Sites &s, Family family, double *score, double *info) {
  constexpr int P = params_of(Model);
  const double a = theta[0], b = theta[1];
  const double c = Model >= 3 ? theta[2] : 0.0;
  const double d = Model == 5 ? theta[3] : Model == 4 ? b : 0.0;
  const bool derivs = score != nullptr;
  double ll = 0.0;
  double g[P] = {}, h[P * P] = {};
  for (int i = 0; i < s.n; ++i) {
    const double t = s.s[i], y = s.y[i], m = s.m[i];
    const Factor f1(a + b * t);
    double mu, one_minus, log_mu = 0.0, log_one_minus = 0.0;
    const bool want_mu = y > 0, want_one_minus = family == Family::binomial && m > y;
    double p2 = 1.0, q2 = 0.0;
    if constexpr (Model == 2) {
      mu = f1.p;
      one_minus = f1.q;
      if (want_mu) log_mu = f1.log_p();
      if (want_one_minus) log_one_minus = f1.log_q();
    } else {
      const Factor f2(Model == 3 ? c : c - d * t);
      p2 = f2.p;
      q2 = f2.q;
      mu = f1.p * f2.p;
      // 1 - mu as a sum of positive terms keeps its precision near mu = 1.
      one_minus = f1.q + f1.p * f2.q;
      if (want_mu) log_mu = f1.log_p() + f2.log_p();
      if (want_one_minus) {
        log_one_minus = one_minus > 1e-300 ? std::log(one_minus)
                                           : log_sum_exp(f1.log_q(), f1.log_p() + f2.log_q());
      }
    }
    if (family == Family::binomial) {
      if (want_mu) ll += y * log_mu;
      if (want_one_minus) ll += (m - y) * log_one_minus;
    } else {
      if (want_mu) ll += y * log_mu;
      ll -= m * mu;
    }
    if (!derivs) continue;

    // r = dl/dlog(mu) and v = -d2l/dlog(mu)^2 at this site.
    double r, v;
    if (family == Family::binomial) {
      const double odds = mu / (one_minus > DBL_MIN ? one_minus : DBL_MIN);
      r = y - (m - y) * odds;
      v = (m - y) * odds / (one_minus > DBL_MIN ? one_minus : DBL_MIN);
    } else {
      r = y - m * mu;
      v = m * mu;
    }
    // d log(mu)/d eta = -q and d2 log(mu)/d eta2 = -p q for each factor;
    // e1 and e2 are the derivatives of the two linear predictors in theta.
    double e1[P] = {}, e2[P] = {};
    e1[0] = 1.0;
    if constexpr (P > 1) e1[1] = t;
    if constexpr (Model == 3) e2[2] = 1.0;
    if constexpr (Model == 4) {
      e2[1] = -t;
      e2[2] = 1.0;
    }
    if constexpr (Model == 5) {
      e2[2] = 1.0;
      e2[3] = -t;
    }
    const double q1 = f1.q, h1 = r * (f1.p * f1.q), h2 = r * (p2 * q2);
    double jac[P];
    for (int k = 0; k < P; ++k) jac[k] = -(q1 * e1[k] + q2 * e2[k]);
    for (int k = 0; k < P; ++k) {
      g[k] += r * jac[k];
      for (int l = 0; l <= k; ++l)
        h[k * P + l] += v * jac[k] * jac[l] + h1 * e1[k] * e1[l] + h2 * e2[k] * e2[l];
    }
  }
  if (derivs) {
    for (int k = 0; k < P; ++k) {
      score[k] = g[k];
      for (int l = 0; l <= k; ++l) info[k * P + l] = info[l * P + k] = h[k * P + l];
    }
  }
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
    default:
      return evaluate<5>(theta, sites, family, score, info);
  }
}

}  // namespace sedgefit

#include "fit/bimodal_likelihood.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sedgefit {
namespace {

constexpr int most = max_params;

// One logistic factor 1/(1 + exp(eta)) and its complement, from
// exp(-|eta|), which never overflows, with the factor's logarithm.
struct Logistic {
  double p, q, log_p;
  explicit Logistic(double eta) {
    const double e = std::exp(-std::fabs(eta)), inv = 1.0 / (1.0 + e);
    p = eta > 0 ? e * inv : inv;
    q = eta > 0 ? inv : e * inv;
    log_p = -(std::fmax(eta, 0.0) + std::log1p(e));
  }
};

// One hump: the product of a falling and a rising factor, with the
// derivatives of their linear predictors in theta (e1, e2) and the one
// second derivative each may have (at entry k, l of theta, the value v).
struct Hump {
  Logistic f1, f2;
  double e1[most] = {}, e2[most] = {};
  struct Second {
    int k = 0, l = 0;
    double v = 0;
  } s1, s2;
  Hump(double eta1, double eta2) : f1(eta1), f2(eta2) {}
  double value() const { return f1.p * f2.p; }
  double log_value() const { return f1.log_p + f2.log_p; }
  // 1 - the hump, as a sum of positive terms.
  double complement() const { return f1.q + f1.p * f2.q; }
};

// The two humps at scaled position s.
struct Humps {
  Hump first, second;
};

Humps humps_at(int model, const double *th, double z, double s) {
  const double a = th[0], b = th[1], c = th[2], d = th[3], t = s - d;
  const double f = model == 7 ? th[4] : b;
  Humps h{Hump(a + b * s, c - b * s), Hump(a + b * t, c + (f - b) * z - f * t)};
  Hump &one = h.first, &two = h.second;
  one.e1[0] = 1;
  one.e1[1] = s;
  one.e2[1] = -s;
  one.e2[2] = 1;
  // The second hump: d eta / d d is -b for its first factor and f for its
  // second.
  two.e1[0] = 1;
  two.e1[1] = t;
  two.e1[3] = -b;
  two.s1 = {1, 3, -1.0};
  two.e2[2] = 1;
  if (model == 7) {
    two.e2[1] = -z;
    two.e2[3] = f;
    two.e2[4] = z - t;
    two.s2 = {4, 3, 1.0};
  } else {
    two.e2[1] = -t;
    two.e2[3] = b;
    two.s2 = {1, 3, 1.0};
  }
  return h;
}

// dl/dlog(mu) and -d2l/dlog(mu)^2 at a site, as for the other models.
void log_mu_derivatives(Family family, double mu, double one_minus, double y, double m, double &r,
                        double &v) {
  if (family == Family::binomial) {
    const double odds = m > y ? mu / one_minus : 0.0;
    r = y - (m - y) * odds;
    v = m > y ? (m - y) * odds / one_minus : 0.0;
  } else if (family == Family::poisson) {
    r = y - m * mu;
    v = m * mu;
  } else {
    r = mu * (y - m * mu);
    v = mu * (2 * m * mu - y);
  }
}

}  // namespace

double bimodal_mu(int model, const double *theta, double z, double s) {
  const Humps h = humps_at(model, theta, z, s);
  return h.first.value() + h.second.value();
}

double bimodal_log_likelihood(int model, const double *theta, const Sites &sites, Family family,
                              double *score, double *info) {
  const int p = params_of(model);
  const bool derivs = score != nullptr;
  if (derivs) {
    for (int k = 0; k < p; ++k) score[k] = 0.0;
    for (int k = 0; k < p * p; ++k) info[k] = 0.0;
  }
  double ll = 0.0;
  for (int i = 0; i < sites.n; ++i) {
    const double y = sites.y[i], m = sites.m[i];
    const Humps h = humps_at(model, theta, sites.x_zero, sites.s[i]);
    const double h1 = h.first.value(), h2 = h.second.value(), mu = h1 + h2;
    const double l1 = h.first.log_value(), l2 = h.second.log_value();
    const double hi = std::fmax(l1, l2), log_mu = hi + std::log1p(std::exp(std::fmin(l1, l2) - hi));
    // 1 - mu from the complement of the larger hump keeps its precision.
    const double one_minus = h1 >= h2 ? h.first.complement() - h2 : h.second.complement() - h1;
    if (family == Family::binomial) {
      if (one_minus < 0) return -INFINITY;
      if (y > 0) ll += y * log_mu;
      if (m > y) ll += (m - y) * std::log(one_minus);
    } else if (family == Family::poisson) {
      if (y > 0) ll += y * log_mu;
      ll -= m * mu;
    } else {
      ll += y * mu - 0.5 * m * mu * mu;
    }
    if (!derivs) continue;
    double r, v;
    log_mu_derivatives(family, mu, one_minus, y, m, r, v);
    // Each hump's share of mu, w; its gradient in log is -J with
    // J = q1 e1 + q2 e2, so d log(mu) = -(w1 J1 + w2 J2) = G and
    // d2 mu / mu = sum of w (J J' - p1 q1 e1 e1' - p2 q2 e2 e2' - q1 E1 - q2 E2);
    // the information is (v + r) G G' - r d2 mu / mu.
    double G[most] = {}, J[2][most] = {};
    const Hump *hump[2] = {&h.first, &h.second};
    const double w[2] = {std::exp(l1 - log_mu), std::exp(l2 - log_mu)};
    for (int u = 0; u < 2; ++u) {
      for (int k = 0; k < p; ++k) {
        J[u][k] = hump[u]->f1.q * hump[u]->e1[k] + hump[u]->f2.q * hump[u]->e2[k];
        G[k] -= w[u] * J[u][k];
      }
    }
    for (int k = 0; k < p; ++k) {
      score[k] += r * G[k];
      for (int l = 0; l <= k; ++l) {
        double second = 0.0;
        for (int u = 0; u < 2; ++u) {
          const Hump &o = *hump[u];
          second += w[u] * (J[u][k] * J[u][l] - o.f1.p * o.f1.q * o.e1[k] * o.e1[l] -
                            o.f2.p * o.f2.q * o.e2[k] * o.e2[l]);
        }
        info[k * p + l] += (v + r) * G[k] * G[l] - r * second;
      }
    }
    // The terms of the second derivatives of the linear predictors.
    for (int u = 0; u < 2; ++u) {
      const Hump &o = *hump[u];
      for (const auto &[sec, q] : {std::pair{o.s1, o.f1.q}, std::pair{o.s2, o.f2.q}}) {
        if (sec.v == 0) continue;
        const double term = r * w[u] * q * sec.v;
        const int k = std::max(sec.k, sec.l), l = std::min(sec.k, sec.l);
        info[k * p + l] += term;
      }
    }
  }
  if (derivs) {
    for (int k = 0; k < p; ++k)
      for (int l = 0; l < k; ++l) info[l * p + k] = info[k * p + l];
  }
  return ll;
}

}  // namespace sedgefit

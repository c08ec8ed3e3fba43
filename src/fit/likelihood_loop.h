// The log-likelihood's loop over the sites, four (or two) at a time, with
// its score and information: every model and family, for vectors V.
//
// Included once for each target the loop is built for, after
// fit/likelihood.h, fit/vector_types.h and <cfloat> and <cmath>, inside a
// namespace of that target's (see SEDGE_FIT_BEGIN_TARGET): there is no
// include guard.

#include "fit/vector_math.h"

// The logistic factor p = 1/(1 + exp(eta)) and its complement q = 1 - p at
// a vector of sites, both from e = exp(-|eta|), which never overflows; their
// logarithms, -(max(eta, 0) + log1p(e)) and -(max(-eta, 0) + log1p(e)),
// stay exact to rounding however steep the factor.
template <class V>
struct Factor {
  V eta, e, p, q;
  SEDGE_FIT_INLINE explicit Factor(const V &eta_) : eta(eta_), e(exp_nonpositive(-abs_of(eta_))) {
    const V inv = 1.0 / (1.0 + e), small = e * inv;
    const mask_of<V> falling = eta > 0.0;
    p = select(falling, small, inv);
    q = select(falling, inv, small);
  }
};

// log(exp(u) + exp(v)) without overflow or underflow.
double log_sum_exp(double u, double v) {
  const double hi = u > v ? u : v, lo = u > v ? v : u;
  return hi + std::log1p(std::exp(lo - hi));
}

// log(mu) = log(p1) + log(p2) and log(1 - mu) = log(q1 + p1 q2) at one lane
// of the factors, from their logarithms: where mu or 1 - mu is too small
// for log() of it.
template <class V>
double log_mean_small(const Factor<V> &f1, const Factor<V> &f2, int lane) {
  const double eta1 = f1.eta[lane], eta2 = f2.eta[lane];
  return -((eta1 > 0 ? eta1 : 0.0) + std::log1p(f1.e[lane])) -
         ((eta2 > 0 ? eta2 : 0.0) + std::log1p(f2.e[lane]));
}

template <class V>
double log_one_minus_small(const Factor<V> &f1, const Factor<V> &f2, int lane) {
  const double l1 = std::log1p(f1.e[lane]), l2 = std::log1p(f2.e[lane]);
  const double eta1 = f1.eta[lane], eta2 = f2.eta[lane];
  const double log_q1 = -((eta1 < 0 ? -eta1 : 0.0) + l1), log_p1 = -((eta1 > 0 ? eta1 : 0.0) + l1);
  const double log_q2 = -((eta2 < 0 ? -eta2 : 0.0) + l2);
  return log_sum_exp(log_q1, log_p1 + log_q2);
}

// log(mu) in the lanes of `of_mean` and log(1 - mu) in the others, of the
// two factors' curve: one logarithm a lane.
template <class V>
SEDGE_FIT_INLINE V log_mean_or_complement(const mask_of<V> &of_mean, const Factor<V> &f1,
                                          const Factor<V> &f2, const V &mu, const V &one_minus) {
  const V u = select(of_mean, mu, one_minus);
  const mask_of<V> normal = u > 1e-300;
  V out = log_positive(select(normal, u, broadcast<V>(1.0)));
  if (any_lane(~normal)) {
    for (int k = 0; k < width_of<V>; ++k) {
      if (!normal[k]) {
        out[k] = of_mean[k] ? log_mean_small(f1, f2, k) : log_one_minus_small(f1, f2, k);
      }
    }
  }
  return out;
}

// Sums of the score and of the information over the sites. With
// J = d log(mu)/d theta = -(q1 e1 + q2 e2), where e1 and e2 are the
// derivatives of the two linear predictors (e1 = (1, s, 0, 0); e2 is
// (0, 0, 1) for model 3, (0, -s, 1) for model 4 and (0, 0, 1, -s) for
// model 5), the information is the sum of v J J' + r (p1 q1 e1 e1' +
// p2 q2 e2 e2'): both only through the nine weighted moments in s below,
// of which model 2 needs those of the first factor and model 3 those in
// s^0 of the second.
template <class T, int Model>
struct Moments {
  T g1[2] = {}, g2[2] = {};                 // r q1 s^k, r q2 s^k
  T h11[3] = {}, h12[3] = {}, h22[3] = {};  // weights of the three blocks, times s^k

  SEDGE_FIT_INLINE void add(const T &s, const T &r, const T &v, const T &p1, const T &q1,
                            const T &p2, const T &q2) {
    const T a = v * q1 * q1 + r * p1 * q1, rq1 = r * q1, s2 = s * s;
    g1[0] += rq1;
    g1[1] += rq1 * s;
    h11[0] += a;
    h11[1] += a * s;
    h11[2] += a * s2;
    if constexpr (Model != 2) {
      const T b = v * q1 * q2, c = v * q2 * q2 + r * p2 * q2, rq2 = r * q2;
      g2[0] += rq2;
      h12[0] += b;
      h12[1] += b * s;
      h22[0] += c;
      if constexpr (Model != 3) {
        g2[1] += rq2 * s;
        h12[2] += b * s2;
        h22[1] += c * s;
        h22[2] += c * s2;
      }
    }
  }

  // The sums over the lanes.
  SEDGE_FIT_INLINE Moments<double, Model> total() const {
    Moments<double, Model> out;
    for (int k = 0; k < 2; ++k) {
      out.g1[k] = sum_lanes(g1[k]);
      out.g2[k] = sum_lanes(g2[k]);
    }
    for (int k = 0; k < 3; ++k) {
      out.h11[k] = sum_lanes(h11[k]);
      out.h12[k] = sum_lanes(h12[k]);
      out.h22[k] = sum_lanes(h22[k]);
    }
    return out;
  }

  // The score and information of the model's parameters.
  void write(double *score, double *info) const {
    constexpr int p = params_of(Model);
    auto at = [&](int k, int l, double value) { info[k * p + l] = info[l * p + k] = value; };
    score[0] = -g1[0];
    score[1] = -g1[1];
    at(0, 0, h11[0]);
    at(0, 1, h11[1]);
    at(1, 1, h11[2]);
    if constexpr (Model == 3) {
      score[2] = -g2[0];
      at(0, 2, h12[0]);
      at(1, 2, h12[1]);
      at(2, 2, h22[0]);
    } else if constexpr (Model == 4) {
      // The shared slope moves both factors: d eta2 / d b = -s.
      score[1] = -g1[1] + g2[1];
      score[2] = -g2[0];
      at(0, 1, h11[1] - h12[1]);
      at(1, 1, h11[2] - 2 * h12[2] + h22[2]);
      at(0, 2, h12[0]);
      at(1, 2, h12[1] - h22[1]);
      at(2, 2, h22[0]);
    } else if constexpr (Model == 5) {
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
  }
};

// The positions, successes and trials of the vector of sites from site i;
// past the last site, sites without trials, which add nothing.
template <class V>
SEDGE_FIT_INLINE void load_sites(const Sites &s, int i, V &t, V &y, V &m) {
  constexpr int lanes = width_of<V>;
  if (i + lanes <= s.n) {
    t = load<V>(s.s + i);
    y = load<V>(s.y + i);
    m = load<V>(s.m + i);
    return;
  }
  double tail[3][lanes] = {};
  for (int k = i; k < s.n; ++k) {
    tail[0][k - i] = s.s[k];
    tail[1][k - i] = s.y[k];
    tail[2][k - i] = s.m[k];
  }
  t = load<V>(tail[0]);
  y = load<V>(tail[1]);
  m = load<V>(tail[2]);
}

// A vector of sites at a time; the last one is filled with sites without trials,
// which add nothing. The terms of a site without successes (or without
// failures) are left out, not multiplied by 0, so that an infinite
// logarithm there does no harm.
template <class V, int Model, Family Fam, bool Derivs>
SEDGE_FIT_INLINE double evaluate(const double *theta, const Sites &s, double *score, double *info) {
  constexpr int lanes = width_of<V>;
  const double a = theta[0], b = theta[1];
  const double c = Model >= 3 ? theta[2] : 0.0;
  const double d = Model == 5 ? theta[3] : Model == 4 ? b : 0.0;
  // Model 3's second factor is the same at every site.
  const Factor<V> plateau(broadcast<V>(Model == 3 ? c : 0.0));
  V ll{};
  Moments<V, Model> mom;
  for (int i = 0; i < s.n; i += lanes) {
    V t, y, m;
    load_sites(s, i, t, y, m);
    const Factor<V> f1(a + b * t);
    const Factor<V> f2 = Model == 3 ? plateau : Factor<V>(c - d * t);
    V mu, one_minus, p2 = broadcast<V>(1.0), q2{};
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
    const mask_of<V> successes = y > 0.0, failures = m > y;
    if constexpr (Fam == Family::gaussian) {
      ll += y * mu - 0.5 * m * mu * mu;
    } else {
      if constexpr (Model == 2) {
        // Both logarithms of the one factor share its log1p(e).
        const V l = log1p_nonnegative(f1.e);
        ll += select(successes, y * -(positive_part(f1.eta) + l), V{});
        if constexpr (Fam == Family::poisson) {
          ll -= m * mu;
        } else {
          ll += select(failures, (m - y) * -(positive_part(-f1.eta) + l), V{});
        }
      } else if constexpr (Fam == Family::poisson) {
        const mask_of<V> all = broadcast_bits<V>(-1);  // log(mu) in every lane
        ll += select(successes, y * log_mean_or_complement(all, f1, f2, mu, one_minus), V{});
        ll -= m * mu;
      } else {
        // log(mu) where a site has successes, log(1 - mu) where it has none:
        // one logarithm a site of presence-absence data; a second one only
        // at sites with both.
        const V first = log_mean_or_complement(successes, f1, f2, mu, one_minus);
        ll += select(successes, y * first, select(failures, (m - y) * first, V{}));
        const mask_of<V> both = successes & failures;
        if (any_lane(both)) {
          const V second = log_mean_or_complement(~both, f1, f2, mu, one_minus);
          ll += select(both, (m - y) * second, V{});
        }
      }
    }
    if constexpr (Derivs) {
      // r = dl/dlog(mu) and v = -d2l/dlog(mu)^2 at these sites.
      V r, v;
      if constexpr (Fam == Family::binomial) {
        const V safe = select(one_minus > DBL_MIN, one_minus, broadcast<V>(DBL_MIN));
        const V odds = mu / safe;
        r = y - (m - y) * odds;
        v = (m - y) * odds / safe;
      } else if constexpr (Fam == Family::poisson) {
        r = y - m * mu;
        v = m * mu;
      } else {
        r = mu * (y - m * mu);
        v = mu * (2.0 * m * mu - y);
      }
      mom.add(t, r, v, f1.p, f1.q, p2, q2);
    }
  }
  if constexpr (Derivs) mom.total().write(score, info);
  return sum_lanes(ll);
}

// Every model of the family F with the vectors V.
template <class V, Family F>
SEDGE_FIT_INLINE double evaluate_model(int model, const double *theta, const Sites &sites,
                                       double *score, double *info) {
  const bool derivs = score != nullptr;
  switch (model) {
    case 2:
      return derivs ? evaluate<V, 2, F, true>(theta, sites, score, info)
                    : evaluate<V, 2, F, false>(theta, sites, score, info);
    case 3:
      return derivs ? evaluate<V, 3, F, true>(theta, sites, score, info)
                    : evaluate<V, 3, F, false>(theta, sites, score, info);
    case 4:
      return derivs ? evaluate<V, 4, F, true>(theta, sites, score, info)
                    : evaluate<V, 4, F, false>(theta, sites, score, info);
    default:
      return derivs ? evaluate<V, 5, F, true>(theta, sites, score, info)
                    : evaluate<V, 5, F, false>(theta, sites, score, info);
  }
}

template <class V>
SEDGE_FIT_INLINE double evaluate_any(int model, const double *theta, const Sites &sites,
                                     Family family, double *score, double *info) {
  switch (family) {
    case Family::binomial:
      return evaluate_model<V, Family::binomial>(model, theta, sites, score, info);
    case Family::poisson:
      return evaluate_model<V, Family::poisson>(model, theta, sites, score, info);
    default:
      return evaluate_model<V, Family::gaussian>(model, theta, sites, score, info);
  }
}

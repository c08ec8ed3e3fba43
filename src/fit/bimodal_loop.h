// The bimodal models' log-likelihood loop over the sites, a vector of sites
// at a time, with its score and information: models 6 and 7, every family,
// for vectors V (see fit/bimodal_likelihood.h for the curves).
//
// Included once for each target the loop is built for, after
// fit/likelihood_loop.h, inside that target's namespace: there is no
// include guard.

// One hump at a vector of sites: its falling and rising factors.
template <class V>
struct HumpAt {
  Factor<V> f1, f2;
  SEDGE_FIT_INLINE HumpAt(const V &eta1, const V &eta2) : f1(eta1), f2(eta2) {}
  SEDGE_FIT_INLINE V value() const { return f1.p * f2.p; }
  // 1 - the hump, as a sum of positive terms.
  SEDGE_FIT_INLINE V complement() const { return f1.q + f1.p * f2.q; }
};

// log(h1 + h2) at one lane from the humps' logarithms, where the sum is too
// small for log() of it.
template <class V>
double log_sum_small(const HumpAt<V> &one, const HumpAt<V> &two, int lane) {
  const auto log_p = [lane](const Factor<V> &f) {
    const double eta = f.eta[lane];
    return -((eta > 0 ? eta : 0.0) + std::log1p(f.e[lane]));
  };
  return log_sum_exp(log_p(one.f1) + log_p(one.f2), log_p(two.f1) + log_p(two.f2));
}

// log(u) lane by lane; log() of the C library in lanes below the normal
// range (0 gives -inf).
template <class V>
SEDGE_FIT_INLINE V log_of(const V &u) {
  const mask_of<V> normal = u > 1e-300;
  V out = log_positive(select(normal, u, broadcast<V>(1.0)));
  if (any_lane(~normal)) {
    for (int k = 0; k < width_of<V>; ++k) {
      if (!normal[k]) out[k] = std::log(u[k]);
    }
  }
  return out;
}

template <class V, int Model, Family Fam, bool Derivs>
SEDGE_FIT_INLINE double evaluate_bimodal(const double *theta, const Sites &s, double *score,
                                         double *info) {
  constexpr int lanes = width_of<V>, P = params_of(Model), cells = P * (P + 1) / 2;
  const double a = theta[0], b = theta[1], c = theta[2], d = theta[3];
  const double f = Model == 7 ? theta[4] : b;
  // Model 7's second hump rises from c at the lowest site (s = -1/2) shifted
  // by d: c + (b - f)/2 - f (s - d).
  const double c2 = Model == 7 ? c + 0.5 * (b - f) : c;
  V ll{}, grad[P] = {}, hess[cells] = {};
  // The derivatives of each hump's falling and rising linear predictors in
  // theta (e1, e2): a + b s, c - b s; a + b u and, in model 6, c - b u, in
  // model 7 c + (b - f)/2 - f u. Zero or constant but for the entries in
  // s and u, set at each vector of sites (zeroed here once, not there).
  V e1[2][P] = {}, e2[2][P] = {};
  e1[0][0] = e2[0][2] = e1[1][0] = e2[1][2] = broadcast<V>(1.0);
  e1[1][3] = broadcast<V>(-b);
  if constexpr (Model == 7) {
    e2[1][1] = broadcast<V>(0.5);
    e2[1][3] = broadcast<V>(f);
  } else {
    e2[1][3] = broadcast<V>(b);
  }
  for (int i = 0; i < s.n; i += lanes) {
    V t, y, m;
    load_sites(s, i, t, y, m);
    const V u = t - d;
    HumpAt<V> one(a + b * t, c - b * t), two(a + b * u, c2 - f * u);
    const V h1 = one.value(), h2 = two.value(), mu = h1 + h2;
    // 1 - mu from the complement of the larger hump keeps its precision.
    const V one_minus = select(h1 >= h2, one.complement() - h2, two.complement() - h1);
    const mask_of<V> successes = y > 0.0, failures = m > y;
    if constexpr (Fam == Family::binomial) {
      // A curve above 1 at a site is no probability: no fit.
      if (any_lane(failures & (one_minus < 0.0))) return -INFINITY;
    }
    const mask_of<V> tiny = mu <= 1e-300;
    V log_mu = log_of(mu);
    if (any_lane(tiny & successes)) {
      for (int k = 0; k < lanes; ++k) {
        if (tiny[k]) log_mu[k] = log_sum_small(one, two, k);
      }
    }
    if constexpr (Fam == Family::gaussian) {
      ll += y * mu - 0.5 * m * mu * mu;
    } else if constexpr (Fam == Family::poisson) {
      ll += select(successes, y * log_mu, V{}) - m * mu;
    } else {
      ll += select(successes, y * log_mu, V{});
      if (any_lane(failures)) ll += select(failures, (m - y) * log_of(one_minus), V{});
    }
    if constexpr (Derivs) {
      // r = dl/dlog(mu) and v = -d2l/dlog(mu)^2, as for the other models.
      V r, v;
      if constexpr (Fam == Family::binomial) {
        const V safe = select(one_minus > DBL_MIN, one_minus, broadcast<V>(DBL_MIN));
        const V odds = select(failures, mu / safe, V{});
        r = y - (m - y) * odds;
        v = (m - y) * odds / safe;
      } else if constexpr (Fam == Family::poisson) {
        r = y - m * mu;
        v = m * mu;
      } else {
        r = mu * (y - m * mu);
        v = mu * (2.0 * m * mu - y);
      }
      e1[0][1] = t;
      e2[0][1] = -t;
      e1[1][1] = u;
      if constexpr (Model == 7) {
        e2[1][4] = -0.5 - u;
      } else {
        e2[1][1] = -u;
      }
      // Each hump's share w of mu; its log's gradient is -J with
      // J = q1 e1 + q2 e2, so dlog(mu) = -(w1 J1 + w2 J2) = G and
      // d2mu/mu = sum of w (J J' - p1 q1 e1 e1' - p2 q2 e2 e2' - q1 E1 - q2 E2),
      // E the second derivatives of the linear predictors; the information
      // is (v + r) G G' - r d2mu/mu.
      const V safe_mu = select(tiny, broadcast<V>(1.0), mu);
      const V w1 = select(tiny, broadcast<V>(0.5), h1 / safe_mu);
      const V w2 = select(tiny, broadcast<V>(0.5), h2 / safe_mu);
      const HumpAt<V> *hump[2] = {&one, &two};
      const V w[2] = {w1, w2};
      V J[2][P], G[P];
      for (int k = 0; k < P; ++k) {
        for (int h = 0; h < 2; ++h) J[h][k] = hump[h]->f1.q * e1[h][k] + hump[h]->f2.q * e2[h][k];
        G[k] = -(w1 * J[0][k] + w2 * J[1][k]);
        grad[k] += r * G[k];
      }
      const V vr = v + r;
      V a11[2], a22[2];
      for (int h = 0; h < 2; ++h) {
        a11[h] = w[h] * hump[h]->f1.p * hump[h]->f1.q;
        a22[h] = w[h] * hump[h]->f2.p * hump[h]->f2.q;
      }
      // Unrolled: the rolled loop's counting showed in profiles.
      int cell = 0;
#pragma GCC unroll 5
      for (int k = 0; k < P; ++k) {
#pragma GCC unroll 5
        for (int l = 0; l <= k; ++l, ++cell) {
          V second{};
          for (int h = 0; h < 2; ++h) {
            second += w[h] * J[h][k] * J[h][l] - a11[h] * e1[h][k] * e1[h][l] -
                      a22[h] * e2[h][k] * e2[h][l];
          }
          hess[cell] += vr * G[k] * G[l] - r * second;
        }
      }
      // The second hump's linear predictors are the only ones with second
      // derivatives: d2/db dd of a + b u is -1, and of its rising one 1 for
      // (b, d) in model 6 and for (f, d) in model 7.
      const V rw = r * w2;
      hess[3 * 4 / 2 + 1] += rw * (-two.f1.q);
      if constexpr (Model == 7) {
        hess[4 * 5 / 2 + 3] += rw * two.f2.q;
      } else {
        hess[3 * 4 / 2 + 1] += rw * two.f2.q;
      }
    }
  }
  if constexpr (Derivs) {
    int cell = 0;
    for (int k = 0; k < P; ++k) {
      score[k] = sum_lanes(grad[k]);
      for (int l = 0; l <= k; ++l, ++cell)
        info[k * P + l] = info[l * P + k] = sum_lanes(hess[cell]);
    }
  }
  return sum_lanes(ll);
}

template <class V, Family F>
SEDGE_FIT_INLINE double evaluate_bimodal_model(int model, const double *theta, const Sites &sites,
                                               double *score, double *info) {
  const bool derivs = score != nullptr;
  if (model == 6) {
    return derivs ? evaluate_bimodal<V, 6, F, true>(theta, sites, score, info)
                  : evaluate_bimodal<V, 6, F, false>(theta, sites, score, info);
  }
  return derivs ? evaluate_bimodal<V, 7, F, true>(theta, sites, score, info)
                : evaluate_bimodal<V, 7, F, false>(theta, sites, score, info);
}

template <class V>
SEDGE_FIT_INLINE double evaluate_bimodal_any(int model, const double *theta, const Sites &sites,
                                             Family family, double *score, double *info) {
  switch (family) {
    case Family::binomial:
      return evaluate_bimodal_model<V, Family::binomial>(model, theta, sites, score, info);
    case Family::poisson:
      return evaluate_bimodal_model<V, Family::poisson>(model, theta, sites, score, info);
    default:
      return evaluate_bimodal_model<V, Family::gaussian>(model, theta, sites, score, info);
  }
}

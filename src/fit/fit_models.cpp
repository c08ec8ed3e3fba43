#include "fit/fit_models.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fit/bimodal_fit.h"
#include "fit/bimodal_likelihood.h"
#include "fit/maximise.h"
#include "fit/starts.h"

namespace sedgefit {
namespace {

// Sites pooled by position (or by stretch), with the arrays behind them.
struct Pooled {
  std::vector<double> s, y, m, x;
  std::vector<int> fifth;
  Sites sites() const { return {s.data(), y.data(), m.data(), static_cast<int>(s.size())}; }
};

// The models nested directly in each model.
bool nests(int outer, int inner) {
  return (outer == 2 && inner == 1) || ((outer == 3 || outer == 4) && inner == 2) ||
         (outer == 5 && (inner == 3 || inner == 4)) || (outer == 7 && inner == 6);
}

Box box_of(int model, const Gradient &g) {
  if (is_bimodal(model)) return bimodal_box(g);
  Box box{};
  const bool slope[max_params] = {false, true, false, true};
  for (int k = 0; k < max_params; ++k) box.bound[k] = slope[k] ? g.slope_bound : g.intercept_bound;
  return box;
}

// Starts taken on to the search: the `few` of highest log-likelihood.
std::vector<Start> best_starts(int model, std::vector<Start> starts, const Sites &sites,
                               Family family, const Box &box, size_t few) {
  std::vector<std::pair<double, size_t>> ranked;
  for (size_t k = 0; k < starts.size(); ++k) {
    ranked.push_back({start_loglik(model, starts[k].data(), sites, family, box), k});
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto &u, const auto &v) { return u.first > v.first; });
  std::vector<Start> out;
  for (size_t k = 0; k < ranked.size() && out.size() < few; ++k) {
    const Start &s = starts[ranked[k].second];
    // A family and its mirror image may hold the same start twice, up to
    // rounding.
    auto same = [&s](const Start &t) {
      for (int k = 0; k < max_params; ++k)
        if (std::fabs(s[k] - t[k]) > 1e-9 * (1 + std::fabs(s[k]))) return false;
      return true;
    };
    if (std::none_of(out.begin(), out.end(), same)) out.push_back(s);
  }
  return out;
}

Start start_of(const Optimum &o) { return {o.theta[0], o.theta[1], o.theta[2], o.theta[3], 0}; }

// The best of the searches from `starts`; ties go to the earlier start.
Optimum best_of(int model, const std::vector<Start> &starts, const Sites &sites, Family family,
                const Box &box, const Tolerances &tol, std::vector<Optimum> *all = nullptr) {
  Optimum best{};
  best.loglik = -INFINITY;
  for (const Start &s : starts) {
    const Optimum o = maximise(model, s.data(), sites, family, box, tol);
    if (all) all->push_back(o);
    if (o.loglik > best.loglik) best = o;
  }
  return best;
}

constexpr size_t starts_searched = 6;

// Successes and trials of the distinct positions summed over stretches,
// at the trials' mean position in each; none without a pooling.
Pooled pool(const Gradient::Pooling &pooling, const Gradient &g, const std::vector<double> &ysum,
            const std::vector<double> &msum) {
  Pooled out;
  if (pooling.count == 0) return out;
  std::vector<double> ys(pooling.count, 0.0), ms(pooling.count, 0.0), ts(pooling.count, 0.0);
  for (size_t k = 0; k < ysum.size(); ++k) {
    if (msum[k] > 0) {
      ys[pooling.stretch[k]] += ysum[k];
      ms[pooling.stretch[k]] += msum[k];
      ts[pooling.stretch[k]] += msum[k] * g.s[k];
    }
  }
  for (int s = 0; s < pooling.count; ++s) {
    if (ms[s] > 0) {
      out.s.push_back(ts[s] / ms[s]);
      out.y.push_back(ys[s]);
      out.m.push_back(ms[s]);
    }
  }
  return out;
}

// The candidates climbed on `sites`: the search's best guide to the top,
// and the others three steps first, going on only if they are ahead of it
// by then, or close behind (a top next to a ridge that the guide climbed
// may be only just above it). A start far from its top may need its first
// few tries damped before a step gains: those do not count.
constexpr Tolerances first_steps{8, tight.gain, tight.step, 3};
constexpr double close_behind = 3e-5;
// Candidates starting this far below the guide's top, a likelihood ratio
// of e^10, are not climbed at all: three steps seldom bring them close
// enough to go on, and on the tables tried no fit was lost without them.
constexpr double far_behind = 10;

// `tops`, if given, receives every top climbed to, the guide's first.
Optimum climb_candidates(int model, const Start &guide, const std::vector<Start> &others,
                         const Sites &sites, Family family, const Box &box,
                         std::vector<Optimum> *tops = nullptr) {
  Optimum best = maximise(model, guide.data(), sites, family, box, tight);
  if (tops) tops->push_back(best);
  for (Start s : others) {
    if (start_loglik(model, s.data(), sites, family, box) < best.loglik - far_behind) continue;
    const Optimum early = maximise(model, s.data(), sites, family, box, first_steps);
    if (!(early.loglik > best.loglik - close_behind * (1 + std::fabs(best.loglik)))) continue;
    const Optimum o = maximise(model, early.theta, sites, family, box, tight);
    if (tops) tops->push_back(o);
    if (o.loglik > best.loglik) best = o;
  }
  return best;
}

// The models fitted before each: those nested in it, and model 4, whose
// fit model 6 starts from.
bool fitted_before(int outer, int inner) {
  return nests(outer, inner) || (outer == 6 && inner == 4);
}

// The factors of models 2 to 5 on the scaled gradient: mu is the product
// of 1/(1 + exp(eta)) over them, eta = theta[intercept] + sign *
// theta[slope] * s (no slope: model 3's plateau).
struct Factor {
  int intercept, slope;
  double sign;
};
int factors_of(int model, Factor out[2]) {
  out[0] = {0, 1, 1.0};
  if (model == 2) return 1;
  out[1] = {2, model == 3 ? -1 : model == 4 ? 1 : 3, -1.0};
  return 2;
}

// How much steeper a factor is made to tell a step from a curve held at
// the bound: slopes at the default limit become 10^6, at which every site
// but one lies within exp(-20) of the factor's limits.
constexpr double far_steeper = 1e4;

// Whether a fit of model 2 to 5 is a step: made steeper without limit, one
// of its factors that is not constant over the sites (model 4's two, which
// share their slope, together) does not lower the likelihood, as where the
// data are separated; a curve that a larger bound would only let go a
// little further loses. The factor is made steeper about its crossing
// point, about the site nearest that (a step through a site holding some
// successes and some failures keeps its level there), and at the edge of
// the species' occupied range that it cuts off (halfway to the next site
// out), where a bound may have held it away. A factor exactly 0 or 1 at
// every site (whose intercept drifts on where the likelihood no longer
// rises) is no step.
bool rises_to_a_step(int model, const Start &theta, const Sites &sites, Family family) {
  const double loglik = log_likelihood(model, theta.data(), sites, family);
  int first = -1, last = -1;
  for (int i = 0; i < sites.n; ++i) {
    if (sites.y[i] > 0) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return false;
  const double low = (first > 0 ? (sites.s[first - 1] + sites.s[first]) / 2 : sites.s[0] - 0.01);
  const double high =
      (last + 1 < sites.n ? (sites.s[last] + sites.s[last + 1]) / 2 : sites.s[last] + 0.01);
  Factor factors[2];
  const int n = factors_of(model, factors);
  auto varies = [&](const Factor &k) {
    for (int i = 0; i < sites.n; ++i) {
      if (std::fabs(theta[k.intercept] + k.sign * theta[k.slope] * sites.s[i]) < vanishing)
        return true;
    }
    return false;
  };
  const double slack = loose.gain * (1 + std::fabs(loglik));
  const bool shared = model == 4;
  for (int f = 0; f < n; ++f) {
    if (factors[f].slope < 0 || !varies(factors[f])) continue;
    Start about_crossing = theta, about_site = theta, at_edge = theta;
    for (int g = 0; g < n; ++g) {
      const Factor &k = factors[g];
      if (g != f && !shared) continue;
      const double b = k.sign * theta[k.slope];
      const double crossing = b != 0 ? -theta[k.intercept] / b : 0;
      const double *nearest = std::lower_bound(sites.s, sites.s + sites.n, crossing);
      if (nearest == sites.s + sites.n ||
          (nearest > sites.s && crossing - nearest[-1] < *nearest - crossing))
        --nearest;
      about_crossing[k.intercept] = far_steeper * theta[k.intercept];
      about_site[k.intercept] = theta[k.intercept] + b * *nearest - far_steeper * b * *nearest;
      // A factor that falls as s grows cuts off what lies above the range.
      at_edge[k.intercept] = -far_steeper * b * (b > 0 ? high : low);
      about_crossing[k.slope] = about_site[k.slope] = at_edge[k.slope] =
          far_steeper * theta[k.slope];
    }
    for (const Start &steeper : {about_crossing, about_site, at_edge}) {
      if (log_likelihood(model, steeper.data(), sites, family) >= loglik - slack) return true;
    }
    if (shared) break;
  }
  return false;
}

// The reported form of each model: of the two factors of models 4 and 5,
// which may trade places, (a, b, c, d) for (c, -d, a, -b), without changing
// the curve, the form with b + d >= 0, in which a hump has both slopes
// positive; model 6's own (see canonical_six()). Applied after every step
// that sets the coefficients, so that one curve has one form.
void reported_form(int model, double *coef) {
  if (model == 6) canonical_six(coef);
  if ((model == 4 || model == 5) && coef[1] + coef[3] < 0) {
    const double a = coef[0], b = coef[1];
    coef[0] = coef[2];
    coef[1] = -coef[3];
    coef[2] = a;
    coef[3] = -b;
  }
}

}  // namespace

void fit_species(const Gradient &g, const double *y, double M, const double *weight, Family family,
                 const bool *wanted, SpeciesFit &out) {
  // Sites at one position count once: their successes and trials summed.
  const int nu = static_cast<int>(g.x.size());
  // (Gaussian responses on the scale on which the curve's top is 1, and
  // the number of sites.)
  const bool gaussian = family == Family::gaussian;
  std::vector<double> ysum(nu, 0.0), msum(nu, 0.0);
  for (int i = 0; i < g.nsite; ++i) {
    const double w = weight ? weight[i] : 1.0;
    if (w == 0) continue;
    ysum[g.position[i]] += w * (gaussian ? y[i] / M : y[i]);
    msum[g.position[i]] += w * (gaussian ? 1.0 : M);
  }
  Pooled exact;
  for (int k = 0; k < nu; ++k) {
    if (msum[k] > 0) {
      exact.s.push_back(g.s[k]);
      exact.x.push_back(g.x[k]);
      exact.y.push_back(ysum[k]);
      exact.m.push_back(msum[k]);
      exact.fifth.push_back(g.fifth[k]);
    }
  }
  const Sites all = exact.sites();
  // Many positions: the search runs on stretches of them, and the
  // candidates it finds climb on more of them, at the mean position of
  // each; the fit ends on all sites.
  const Pooled coarse = pool(g.coarse, g, ysum, msum), medium = pool(g.medium, g, ysum, msum);
  const Sites search = coarse.s.empty() ? all : coarse.sites();
  const Sites climb = medium.s.empty() ? all : medium.sites();
  const Moments mom = species_moments(all, exact.fifth.data());

  bool need[nmodels + 1] = {};
  for (int m = nmodels; m >= 1; --m) {
    need[m] = need[m] || wanted[m - 1];
    for (int inner = 1; inner < m; ++inner) {
      if (need[m] && fitted_before(m, inner)) need[inner] = true;
    }
  }

  Start fit[nmodels + 1] = {};
  bool unbounded[nmodels + 1] = {};
  // The climb each fit came from: its steps, and whether they ran out.
  int steps[nmodels + 1] = {};
  bool out_of_steps[nmodels + 1] = {};
  // Model 1 in closed form: the share of successes, exactly 0 or 1 with an
  // exponent beyond which the curve is exactly flat.
  const double share = mom.phat;
  double a1 = share <= 0 ? vanishing : share >= 1 ? -vanishing : std::log((1.0 - share) / share);
  a1 = std::min(std::max(a1, -g.intercept_bound), g.intercept_bound);
  fit[1] = {a1, 0, 0, 0};
  unbounded[1] = share <= 0 || share >= 1;

  for (int m = 2; m <= nmodels; ++m) {
    if (!need[m] || is_bimodal(m)) continue;
    const Box box = box_of(m, g);
    // The best fits of the nested models, as this model's parameters: the
    // search never ends below them.
    std::vector<Start> nested;
    for (int inner = 1; inner < m; ++inner) {
      if (nests(m, inner)) nested.push_back(nested_start(inner, m, fit[inner]));
    }
    std::vector<Start> shapes = shape_starts(m, mom, family, fit[2], fit[4]);
    for (const Start &s : nested) shapes.push_back(s);
    // The search: the best starts climbed near their tops, on pooled sites
    // where there are many; the best of them climbs on to its top below,
    // on all sites too.
    std::vector<Optimum> guides;
    const Optimum guide = best_of(m, best_starts(m, shapes, search, family, box, starts_searched),
                                  search, family, box, loose, &guides);
    std::vector<Start> refine = nested;
    // The best guides whose slopes run the other way: rising and falling
    // fits of weak species can be close on pooled sites and apart on all of
    // them. Model 5's two slopes trade places on the reversed gradient, so
    // each of them is turned.
    for (int slope : {1, 3}) {
      if (slope == 3 && m != 5) continue;
      const Optimum *other = nullptr;
      for (const Optimum &o : guides) {
        if ((o.theta[slope] > 0) != (guide.theta[slope] > 0) &&
            (!other || o.loglik > other->loglik))
          other = &o;
      }
      if (other) refine.push_back(start_of(*other));
    }
    std::vector<Optimum> tops;
    Optimum best = climb_candidates(m, start_of(guide), refine, climb, family, box, &tops);
    // Model 2's fit on all sites under a plateau, one that pooled sites may
    // not show, climbed to its top: a plateau just under 1 gains little,
    // and slowly, along a direction in which the likelihood is nearly flat.
    if (m == 3) {
      const Start under = plateau_start(mom, fit[2]);
      const Optimum plateau = maximise(m, under.data(), climb, family, box, tight);
      tops.push_back(plateau);
      if (plateau.loglik > best.loglik) best = plateau;
    }
    // Steps at the ends of the occupied range, which only all sites show,
    // and the other tops found on pooled sites, which may change places
    // with the best on all of them: the guide's, and those close behind
    // (not the best again, reached from another start).
    std::vector<Start> on_all;
    if (climb.n != all.n) {
      const double scale = 1 + std::fabs(best.loglik);
      for (size_t k = 0; k < tops.size(); ++k) {
        const double behind = (best.loglik - tops[k].loglik) / scale;
        if (behind > tight.gain && (k == 0 || behind < close_behind))
          on_all.push_back(start_of(tops[k]));
      }
    }
    // Beyond the default limit, steps as steep as that too: a top may lie
    // short of the steepest slope allowed, too far for Newton steps to come
    // back from a cliff, and many steps up from there, so the two best of
    // them also climb to their tops.
    std::vector<Start> gentle;
    if (m >= 3 && m <= 5) {
      for (const Start &s : edge_starts(m, all, g.slope_bound, fit[2])) on_all.push_back(s);
      if (g.slope_bound > default_lim) gentle = edge_starts(m, all, default_lim, fit[2]);
      for (const Start &s : gentle) on_all.push_back(s);
    }
    if (climb.n != all.n || !on_all.empty())
      best = climb_candidates(m, start_of(best), on_all, all, family, box);
    for (const Start &s : best_starts(m, gentle, all, family, box, 2)) {
      const Optimum o = maximise(m, s.data(), all, family, box, tight);
      if (o.loglik > best.loglik) best = o;
    }
    fit[m] = start_of(best);
    unbounded[m] = best.unbounded;
    steps[m] = best.steps;
    out_of_steps[m] = best.out_of_steps;
  }
  if (need[6]) {
    BimodalFit bimodal[2] = {};
    fit_bimodal(g, {all, search, climb}, family, fit[4], need[7], bimodal);
    for (int k : {0, 1}) {
      fit[6 + k] = bimodal[k].theta;
      unbounded[6 + k] = bimodal[k].unbounded;
      steps[6 + k] = bimodal[k].steps;
      out_of_steps[6 + k] = bimodal[k].out_of_steps;
    }
  }

  // The bimodal models' positions: the sampled range scaled to [0, 1].
  std::vector<double> unit(exact.x.size());
  for (size_t k = 0; k < unit.size(); ++k)
    unit[k] = unit_position(exact.x[k], g.x.front(), g.x.back());

  // On the scale of x (models 6 and 7: on the unit scale), with the curve
  // routine's arithmetic; where rounding on the way puts a model below one
  // nested in it, that model's curve stands in, given exactly.
  for (int m = 1; m <= nmodels; ++m) {
    if (!need[m]) continue;
    ModelFit &f = out.model[m - 1];
    unscale(m, fit[m].data(), g.mid, g.range, f.coef);
    reported_form(m, f.coef);
    const double *at = is_bimodal(m) ? unit.data() : exact.x.data();
    f.loglik = gaussian
                   ? gaussian_loglik(m, f.coef, g, y, M, weight)
                   : curve_loglik(m, f.coef, at, exact.y.data(), exact.m.data(), all.n, family);
    const Box box = box_of(m, g);
    bool held = false;
    for (int k = 0; k < params_of(m); ++k) {
      if (std::fabs(fit[m][k]) >= box.bound[k] * (1 - 1e-9)) held = true;
    }
    // Without a limit, the bounds only stop a supremum at infinity as far
    // as the sites tell.
    f.at_bound = held && g.limited;
    // Models 1, 6 and 7 have no factor to make steeper: model 1 follows a
    // share of 0 or 1, and the two humps are told by their search.
    const bool followed = unbounded[m] || held;
    f.step = m >= 2 && m <= 5 ? followed && rises_to_a_step(m, fit[m], all, family)
                              : unbounded[m] || (held && !g.limited);
    f.steps = steps[m];
    f.out_of_steps = out_of_steps[m];
    for (int inner = 1; inner < m; ++inner) {
      const ModelFit &n = out.model[inner - 1];
      if (nests(m, inner) && !(f.loglik >= n.loglik)) {
        nest_coefficients(inner, m, n.coef, exact.x.data(), all.n, f.coef);
        // (Trading the factors of models 4 and 5 changes no value of the
        // curve, so the log-likelihood stays that of the nested model.)
        reported_form(m, f.coef);
        f.loglik = n.loglik;
        f.step = n.step;
        f.at_bound = n.at_bound;
        f.steps = n.steps;
        f.out_of_steps = n.out_of_steps;
      }
    }
    f.at_limit = f.step || f.at_bound;
  }
}

SearchEnd search_end(const ModelFit &fit) {
  if (fit.at_bound) return SearchEnd::at_the_bound;
  if (fit.step) return SearchEnd::step;
  return fit.out_of_steps ? SearchEnd::step_limit : SearchEnd::converged;
}

}  // namespace sedgefit

#include "fit/bimodal_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fit/bimodal_likelihood.h"

namespace sedgefit {
namespace {

// The occurrences smoothed along the gradient (a gaussian kernel of this
// width on the scaled gradient) at 101 places symmetric about its middle.
constexpr double kernel_width = 0.05;
constexpr int smoothing_places = 101;

struct Clusters {
  double left, right;  // the centres of the two largest, left < right
  double high;         // the share of occurrences at them
};

// The two highest peaks of the kernel-smoothed share of successes; where
// there is one peak or none, the mean of the occurrences less and plus
// their spread.
Clusters two_clusters(const Sites &s) {
  std::vector<double> share(smoothing_places, 0.0);
  for (int k = 0; k < smoothing_places; ++k) {
    const double at = (k - smoothing_places / 2) / double(smoothing_places - 1);
    double y = 0, m = 0;
    for (int i = 0; i < s.n; ++i) {
      const double u = (s.s[i] - at) / kernel_width, w = std::exp(-0.5 * u * u);
      y += w * s.y[i];
      m += w * s.m[i];
    }
    share[k] = m > 0 ? y / m : 0.0;
  }
  int first = -1, second = -1;
  for (int k = 0; k < smoothing_places; ++k) {
    const bool up = k == 0 || share[k] > share[k - 1];
    const bool down = k == smoothing_places - 1 || share[k] > share[k + 1];
    if (!(up && down)) continue;
    if (first < 0 || share[k] > share[first]) {
      second = first;
      first = k;
    } else if (second < 0 || share[k] > share[second]) {
      second = k;
    }
  }
  auto place = [](int k) { return (k - smoothing_places / 2) / double(smoothing_places - 1); };
  Clusters c{};
  if (second >= 0) {
    c.left = place(std::min(first, second));
    c.right = place(std::max(first, second));
    c.high = 0.5 * (share[first] + share[second]);
  } else {
    double y = 0, yt = 0, ytt = 0;
    for (int i = 0; i < s.n; ++i) {
      y += s.y[i];
      yt += s.y[i] * s.s[i];
      ytt += s.y[i] * s.s[i] * s.s[i];
    }
    const double centre = y > 0 ? yt / y : 0.0;
    const double spread =
        std::max(y > 0 ? std::sqrt(std::max(ytt / y - centre * centre, 0.0)) : 0.0, 0.05);
    c.left = std::max(centre - spread, -0.5);
    c.right = std::min(centre + spread, 0.5);
    c.high = first >= 0 ? share[first] : 0.5;
  }
  c.high = std::min(std::max(c.high, 0.01), 0.99);
  return c;
}

// Model 4's hump moved so that its peak lies at `at`.
Start moved(const Start &h, double at) {
  const double peak = (h[2] - h[0]) / (2 * h[1]), by = at - peak;
  return {h[0] - h[1] * by, h[1], h[2] + h[1] * by, 0, 0};
}

// Humps of model 4's shape and of the clusters' width at one cluster, the
// second hump a gap away on either side, and model 4's fit with the second
// hump out of the way: a set of starts that is its own mirror image on the
// reversed gradient.
std::vector<Start> six_starts(const Start &fit4, const Clusters &c) {
  const double gap = c.right - c.left;
  std::vector<Start> humps;
  if (fit4[1] > 0) {
    humps.push_back(fit4);
    humps.push_back(moved(fit4, c.left));
    humps.push_back(moved(fit4, c.right));
  }
  for (double width : {gap / 4, gap / 8}) {
    const double halfwidth = std::max(width, 0.02);
    for (double at : {c.left, c.right}) humps.push_back(hump(at, halfwidth, 2 / halfwidth, c.high));
  }
  std::vector<Start> out;
  for (const Start &h : humps) {
    for (double d : {gap, -gap}) out.push_back({h[0], h[1], h[2], d, 0});
  }
  // Model 4's fit alone, the second hump a whole range away.
  for (double d : {1.0, -1.0}) out.push_back({fit4[0], fit4[1], fit4[2], d, 0});
  // Model 4's hump, where it lies on the gradient, split into two halves
  // of its slopes that hand over in its middle (a + c + b d = 0: their sum
  // is at most 1 there), for a species present nearly everywhere, where a
  // whole copy of the hump would overlap it.
  const Start h = fit4[1] >= 0 ? fit4 : Start{fit4[2], -fit4[1], fit4[0], 0, 0};
  if (h[1] > 0) {
    const double rise = std::max(h[2] / h[1], -0.5), fall = std::min(-h[0] / h[1], 0.5);
    const double half = (fall - rise) / 2;
    if (half > 0) out.push_back({-h[1] * (rise + half), h[1], h[1] * rise, half, 0});
  }
  return out;
}

// The same curve of model 6 with the humps' roles traded.
Start swapped(const Start &t) { return {t[0] - t[1] * t[3], t[1], t[2] + t[1] * t[3], -t[3], 0}; }

// Model 6's fit and the same with the humps traded, each with the second
// hump's slope of rising as it is and made steeper and less steep, the
// hump where it was and moved to rise where it rose.
std::vector<Start> seven_starts(const Start &fit6) {
  std::vector<Start> out;
  for (const Start &t : {fit6, swapped(fit6)}) {
    // Where the second hump rises: c + (b - f)/2 - f (s - d) = 0.
    const double rise = t[3] + t[2] / t[1];
    for (double k : {1.0, 1.5, 1 / 1.5, 3.0, 1 / 3.0}) {
      const double f = t[1] * k;
      out.push_back({t[0], t[1], t[2], t[3], f});
      // The same slope rising where model 6's second hump rises, the hump
      // moved to keep it there.
      if (k != 1.0 && std::isfinite(rise))
        out.push_back({t[0], t[1], t[2], rise - (t[2] + (t[1] - f) / 2) / f, f});
    }
  }
  return out;
}

// A start whose curve is above 1 at a site (binomial) lowered, both humps
// together, until it is not; false where the box does not let it.
bool under_one(int model, Start &t, const Sites &s, Family family, const Box &box) {
  double step = 0.5;
  for (int k = 0; k < 60; ++k) {
    if (start_loglik(model, t.data(), s, family, box) > -INFINITY) return true;
    t[0] += step;
    t[2] += step;
    step *= 1.5;
  }
  return false;
}

Start start_of(const Optimum &o) {
  return {o.theta[0], o.theta[1], o.theta[2], o.theta[3], o.theta[4]};
}

// A few steps from each start order the climbs (a start far from its top
// may need its first tries damped before a step gains: those do not
// count); a start this far behind the best top so far after them would
// not be climbed further, but on the tables tried every cut-off tried (2
// and 10) lost fits, so every start is climbed.
constexpr Tolerances first_steps{8, tight.gain, tight.step, 3};
constexpr double within_reach = INFINITY;

// The starts climbed a few steps on the search's sites (each first lowered
// under 1), then to their tops in the order of where they got while they
// are within reach of the best top so far (near it where the sites are
// pooled, on to the top on more sites and on all after that), and `direct`
// (the nested fit) climbed on all sites as well; ties go to the earlier
// start.
Optimum search(int model, const std::vector<Start> &starts, const SpeciesSites &s, Family family,
               const Box &box, const Start *direct) {
  const bool pooled = s.search.n != s.all.n;
  std::vector<Optimum> early;
  for (Start start : starts) {
    if (under_one(model, start, s.search, family, box))
      early.push_back(maximise(model, start.data(), s.search, family, box, first_steps));
  }
  std::vector<size_t> order(early.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t u, size_t v) { return early[u].loglik > early[v].loglik; });
  Optimum best{};
  best.loglik = -INFINITY;
  for (size_t k : order) {
    if (early[k].loglik < best.loglik - within_reach) break;
    const Optimum o =
        maximise(model, early[k].theta, s.search, family, box, pooled ? loose : tight);
    if (o.loglik > best.loglik) best = o;
  }
  if (pooled && best.loglik > -INFINITY) {
    if (s.climb.n != s.all.n) best = maximise(model, best.theta, s.climb, family, box, tight);
    best = maximise(model, best.theta, s.all, family, box, tight);
  }
  if (direct) {
    Start t = *direct;
    if (under_one(model, t, s.all, family, box)) {
      const Optimum o = maximise(model, t.data(), s.all, family, box, tight);
      if (o.loglik > best.loglik) best = o;
    }
  }
  return best;
}

// A binomial fit that reaches 1 (within 1e-9) on the sampled range lies at
// the bound that keeps it a probability.
BimodalFit finished(int model, const Optimum &o, Family family) {
  BimodalFit f{start_of(o), o.unbounded, o.steps, o.out_of_steps};
  if (family == Family::binomial && bimodal_above(model, f.theta.data(), 1 - 1e-9))
    f.unbounded = true;
  return f;
}

}  // namespace

Box bimodal_box(const Gradient &g) {
  return {{g.intercept_bound, g.slope_bound, g.intercept_bound, 1.0, g.slope_bound}};
}

void fit_bimodal(const Gradient &g, SpeciesSites sites, Family family, const Start &fit4,
                 bool seven, BimodalFit out[2]) {
  const Box box = bimodal_box(g);
  const Clusters clusters = two_clusters(sites.all);
  const Optimum six = search(6, six_starts(fit4, clusters), sites, family, box, nullptr);
  out[0] = finished(6, six, family);
  if (!seven) return;
  // Model 7 starts from model 6's fit in the form with b >= 0, in which f
  // is the second hump's slope of rising, whichever of the curve's forms
  // the search of model 6 ended in: otherwise which slope of the second
  // hump model 7 frees would follow the rounding of model 6's search.
  Start six_form = out[0].theta;
  canonical_six(six_form.data());
  const Start nested = {six_form[0], six_form[1], six_form[2], six_form[3], six_form[1]};
  const Optimum skewed = search(7, seven_starts(six_form), sites, family, box, &nested);
  out[1] = finished(7, skewed, family);
}

void canonical_six(double *coef) {
  if (coef[1] < 0) {
    const double a = coef[0];
    coef[0] = coef[2];
    coef[1] = -coef[1];
    coef[2] = a;
  }
  if (coef[3] < 0) {
    const double a = coef[0], b = coef[1], c = coef[2], d = coef[3];
    coef[0] = a - b * d;
    coef[2] = c + b * d;
    coef[3] = -d;
  }
}

}  // namespace sedgefit

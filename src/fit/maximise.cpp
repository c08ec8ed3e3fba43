#include "fit/maximise.h"

#include <cmath>

namespace sedgefit {
namespace {

// v, or `floor` where v is below it or not a number: fmax() for a floor
// that is a number, written out so that it is not a call to the C library
// (a step takes a dozen of them).
double at_least(double v, double floor) { return v > floor ? v : floor; }

void clamp_into(double *theta, const Box &box, int p) {
  for (int k = 0; k < p; ++k) {
    const double hi = box.bound[k];
    theta[k] = theta[k] > hi ? hi : theta[k] < -hi ? -hi : theta[k];
  }
}

// Solves A delta = g for symmetric positive definite A (p x p) by Cholesky;
// false where A is not positive definite.
bool solve_cholesky(double *A, const double *g, double *delta, int p) {
  double L[max_params * max_params] = {};
  for (int j = 0; j < p; ++j) {
    double dj = A[j * p + j];
    for (int m = 0; m < j; ++m) dj -= L[j * p + m] * L[j * p + m];
    if (!(dj > 0)) return false;
    L[j * p + j] = std::sqrt(dj);
    for (int i = j + 1; i < p; ++i) {
      double e = A[i * p + j];
      for (int m = 0; m < j; ++m) e -= L[i * p + m] * L[j * p + m];
      L[i * p + j] = e / L[j * p + j];
    }
  }
  double z[max_params];
  for (int i = 0; i < p; ++i) {
    double e = g[i];
    for (int m = 0; m < i; ++m) e -= L[i * p + m] * z[m];
    z[i] = e / L[i * p + i];
  }
  for (int i = p - 1; i >= 0; --i) {
    double e = z[i];
    for (int m = i + 1; m < p; ++m) e -= L[m * p + i] * delta[m];
    delta[i] = e / L[i * p + i];
  }
  return true;
}

}  // namespace

double start_loglik(int model, double *theta, const Sites &sites, Family family, const Box &box) {
  clamp_into(theta, box, params_of(model));
  const double ll = log_likelihood(model, theta, sites, family);
  return std::isnan(ll) ? -INFINITY : ll;
}

Optimum maximise(int model, const double *start, const Sites &sites, Family family, const Box &box,
                 const Tolerances &tol) {
  const int p = params_of(model);
  Optimum out{};
  double *th = out.theta;
  for (int k = 0; k < p; ++k) th[k] = start[k];
  clamp_into(th, box, p);
  double g[max_params], H[max_params * max_params];
  out.loglik = log_likelihood(model, th, sites, family, g, H);
  if (!std::isfinite(out.loglik)) {
    if (std::isnan(out.loglik)) out.loglik = -INFINITY;
    return out;
  }
  double lambda = 1e-4, growth = 2.0;
  int stalled = 0, taken = 0;
  // Settled: at the top, or at a supremum, or where no step gains.
  bool rising = false, finished = false, settled = false;
  for (int it = 0; it < tol.max_steps && !finished; ++it) {
    // Parameters held at their bound by a score pushing outwards stay there.
    double gs[max_params], Hs[max_params * max_params];
    for (int k = 0; k < p; ++k) {
      const bool held = (th[k] >= box.bound[k] && g[k] > 0) || (th[k] <= -box.bound[k] && g[k] < 0);
      gs[k] = held ? 0.0 : g[k];
      for (int l = 0; l < p; ++l) {
        const bool held_l =
            (th[l] >= box.bound[l] && g[l] > 0) || (th[l] <= -box.bound[l] && g[l] < 0);
        Hs[k * p + l] = (held || held_l) ? (k == l ? 1.0 : 0.0) : H[k * p + l];
      }
    }
    double largest = 0.0;
    for (int k = 0; k < p; ++k) largest = at_least(std::fabs(Hs[k * p + k]), largest);
    const double floor_diag = at_least(largest * 1e-12, 1e-300);
    // Damped until the system is positive definite.
    double delta[max_params];
    bool solved = false;
    while (!solved && lambda <= 1e15) {
      double A[max_params * max_params];
      for (int k = 0; k < p * p; ++k) A[k] = Hs[k];
      for (int k = 0; k < p; ++k)
        A[k * p + k] += lambda * at_least(std::fabs(Hs[k * p + k]), floor_diag);
      solved = solve_cholesky(A, gs, delta, p);
      if (!solved) lambda *= 4.0;
    }
    if (!solved) {
      settled = true;
      break;
    }
    double predicted = 0.0, biggest_step = 0.0;
    for (int k = 0; k < p; ++k) {
      double hd = 0.0;
      for (int l = 0; l < p; ++l) hd += Hs[k * p + l] * delta[l];
      predicted += delta[k] * gs[k] - 0.5 * delta[k] * hd;
      biggest_step = at_least(std::fabs(delta[k]), biggest_step);
    }
    // A near-Newton step that promises next to nothing and barely moves:
    // the fit is at its maximum: one last step, taken if it does not lose,
    // brings the parameters to the likelihood's own precision.
    const bool last = std::isfinite(predicted) &&
                      predicted <= tol.gain * (1.0 + std::fabs(out.loglik)) && lambda <= 1e-3 &&
                      biggest_step <= 1e-3;
    double trial[max_params];
    for (int k = 0; k < p; ++k) trial[k] = th[k] + delta[k];
    clamp_into(trial, box, p);
    double gt[max_params], Ht[max_params * max_params];
    const double ll = log_likelihood(model, trial, sites, family, gt, Ht);
    const double gain = ll - out.loglik;
    if (std::isfinite(ll) && gain >= 0) {
      bool small = true;
      for (int k = 0; k < p; ++k) {
        if (std::fabs(trial[k] - th[k]) > tol.step * (1.0 + std::fabs(trial[k]))) small = false;
        th[k] = trial[k];
        g[k] = gt[k];
      }
      for (int k = 0; k < p * p; ++k) H[k] = Ht[k];
      out.loglik = ll;
      // Damping follows how well the quadratic model predicted the gain.
      double rho = gain / predicted;
      if (!std::isfinite(rho)) rho = 1.0;
      const double t = 2.0 * rho - 1.0, shrink = 1.0 - t * t * t;
      lambda = at_least(lambda * at_least(shrink, 1.0 / 3.0), 1e-12);
      growth = 2.0;
      const bool flat = gain <= tol.gain * (1.0 + std::fabs(ll));
      // Only near-Newton steps tell that the likelihood has flattened out.
      stalled = (flat && lambda <= 1e-3) ? stalled + 1 : 0;
      rising = !small;
      settled = last || (flat && small) || stalled >= 3;
      finished = settled || ++taken >= tol.max_taken;
      ++out.steps;
    } else {
      lambda *= growth;
      growth *= 2.0;
      settled = finished = last || lambda > 1e15;
    }
  }
  out.unbounded = rising && stalled >= 3;
  out.out_of_steps = !settled;
  return out;
}

}  // namespace sedgefit

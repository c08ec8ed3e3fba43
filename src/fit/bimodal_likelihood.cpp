#include "fit/bimodal_likelihood.h"

#include <algorithm>
#include <cmath>

namespace sedgefit {
namespace {

double factor(double eta) { return 1.0 / (1.0 + std::exp(eta)); }
// 1 - factor(eta).
double complement(double eta) { return 1.0 / (1.0 + std::exp(-eta)); }

struct Humps {
  double a, b, c, d, f, c2;
  Humps(int model, const double *th)
      : a(th[0]),
        b(th[1]),
        c(th[2]),
        d(th[3]),
        f(model == 7 ? th[4] : th[1]),
        c2(model == 7 ? th[2] + 0.5 * (th[1] - th[4]) : th[2]) {}
  double first(double s) const { return factor(a + b * s) * factor(c - b * s); }
  double second(double s) const { return factor(a + b * (s - d)) * factor(c2 - f * (s - d)); }
  double sum(double s) const { return first(s) + second(s); }
};

constexpr double lowest = -0.5, highest = 0.5;

// Where a hump of falling slope b and rising slope f is highest on the
// range: its logarithm is concave, so its derivative, -b q1 + f q2, falls
// along the gradient and has one root, found by Newton's steps kept inside
// the bracket (halving it where a step would leave it), or the range ends
// there. A symmetric hump (f = b) peaks where its two factors are equal,
// at (c - a) / (2 b) from its origin.
double peak_of(double a, double b, double c, double f, double origin, double shift) {
  if (f == b) {
    if (b == 0) return 0.0;
    return std::min(std::max((c - a) / (2 * b) + origin + shift, lowest), highest);
  }
  const auto slope = [&](double s, double *curvature) {
    const double u = s - origin - shift, q1 = complement(a + b * u), q2 = complement(c - f * u);
    *curvature = -b * b * q1 * (1 - q1) - f * f * q2 * (1 - q2);
    return -b * q1 + f * q2;
  };
  double curvature;
  if (!(slope(lowest, &curvature) > 0)) return lowest;
  if (slope(highest, &curvature) > 0) return highest;
  double lo = lowest, hi = highest, s = lo + (hi - lo) / 2;
  for (int i = 0; i < 100; ++i) {
    const double at = slope(s, &curvature);
    (at > 0 ? lo : hi) = s;
    const double newton = s - at / curvature;
    const double next = newton > lo && newton < hi ? newton : lo + (hi - lo) / 2;
    const bool converged = std::fabs(next - s) <= 1e-15 || hi - lo <= 1e-15;
    s = next;
    if (converged) break;
  }
  return s;
}

// Pieces of the stretch between the peaks, each bounded on its own, and
// of the finest of the coarser grids tried before them.
constexpr int pieces = 64, last_coarse = 16;

}  // namespace

double bimodal_mu(int model, const double *theta, double s) { return Humps(model, theta).sum(s); }

bool bimodal_above(int model, const double *theta, double level) {
  const Humps h(model, theta);
  const double p1 = peak_of(h.a, h.b, h.c, h.b, 0.0, 0.0);
  const double p2 = peak_of(h.a, h.b, h.c2, h.f, 0.0, h.d);
  if (h.first(p1) + h.second(p2) <= level) return false;
  if (h.sum(p1) > level || h.sum(p2) > level) return true;
  // Between the peaks the left hump falls and the right one rises: on each
  // piece of the grid the sum is at most the left one's value at the
  // piece's left end plus the right one's at its right end. Where that
  // bound does not clear `level`, the sum's highest point near a highest
  // point of the grid is searched for.
  const bool first_left = p1 <= p2;
  const double lo = std::min(p1, p2), width = std::fabs(p2 - p1);
  const auto left = [&](double s) { return first_left ? h.first(s) : h.second(s); };
  const auto right = [&](double s) { return first_left ? h.second(s) : h.first(s); };
  // Coarser grids first, each one's points among the next one's: where
  // their bounds clear `level` everywhere, or a point rises above it, the
  // fine grid would tell the same. Of the fine grid only the stretch of
  // the pieces of the last coarse one whose bounds do not clear can tell
  // (with a point on either side, for its highest points): elsewhere
  // neither its points nor its searches rise above a cleared bound.
  int open_from = 0, open_to = 0;
  for (int coarse : {4, last_coarse}) {
    double left_end = left(lo);
    open_from = coarse + 1;
    open_to = 0;
    for (int k = 1; k <= coarse; ++k) {
      const double s = lo + width * k / coarse, left_s = left(s), right_s = right(s);
      if (left_s + right_s > level) return true;
      if (left_end + right_s > level) {
        open_from = std::min(open_from, k);
        open_to = k;
      }
      left_end = left_s;
    }
    if (open_to == 0) return false;
  }
  constexpr int per_piece = pieces / last_coarse;
  const int from = std::max(per_piece * (open_from - 1) - 1, 0);
  const int to = std::min(per_piece * open_to + 1, pieces);
  double at[pieces + 1], left_at[pieces + 1], right_at[pieces + 1];
  for (int k = from; k <= to; ++k) {
    at[k] = lo + width * k / pieces;
    left_at[k] = left(at[k]);
    right_at[k] = right(at[k]);
    if (left_at[k] + right_at[k] > level) return true;
  }
  // Every highest point of the grid, the stretch's ends among them (the
  // curve may peak between a hump's peak and the next point), is searched
  // over the pieces beside it.
  for (int k = from; k <= to; ++k) {
    const int before = std::max(k - 1, from), after = std::min(k + 1, to);
    const double sum = left_at[k] + right_at[k];
    if (sum < left_at[before] + right_at[before] || sum < left_at[after] + right_at[after])
      continue;
    if (left_at[before] + right_at[after] <= level) continue;
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double u = at[before], v = at[after], left_u = left_at[before], right_v = right_at[after];
    // The search stays in [u, v], where the sum is at most left(u) +
    // right(v): once that clears `level`, so does all it would find.
    for (int i = 0; i < 60 && left_u + right_v > level; ++i) {
      const double x1 = v - ratio * (v - u), x2 = u + ratio * (v - u);
      const double left1 = left(x1), right2 = right(x2);
      const double s1 = left1 + right(x1), s2 = left(x2) + right2;
      if (s1 > level || s2 > level) return true;
      if (s1 >= s2) {
        v = x2;
        right_v = right2;
      } else {
        u = x1;
        left_u = left1;
      }
    }
  }
  return false;
}

}  // namespace sedgefit

// The rescaling written out from its definition: totals, weighted averages,
// expansion, per-site statistics, binning, smoothing, the rescale to unit
// and the stretch step as plain loops over whole vectors, one statement per
// step of the definition. Nothing here comes from the library or from the
// kernels' plain transcriptions (tests/native/reference): this is what
// hillstrtch and hill0 are checked against bit for bit.
#ifndef SEDGE_TEST_RESCALE_ORACLE_H
#define SEDGE_TEST_RESCALE_ORACLE_H

#include "strict_fp.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "smoothing_oracle.h"

namespace oracle {

// A table of nsite x nsp weights, column-major: weight(i, j) of site i and
// species j.
struct Table {
  const std::vector<double> &comm;
  int nsite, nsp;
  double weight(int i, int j) const { return comm[static_cast<size_t>(j) * nsite + i]; }
};

inline size_t length(int n) { return n > 0 ? static_cast<size_t>(n) : 0; }

struct Totals {
  std::vector<double> rowsum, colsum;
  double tot;
};

// Site totals and species totals cell by cell; the grand total adds the
// site totals in site order.
inline Totals totals(const Table &t) {
  Totals s{std::vector<double>(length(t.nsite), 0.0), std::vector<double>(length(t.nsp), 0.0), 0.0};
  for (int j = 0; j < t.nsp; ++j)
    for (int i = 0; i < t.nsite; ++i) {
      s.colsum[j] = s.colsum[j] + t.weight(i, j);
      s.rowsum[i] = s.rowsum[i] + t.weight(i, j);
    }
  for (int i = 0; i < t.nsite; ++i) s.tot = s.tot + s.rowsum[i];
  return s;
}

struct SpeciesScores {
  std::vector<double> wa, tol;
};

// Weighted mean and standard deviation of the site scores for each species,
// from the one-pass sums; a negative variance is cut to 0.
inline SpeciesScores weighted_averages(const Table &t, const std::vector<double> &x) {
  SpeciesScores s{std::vector<double>(length(t.nsp)), std::vector<double>(length(t.nsp))};
  for (int j = 0; j < t.nsp; ++j) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < t.nsite; ++i) {
      const double w = t.weight(i, j);
      s0 = s0 + w;
      s1 = s1 + w * x[i];
      s2 = s2 + (w * x[i]) * x[i];
    }
    s.wa[j] = s1 / s0;
    double v = (s2 - (s1 * s1) / s0) / s0;
    if (v < 0.0) v = 0.0;
    s.tol[j] = std::sqrt(v);
  }
  return s;
}

// Species score deviations times the ratio k of site-score to species-score
// variance, tolerances times its root; the grand total weighs both sides.
inline void expand(const std::vector<double> &x, const Totals &totals, SpeciesScores &s) {
  double p1 = 0.0, p2 = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    p1 = p1 + totals.rowsum[i] * x[i];
    p2 = p2 + (totals.rowsum[i] * x[i]) * x[i];
  }
  if (s.wa.empty()) return;
  double q1 = 0.0, q2 = 0.0;
  for (size_t j = 0; j < s.wa.size(); ++j) {
    q1 = q1 + totals.colsum[j] * s.wa[j];
    q2 = q2 + (totals.colsum[j] * s.wa[j]) * s.wa[j];
  }
  const double vx = (p2 - (p1 * p1) / totals.tot) / totals.tot;
  const double vw = (q2 - (q1 * q1) / totals.tot) / totals.tot;
  const double m = q1 / totals.tot;
  const double k = vx / vw;
  for (size_t j = 0; j < s.wa.size(); ++j) {
    s.wa[j] = (s.wa[j] - m) * k + m;
    s.tol[j] = s.tol[j] * std::sqrt(k);
  }
}

struct SiteStatistics {
  std::vector<double> meantol, sitevar;
};

// For each site, over its species in order: the weighted mean tolerance and
// the weighted variance of the species scores (not cut at 0).
inline SiteStatistics site_statistics(const Table &t, const SpeciesScores &s) {
  SiteStatistics r{std::vector<double>(length(t.nsite)), std::vector<double>(length(t.nsite))};
  for (int i = 0; i < t.nsite; ++i) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, st = 0.0;
    for (int j = 0; j < t.nsp; ++j) {
      const double w = t.weight(i, j);
      s0 = s0 + w;
      s1 = s1 + w * s.wa[j];
      s2 = s2 + (w * s.wa[j]) * s.wa[j];
      st = st + w * s.tol[j];
    }
    r.meantol[i] = st / s0;
    r.sitevar[i] = (s2 - (s1 * s1) / s0) / s0;
  }
  return r;
}

// The segment of t, a position in segment widths from the start: NaN and
// anything below 0 in the first, nseg and beyond in the last.
inline int segment_of(double t, int nseg) {
  if (std::isnan(t)) return 0;
  if (t >= nseg) return nseg - 1;
  if (t < 0.0) return 0;
  return static_cast<int>(std::trunc(t));
}

// Per-segment sums of val1, val2 and the site count over nseg equal
// segments of the range of x, into entries 0..nseg-1 of the three vectors.
inline void bin(const std::vector<double> &val1, const std::vector<double> &val2,
                const std::vector<double> &x, int nseg, std::vector<double> &sum1,
                std::vector<double> &sum2, std::vector<double> &count) {
  double lo = x[0], hi = x[0];
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i] < lo) lo = x[i];
    if (x[i] > hi) hi = x[i];
  }
  for (int k = 0; k < nseg; ++k) sum1[k] = sum2[k] = count[k] = 0.0;
  const double w = (hi - lo) / nseg;
  for (size_t i = 0; i < x.size(); ++i) {
    const int k = segment_of((x[i] - lo) / w, nseg);
    sum1[k] = sum1[k] + val1[i];
    sum2[k] = sum2[k] + val2[i];
    count[k] = count[k] + 1.0;
  }
}

// Smooths entries 0..n-1 of z by the definition. A profile that neither
// ends nor settles within max_passes leaves the result open: `settled`
// turns false and the caller does not compare.
constexpr long kMaxPasses = 1000000;
inline void smooth_front(std::vector<double> &z, int n, bool &settled) {
  const OracleSmoothing s =
      smooth_by_definition(std::vector<double>(z.begin(), z.begin() + n), kMaxPasses);
  settled = settled && s.finished;
  for (int k = 0; k < n; ++k) z[k] = s.z[k];
}

// What a call leaves in the caller's vectors; entries not written keep
// what the caller had there.
struct Rescaling {
  std::vector<double> x, meantol, sitevar, ticks, segtol, segvar, segn;
  bool settled = true;  // every smoothing ended by its rule (or a fixed point)
};

// Measure the within-site variance over 20 segments, then divide every
// length by g, the root mean smoothed variance per site, and every
// variance by g squared. Returns h, the largest of 0 and the new scores.
inline double measure_and_rescale_to_unit(const Table &t, const Totals &totals, Rescaling &r) {
  SpeciesScores s = weighted_averages(t, r.x);
  expand(r.x, totals, s);
  SiteStatistics stats = site_statistics(t, s);
  r.meantol = stats.meantol;
  r.sitevar = stats.sitevar;
  bin(r.meantol, r.sitevar, r.x, 20, r.segtol, r.segvar, r.segn);
  smooth_front(r.segtol, 20, r.settled);
  smooth_front(r.segvar, 20, r.settled);
  smooth_front(r.segn, 20, r.settled);
  double sum = 0.0;
  for (int k = 0; k < 20; ++k) sum = sum + r.segvar[k] / r.segn[k];
  const double g = std::sqrt(sum / 20);
  double h = 0.0;
  for (double &v : r.x) {
    v = v / g;
    if (v > h) h = v;
  }
  for (double &v : r.ticks) v = v / g;
  for (int k = 0; k < 20; ++k) {
    r.segtol[k] = r.segtol[k] / g;
    r.segvar[k] = r.segvar[k] / (g * g);
  }
  for (double &v : r.meantol) v = v / g;
  for (double &v : r.sitevar) v = v / (g * g);
  return h;
}

// The number of segments of the stretch step: the integer part of 5h + 1,
// at least 10 and at most 45.
inline int stretch_segments(double h) {
  const double n = h * 5 + 1;
  if (n < 10) return 10;
  if (n >= 46) return 45;
  return static_cast<int>(std::trunc(n));
}

// Old segment b of width w = h / nseg becomes new segment b, of length
// len[b] = 1/sqrt(smoothed variance per site + 0.2/h) scaled so that the
// lengths add up to h; scores and ticks move piecewise linearly.
inline void stretch(double h, Rescaling &r) {
  const int nseg = stretch_segments(h);
  bin(r.meantol, r.sitevar, r.x, nseg, r.segtol, r.segvar, r.segn);
  smooth_front(r.segvar, nseg, r.settled);
  smooth_front(r.segn, nseg, r.settled);
  const double q = 0.2 / h;
  double total = 0.0;
  for (int k = 0; k < nseg; ++k) {
    r.segvar[k] = 1 / std::sqrt(r.segvar[k] / r.segn[k] + q);
    total = total + r.segvar[k];
  }
  const double f = h / total;
  for (int k = 0; k < nseg; ++k) r.segvar[k] = r.segvar[k] * f;
  std::vector<double> start(nseg + 1);
  start[0] = 0.0;
  for (int k = 0; k < nseg; ++k) start[k + 1] = start[k] + r.segvar[k];
  const double w = h / nseg;
  auto remap = [&](double v) {
    const double pos = v / w;
    const int b = segment_of(pos, nseg);
    return (pos - b) * r.segvar[b] + start[b];
  };
  for (double &v : r.x) v = remap(v);
  for (double &v : r.ticks) v = remap(v);
}

// hillstrtch: shift to 0, 21 equal ticks over the range, totals once, then
// niter cycles of measure, stretch, measure. `before` holds the caller's
// vectors (x the scores to rescale); nsite is at least 1.
inline Rescaling hillstrtch(const std::vector<double> &comm, int nsp, int nsite, int niter,
                            Rescaling before) {
  const Table t{comm, nsite, nsp};
  Rescaling r = before;
  double lo = r.x[0], hi = r.x[0];
  for (int i = 1; i < nsite; ++i) {
    if (r.x[i] < lo)
      lo = r.x[i];
    else if (r.x[i] > hi)
      hi = r.x[i];
  }
  for (double &v : r.x) v = v - lo;
  const double step = (hi - lo) / 20;
  for (int k = 0; k < 21; ++k) r.ticks[k] = k * step;
  const Totals tot = totals(t);
  for (int cycle = 0; cycle < niter; ++cycle) {
    stretch(measure_and_rescale_to_unit(t, tot, r), r);
    measure_and_rescale_to_unit(t, tot, r);
  }
  return r;
}

struct Profile {
  std::vector<double> meantol, sitevar, segtol, segvar;
  bool settled = true;
};

// hill0: one measurement of x as given, with the smoothed 20-segment sums
// divided by the smoothed counts. nsite is at least 1.
inline Profile hill0(const std::vector<double> &comm, int nsp, int nsite,
                     const std::vector<double> &x) {
  const Table t{comm, nsite, nsp};
  SpeciesScores s = weighted_averages(t, x);
  expand(x, totals(t), s);
  const SiteStatistics stats = site_statistics(t, s);
  Profile p{stats.meantol, stats.sitevar, std::vector<double>(20), std::vector<double>(20)};
  std::vector<double> counts(20);
  bin(p.meantol, p.sitevar, x, 20, p.segtol, p.segvar, counts);
  smooth_front(p.segtol, 20, p.settled);
  smooth_front(p.segvar, 20, p.settled);
  smooth_front(counts, 20, p.settled);
  for (int k = 0; k < 20; ++k) {
    p.segtol[k] = p.segtol[k] / counts[k];
    p.segvar[k] = p.segvar[k] / counts[k];
  }
  return p;
}

}  // namespace oracle

#endif

// Iterative rescaling of a gradient so that within-site variance becomes even
// along it, in units of the mean within-site standard deviation.
#include "strict_fp.h"

#include <cmath>

#include "host/scratch.h"
#include "kernels/kernel_set.h"
#include "rescale/stretch_segments.h"
#include "rescale/with_kernels.h"
#include "sedge.h"
#include "segments/segment_index.h"

namespace {

constexpr int kProfileSegments = 20;  // every measurement uses 20 segments
constexpr int kTicks = 21;
constexpr double kDamping = 0.2;  // q = kDamping / h damps short gradients most

// The arguments of one call, with its scratch vectors and the kernels it uses.
struct Rescaling {
  const sedge::KernelSet &kernels;
  const double *comm;
  const int *nsp;
  const int *nsite;
  double *x;
  double *meantol;
  double *sitevar;
  double *ticks;
  double *segtol;
  double *segvar;
  double *segn;
  double *wa;
  double *tol;
  double *rowsum;
  double *colsum;
  double *tot;
};

// Measures the within-site variance profile over 20 segments and divides all
// lengths by its root mean, so that the mean variance per site becomes 1.
// Returns the gradient length h in the new units (never NaN).
double measure_and_rescale_to_unit(const Rescaling &r) {
  const int nsite = *r.nsite;
  r.kernels.getwa(r.comm, r.x, *r.nsp, nsite, r.wa, r.tol);
  WAexpand(r.x, r.wa, r.tol, r.rowsum, r.colsum, r.tot, r.nsp, r.nsite);
  r.kernels.gethill(r.comm, r.wa, r.tol, *r.nsp, nsite, r.meantol, r.sitevar);
  segmnt(r.meantol, r.sitevar, r.x, nsite, kProfileSegments, r.segtol, r.segvar, r.segn);
  smooth(r.segtol, kProfileSegments);
  smooth(r.segvar, kProfileSegments);
  smooth(r.segn, kProfileSegments);

  double mean_var = 0.0;
  for (int k = 0; k < kProfileSegments; ++k) mean_var += r.segvar[k] / r.segn[k];
  const double g = std::sqrt(mean_var / kProfileSegments);
  const double g2 = g * g;

  r.kernels.divide_each(r.x, nsite, g);
  double h = 0.0;
  for (int i = 0; i < nsite; ++i)
    if (r.x[i] > h) h = r.x[i];  // a NaN score is passed over
  r.kernels.divide_each(r.ticks, kTicks, g);
  r.kernels.divide_each(r.segtol, kProfileSegments, g);
  r.kernels.divide_each(r.segvar, kProfileSegments, g2);
  r.kernels.divide_each(r.meantol, nsite, g);
  r.kernels.divide_each(r.sitevar, nsite, g2);
  return h;
}

// Old segment b of width w becomes new segment b of length len[b] starting
// at cum[b]; positions outside extend the end segments linearly. Takes the
// position in units of w, t = v / w.
double remap(double t, int nseg, const double *len, const double *cum) {
  const int b = segment_index(t, nseg);
  return (t - b) * len[b] + cum[b];
}

// Stretches segments of small smoothed within-site variance and shrinks those
// of large variance, keeping the gradient length h.
void stretch(const Rescaling &r, double h) {
  const int nsite = *r.nsite;
  const int nseg = stretch_segment_count(h);
  segmnt(r.meantol, r.sitevar, r.x, nsite, nseg, r.segtol, r.segvar, r.segn);
  smooth(r.segvar, nseg);
  smooth(r.segn, nseg);

  // New segment lengths overwrite the variance sums they come from.
  double *len = r.segvar;
  const double q = kDamping / h;
  double total = 0.0;
  for (int k = 0; k < nseg; ++k) {
    len[k] = 1.0 / std::sqrt(len[k] / r.segn[k] + q);
    total += len[k];
  }
  const double f = h / total;
  for (int k = 0; k < nseg; ++k) len[k] *= f;

  double cum[kMaxStretchSegments + 1];
  cum[0] = 0.0;
  for (int k = 0; k < nseg; ++k) cum[k + 1] = cum[k] + len[k];

  const double width = h / nseg;
  r.kernels.divide_each(r.x, nsite, width);
  r.kernels.divide_each(r.ticks, kTicks, width);
  for (int i = 0; i < nsite; ++i) r.x[i] = remap(r.x[i], nseg, len, cum);
  for (int k = 0; k < kTicks; ++k) r.ticks[k] = remap(r.ticks[k], nseg, len, cum);
}

}  // namespace

void sedge::hillstrtch_with(const KernelSet &kernels, const double *comm, double *x, const int *nsp,
                            const int *nsite, const int *niter, double *meantol, double *sitevar,
                            double *ticks, double *segtol, double *segvar, double *segn) {
  // Without a site there is no x[0] to start the range from.
  if (*nsite < 1) return;
  // The four scratch vectors, requested in this order before anything else.
  double *wa = scratch_doubles(*nsp);
  double *tol = scratch_doubles(*nsp);
  double *rowsum = scratch_doubles(*nsite);
  double *colsum = scratch_doubles(*nsp);
  double tot;
  const Rescaling r{kernels, comm,   nsp,  nsite, x,   meantol, sitevar, ticks,
                    segtol,  segvar, segn, wa,    tol, rowsum,  colsum,  &tot};
  const int n = *nsite;

  double lo = x[0], hi = x[0];
  for (int i = 1; i < n; ++i) {
    if (x[i] < lo)
      lo = x[i];
    else if (x[i] > hi)
      hi = x[i];
  }
  for (int i = 0; i < n; ++i) x[i] -= lo;
  const double step = (hi - lo) / (kTicks - 1);
  for (int k = 0; k < kTicks; ++k) ticks[k] = k * step;

  kernels.marginals(comm, *nsp, n, rowsum, colsum, &tot);
  for (int cycle = 0; cycle < *niter; ++cycle) {
    stretch(r, measure_and_rescale_to_unit(r));
    measure_and_rescale_to_unit(r);
  }
}

extern "C" void hillstrtch(const double *comm, double *x, const int *nsp, const int *nsite,
                           const int *niter, double *meantol, double *sitevar, double *ticks,
                           double *segtol, double *segvar, double *segn) {
  sedge::hillstrtch_with(sedge::kernels_for_this_processor(), comm, x, nsp, nsite, niter, meantol,
                         sitevar, ticks, segtol, segvar, segn);
}

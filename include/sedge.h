/* sedge: numerical routines for gradient analysis of community tables.
 *
 * Every routine works on caller-owned arrays and keeps no state between
 * calls. The community table is nsite x nsp doubles in column-major order:
 * the cell of site i and species j is comm[j * nsite + i].
 *
 * All routines except segmnt and smooth take every argument by address so
 * that R can call them through .C; results are written in place.
 */
#ifndef SEDGE_H
#define SEDGE_H

#if defined(__GNUC__) || defined(__clang__)
#define SEDGE_EXPORT __attribute__((visibility("default")))
#else
#define SEDGE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Site totals, species totals, and the grand total (summed over site totals). */
SEDGE_EXPORT void Marginals(const double *comm, const int *nsp, const int *nsite, double *rowsum,
                            double *colsum, double *tot);

/* Species weighted averages of the site scores and weighted standard deviations. */
SEDGE_EXPORT void GetWA(const double *comm, const double *x, const int *nsp, const int *nsite,
                        double *wa, double *tol);

/* Stretches species scores by the ratio of site-score to species-score
 * variance and tolerances by its square root; rewrites wa and tol. */
SEDGE_EXPORT void WAexpand(const double *x, double *wa, double *tol, const double *rowsum,
                           const double *colsum, const double *tot, const int *nsp,
                           const int *nsite);

/* Per-site weighted mean tolerance and within-site variance of species
 * scores. x is accepted for call compatibility and never read. */
SEDGE_EXPORT void GetHill(const double *comm, const double *wa, const double *tol, const double *x,
                          const int *nsp, const int *nsite, double *meantol, double *sitevar);

/* Sums val1, val2 and the site count over nseg equal segments of the range of x. */
SEDGE_EXPORT void segmnt(const double *val1, const double *val2, const double *x, int n, int nseg,
                         double *sum1, double *sum2, double *count);

/* Repeated running-average smoothing of z[0..n-1], in place. */
SEDGE_EXPORT void smooth(double *z, int n);

/* Iterative rescaling of the gradient into units of within-site standard
 * deviation. segtol, segvar and segn must hold at least 45 entries. */
SEDGE_EXPORT void hillstrtch(const double *comm, double *x, const int *nsp, const int *nsite,
                             const int *niter, double *meantol, double *sitevar, double *ticks,
                             double *segtol, double *segvar, double *segn);

/* Per-site statistics and their smoothed 20-segment means, x unchanged. */
SEDGE_EXPORT void hill0(const double *comm, const double *x, const int *nsp, const int *nsite,
                        double *meantol, double *sitevar, double *segtol, double *segvar);

/* Value of response model 1..5 at x; returns -1 (mu untouched) for other models. */
SEDGE_EXPORT int HOF(const int *model, const double *par, const double *x, double *mu);

/* Slope of the response curve at x from its value mu; always returns 0. */
SEDGE_EXPORT int dHOF(const int *model, const double *par, const double *x, const double *mu,
                      double *slope);

#ifdef __cplusplus
}
#endif

#endif /* SEDGE_H */

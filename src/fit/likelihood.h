// Log-likelihood of one response curve on the gradient scaled to
// [-1/2, 1/2], with its score and observed information, over sites pooled
// by position.
#ifndef SEDGE_FIT_LIKELIHOOD_H
#define SEDGE_FIT_LIKELIHOOD_H

namespace sedgefit {

enum class Family { binomial, poisson, gaussian };

// Parameters of each model on the scaled gradient s, where
//   mu = 1/(1 + exp(a + b s)) * 1/(1 + exp(c - d s)),
// model 2 without the second factor, model 3 with d = 0 and model 4 with
// d = b; theta holds the model's own parameters (a, b[, c[, d]]). Models 6
// and 7, two humps, are described in fit/bimodal_likelihood.h.
constexpr int max_params = 5;
constexpr int params_of(int model) {
  return model == 1 ? 1 : model == 2 ? 2 : model == 3 || model == 4 ? 3 : model == 7 ? 5 : 4;
}

// Sites with the same position count once: y successes (or counts) out of
// m trials (or m times the largest mean) at position s, m > 0; for the
// gaussian family, y is the sum of the responses (on the scale on which
// the curve's top is 1) and m the number of sites.
struct Sites {
  const double *s;
  const double *y;
  const double *m;
  int n;
};

// The log-likelihood without its constant: the sum of
// y log(mu) + (m - y) log(1 - mu) (binomial), y log(mu) - m mu (poisson),
// or y mu - m mu^2 / 2 (gaussian: minus half the sum of squares, for a
// variance of 1).
// With score and info (npar and npar x npar), also its gradient and the
// negative of its Hessian in theta. Steep curves keep their precision:
// each factor is evaluated from exp(-|eta|) and log1p().
double log_likelihood(int model, const double *theta, const Sites &sites, Family family,
                      double *score = nullptr, double *info = nullptr);

// The builds of the log-likelihood: "plain", for the target's baseline,
// and on x86-64 "avx2" and "avx512", with fused multiply-adds. They agree to
// rounding, not bit for bit: their sums over the sites run in lanes of
// different widths. The fits follow the rounding, so they agree to a
// tolerance (optima to about the square root of the likelihood's
// precision), and so do fits on different processors.
struct LikelihoodBuild {
  const char *name;
  double (*evaluate)(int model, const double *theta, const Sites &sites, Family family,
                     double *score, double *info);
};
// The widest build this processor runs.
const LikelihoodBuild &likelihood_for_this_processor();
const LikelihoodBuild &plain_likelihood();
// The build every fit uses from now on; null for the processor's widest.
// Not to be called while fits run.
void use_likelihood(const LikelihoodBuild *build);
const LikelihoodBuild &likelihood_in_use();
// Those this processor can run, widest first, for the tests.
constexpr int max_likelihood_builds = 3;
int runnable_likelihood_builds(const LikelihoodBuild *builds[max_likelihood_builds]);

}  // namespace sedgefit

#endif

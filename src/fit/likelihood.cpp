#include "fit/likelihood.h"

#include <cfloat>
#include <cmath>

#include "fit/bimodal_likelihood.h"
#include "fit/vector_types.h"

namespace sedgefit {
namespace {

namespace baseline {
#include "fit/likelihood_loop.h"

// After the loop of models 1 to 5, whose factors and helpers it uses.
#include "fit/bimodal_loop.h"
}  // namespace baseline

#ifdef SEDGE_FIT_DISPATCH
SEDGE_FIT_BEGIN_TARGET("avx2,fma")
SEDGE_FIT_CONTRACT
namespace avx2 {
#include "fit/likelihood_loop.h"

// After the loop of models 1 to 5, whose factors and helpers it uses.
#include "fit/bimodal_loop.h"

double log_likelihood(int model, const double *theta, const Sites &sites, Family family,
                      double *score, double *info) {
  return is_bimodal(model) ? evaluate_bimodal_any<vec4>(model, theta, sites, family, score, info)
                           : evaluate_any<vec4>(model, theta, sites, family, score, info);
}
}  // namespace avx2
SEDGE_FIT_END_TARGET

SEDGE_FIT_BEGIN_TARGET("avx512f")
SEDGE_FIT_CONTRACT
namespace avx512 {
#include "fit/likelihood_loop.h"

// After the loop of models 1 to 5, whose factors and helpers it uses.
#include "fit/bimodal_loop.h"

double log_likelihood(int model, const double *theta, const Sites &sites, Family family,
                      double *score, double *info) {
  return is_bimodal(model) ? evaluate_bimodal_any<vec8>(model, theta, sites, family, score, info)
                           : evaluate_any<vec8>(model, theta, sites, family, score, info);
}
}  // namespace avx512
SEDGE_FIT_END_TARGET
#endif

double log_likelihood_plain(int model, const double *theta, const Sites &sites, Family family,
                            double *score, double *info) {
  return is_bimodal(model)
             ? baseline::evaluate_bimodal_any<baseline_vec>(model, theta, sites, family, score,
                                                            info)
             : baseline::evaluate_any<baseline_vec>(model, theta, sites, family, score, info);
}

const LikelihoodBuild plain_build{"plain", log_likelihood_plain};
#ifdef SEDGE_FIT_DISPATCH
const LikelihoodBuild avx2_build{"avx2", avx2::log_likelihood};
const LikelihoodBuild avx512_build{"avx512", avx512::log_likelihood};
#endif

}  // namespace

const LikelihoodBuild &likelihood_for_this_processor() {
#ifdef SEDGE_FIT_DISPATCH
  // libgcc's processor data, filled in when the library is loaded.
  if (__builtin_cpu_supports("avx512f")) return avx512_build;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return avx2_build;
#endif
  return plain_build;
}

int runnable_likelihood_builds(const LikelihoodBuild *builds[max_likelihood_builds]) {
  int count = 0;
#ifdef SEDGE_FIT_DISPATCH
  if (__builtin_cpu_supports("avx512f")) builds[count++] = &avx512_build;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    builds[count++] = &avx2_build;
#endif
  builds[count++] = &plain_build;
  return count;
}

namespace {
// Set before any fit (when the library is loaded, or by a test between
// fits): the fits do not run while it changes.
const LikelihoodBuild *build_in_use = nullptr;
}  // namespace

const LikelihoodBuild &plain_likelihood() { return plain_build; }

void use_likelihood(const LikelihoodBuild *build) { build_in_use = build; }

const LikelihoodBuild &likelihood_in_use() {
  return build_in_use ? *build_in_use : likelihood_for_this_processor();
}

double log_likelihood(int model, const double *theta, const Sites &sites, Family family,
                      double *score, double *info) {
  // A binomial curve of two humps above 1 anywhere on the sampled range is
  // no fit.
  if (is_bimodal(model) && family == Family::binomial && bimodal_above(model, theta, 1 - below_one))
    return -INFINITY;
  return likelihood_in_use().evaluate(model, theta, sites, family, score, info);
}

}  // namespace sedgefit

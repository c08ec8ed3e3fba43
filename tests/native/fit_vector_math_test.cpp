// The vectors' exp(), log() and log1p() against the C library's, over the
// arguments the likelihood gives them, in every lane of every build the
// processor runs: the baseline's vectors, and on x86-64 AVX2's and
// AVX-512's, whose whole-number lanes compile to other instructions and
// whose multiplications and additions are fused, as the likelihood's are.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "fit/vector_types.h"

// The functions of one build over arrays of its width, so that no vector
// crosses between code compiled for different targets.
#define VECTOR_MATH_LANES(V)                                                                     \
  struct Lanes {                                                                                 \
    static constexpr int width = width_of<V>;                                                    \
    static void exp(const double *in, double *out) { store(out, exp_nonpositive(load<V>(in))); } \
    static void log(const double *in, double *out) { store(out, log_positive(load<V>(in))); }    \
    static void log1p(const double *in, double *out) {                                           \
      store(out, log1p_nonnegative(load<V>(in)));                                                \
    }                                                                                            \
    static void store(double *out, const V &v) { std::memcpy(out, &v, sizeof v); }               \
  };

namespace sedgefit {
namespace baseline {
#include "fit/vector_math.h"
VECTOR_MATH_LANES(baseline_vec)
}  // namespace baseline
#ifdef SEDGE_FIT_DISPATCH
SEDGE_FIT_BEGIN_TARGET("avx2,fma")
SEDGE_FIT_CONTRACT
namespace avx2 {
#include "fit/vector_math.h"
VECTOR_MATH_LANES(vec4)
}  // namespace avx2
SEDGE_FIT_END_TARGET
SEDGE_FIT_BEGIN_TARGET("avx512f")
SEDGE_FIT_CONTRACT
namespace avx512 {
#include "fit/vector_math.h"
VECTOR_MATH_LANES(vec8)
}  // namespace avx512
SEDGE_FIT_END_TARGET
#endif
}  // namespace sedgefit

namespace {

using sedgefit::vec2;
namespace math = sedgefit::baseline;

// n + 1 arguments evenly spaced from lo to hi.
std::vector<double> arguments(double lo, double hi, int n) {
  std::vector<double> out;
  for (int i = 0; i <= n; ++i) out.push_back(lo + (hi - lo) * i / n);
  return out;
}

template <int Width, class F, class G>
void expect_close(const std::vector<double> &args, F vector_fn, G reference, double tolerance) {
  for (size_t i = 0; i < args.size(); ++i) {
    double in[Width], out[Width];
    for (int k = 0; k < Width; ++k) in[k] = args[(i + k) % args.size()];
    vector_fn(in, out);
    for (int k = 0; k < Width; ++k) {
      const double want = reference(in[k]);
      EXPECT_NEAR(out[k], want, tolerance * std::fabs(want)) << "at " << in[k] << ", lane " << k;
    }
  }
}

template <class Lanes>
void check_lanes() {
  constexpr double ulps4 = 4 * DBL_EPSILON;
  constexpr int w = Lanes::width;
  std::vector<double> negative = arguments(-700, 0, 20011);
  for (double x : {-1e-300, -1e-17, -0x1p-30, -0.34657359027997264, -0.3465735902799727})
    negative.push_back(x);
  expect_close<w>(
      negative, Lanes::exp, [](double x) { return std::exp(x); }, ulps4);
  std::vector<double> positive = arguments(1e-300, 3, 20011);
  for (double u : {DBL_MIN, 1e-300, 1e-100, 0.5, 0.7071067811865475, 0.7071067811865476, 1.0,
                   1.0 + DBL_EPSILON, 1.4142135623730951, 2.0, 1e300, DBL_MAX})
    positive.push_back(u);
  expect_close<w>(
      positive, Lanes::log, [](double u) { return std::log(u); }, ulps4);
  std::vector<double> small = arguments(0, 3, 20011);
  for (double z : {1e-300, 1e-17, DBL_EPSILON, 1e-8, 0.4142135623730951, 0.4142135623730950})
    small.push_back(z);
  expect_close<w>(
      small, Lanes::log1p, [](double z) { return std::log1p(z); }, ulps4);
}

TEST(FitVectorMath, AgreesWithTheCLibraryInEveryLane) {
  check_lanes<sedgefit::baseline::Lanes>();
#ifdef SEDGE_FIT_DISPATCH
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    check_lanes<sedgefit::avx2::Lanes>();
  if (__builtin_cpu_supports("avx512f")) check_lanes<sedgefit::avx512::Lanes>();
#endif
}

TEST(FitVectorMath, EdgesOfTheRanges) {
  const vec2 below{-745.0, -1e6}, at{-700.0, 0.0};
  const vec2 e_below = math::exp_nonpositive(below), e_at = math::exp_nonpositive(at);
  // exp() below -700 stands at exp(-700), far under anything the
  // likelihood can tell from 0; exp(0) is exactly 1.
  EXPECT_EQ(e_below[0], e_at[0]);
  EXPECT_EQ(e_below[1], e_at[0]);
  EXPECT_EQ(e_at[1], 1.0);
  EXPECT_TRUE(std::isnan(math::exp_nonpositive(vec2{NAN, 0.0})[0]));
  EXPECT_EQ(math::log_positive(vec2{1.0, 2.0})[0], 0.0);
  EXPECT_EQ(math::log1p_nonnegative(vec2{0.0, 1e-300})[0], 0.0);
  EXPECT_EQ(math::log1p_nonnegative(vec2{0.0, 1e-300})[1], 1e-300);
}

}  // namespace

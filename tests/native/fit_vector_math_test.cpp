// The vectors' exp(), log() and log1p() against the C library's, over the
// arguments the likelihood gives them, in every lane of the baseline's
// vectors (the AVX2 build's are checked through the likelihood's tests,
// which run every build).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "fit/vector_types.h"

namespace sedgefit {
namespace baseline {
#include "fit/vector_math.h"
}  // namespace baseline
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

template <class V, class F, class G>
void expect_close(const std::vector<double> &args, F vector_fn, G reference, double tolerance) {
  constexpr int w = sedgefit::width_of<V>;
  for (size_t i = 0; i < args.size(); ++i) {
    V v{};
    for (int k = 0; k < w; ++k) v[k] = args[(i + k) % args.size()];
    V out;
    vector_fn(v, out);
    for (int k = 0; k < w; ++k) {
      const double x = v[k], want = reference(x);
      EXPECT_NEAR(out[k], want, tolerance * std::fabs(want)) << "at " << x << ", lane " << k;
    }
  }
}

template <class V>
void check_width() {
  constexpr double ulps4 = 4 * DBL_EPSILON;
  std::vector<double> negative = arguments(-700, 0, 20011);
  for (double x : {-1e-300, -1e-17, -0x1p-30, -0.34657359027997264, -0.3465735902799727})
    negative.push_back(x);
  expect_close<V>(
      negative, [](const V &x, V &out) { out = math::exp_nonpositive(x); },
      [](double x) { return std::exp(x); }, ulps4);
  std::vector<double> positive = arguments(1e-300, 3, 20011);
  for (double u : {DBL_MIN, 1e-300, 1e-100, 0.5, 0.7071067811865475, 0.7071067811865476, 1.0,
                   1.0 + DBL_EPSILON, 1.4142135623730951, 2.0, 1e300, DBL_MAX})
    positive.push_back(u);
  expect_close<V>(
      positive, [](const V &u, V &out) { out = math::log_positive(u); },
      [](double u) { return std::log(u); }, ulps4);
  std::vector<double> small = arguments(0, 3, 20011);
  for (double z : {1e-300, 1e-17, DBL_EPSILON, 1e-8, 0.4142135623730951, 0.4142135623730950})
    small.push_back(z);
  expect_close<V>(
      small, [](const V &z, V &out) { out = math::log1p_nonnegative(z); },
      [](double z) { return std::log1p(z); }, ulps4);
}

TEST(FitVectorMath, AgreesWithTheCLibraryInEveryLane) { check_width<sedgefit::baseline_vec>(); }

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

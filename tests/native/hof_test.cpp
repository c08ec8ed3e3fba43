/*
 * Checks the curve routine HOF and its slope routine dHOF against recorded cases, at hand-picked
 * edges, against oracle functions on a grid, and by numerical differentiation. The two helpers
 * wrap the pointer-based calls: value() yields a status and a mu, and slope() needs such a mu as
 * input, since dHOF takes the height of the curve from its caller. Most comparisons are of exact
 * bits, so a reordered sum or product in the routines can fail a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bits.h"
#include "response_oracle.h"
#include "sedge.h"
#include "shared_cases.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kCapped = std::exp(709.782712893384);  // the largest capped exponential

struct Point {
  int status;
  double mu;
};

Point value(int model, std::vector<double> par, double x) {
  // Garbage goes in first so that a call which rejects the model can be seen to leave mu alone.
  Point p{0, kGarbage};
  p.status = HOF(&model, par.data(), &x, &p.mu);
  return p;
}

// Demands status 0 from dHOF for whatever model is passed, numbers outside 1 to 5 included.
double slope(int model, std::vector<double> par, double x, double mu) {
  double s = kGarbage;
  EXPECT_EQ(0, dHOF(&model, par.data(), &x, &mu, &s));
  return s;
}

TEST(HOF, CasesSharedWithTheRTests) {
  const std::vector<SharedCase> values = shared_cases("hof"), slopes = shared_cases("dhof");
  ASSERT_FALSE(values.empty());
  ASSERT_FALSE(slopes.empty());
  for (const SharedCase &c : values) {
    SCOPED_TRACE(c.name);
    const int model = c.count("model");
    double mu = c["mu"][0];
    EXPECT_EQ(c.count("status"), HOF(&model, c["par"].data(), c["x"].data(), &mu));
    EXPECT_TRUE(SameBitsOrBothNaN(c["mu.out"], {mu}));
  }
  for (const SharedCase &c : slopes) {
    SCOPED_TRACE(c.name);
    const int model = c.count("model");
    double slope = c["slope"][0];
    EXPECT_EQ(0, dHOF(&model, c["par"].data(), c["x"].data(), c["mu"].data(), &slope));
    EXPECT_TRUE(SameBitsOrBothNaN(c["slope.out"], {slope}));
  }
}

TEST(HOF, ValuesAtTheEdges) {
  // The cap on an exponent is about 709.78, so 1000 is cut to it. At x = -100 with slope 1 both
  // exponents of model 4 are still beyond it, 900 or 1100 depending on the sign of the term.
  const struct {
    const char *name;
    int model;
    std::vector<double> par;
    double x, mu;
  } cases[] = {
      {"model 1 ignores x", 1, {0.3, 5, 7, 9}, 1e6, 1 / (std::exp(0.3) + 1)},
      {"exponent beyond the cap: tiny, not 0", 2, {1000, 0, 0, 0}, 0, 1 / (kCapped + 1)},
      {"model 4, both exponents capped", 4, {1000, 1, 1000, 1}, -100, 0.0},
      {"NaN position", 4, {0, 1, 0, 1}, kNaN, kNaN},
      {"NaN parameter", 5, {kNaN, 1, 0, 1}, 0, kNaN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Point p = value(c.model, c.par, c.x);
    EXPECT_EQ(0, p.status);
    // NaN gets its own check because SameBits compares bit patterns and would tell one NaN from
    // another.
    if (std::isnan(c.mu))
      EXPECT_TRUE(std::isnan(p.mu));
    else
      EXPECT_TRUE(SameBits(c.mu, p.mu));
  }
  // Beyond the cap the value is tiny but not 0 (no overflow to infinity).
  const double tiny = value(2, {1000, 0, 0, 0}, 0).mu;
  // 1 / 1.8e308 is about 5.56e-309, below the smallest normal double (2.2e-308), so arithmetic
  // that flushes subnormals to zero fails here.
  EXPECT_GT(tiny, 5.5e-309);
  EXPECT_LT(tiny, 5.6e-309);
}

TEST(HOF, ModelNumbersOutsideOneToFive) {
  for (int model : {0, -1, 6, 1 << 30, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(model);
    const Point p = value(model, {0, 1, 0, 0}, 0);
    EXPECT_EQ(-1, p.status);
    EXPECT_TRUE(SameBits(kGarbage, p.mu));
    // dHOF rejects nothing: these get the model-2 slope.
    EXPECT_TRUE(
        SameBits(slope(2, {0.3, 1.7, 0, 0}, 0.2, 0.4), slope(model, {0.3, 1.7, 0, 0}, 0.2, 0.4)));
  }
}

TEST(DHOF, SlopesAtTheEdges) {
  // With b = 0 the first term is -0; the +0 terms make it +0.
  EXPECT_TRUE(SameBits(0.0, slope(2, {0, 0, 0, 0}, 0, 0.5)));
  EXPECT_TRUE(std::isnan(slope(3, {0, 1, 0, 0}, kNaN, 0.5)));
  // Model 5 with d = b is model 4, bit for bit.
  for (double x : {-3.0, -0.4, 0.0, 1.1, 7.5}) {
    const std::vector<double> par{-1.5, 0.8, 2.2, 0.8};
    const double mu = value(4, par, x).mu;
    EXPECT_TRUE(SameBits(slope(4, par, x, mu), slope(5, par, x, mu))) << x;
  }
}

TEST(HOF, ValuesAndSlopesMatchTheirDefinitionOnAGrid) {
  // Mostly numbers that are not sums of a few powers of two, so that every
  // sum and product rounds and a change in the order of operations shows.
  const double values[] = {-800, -3.7, -1.1, -0.0, 0, 0.3, 2.9, 700, 1e300, std::nan("")};
  for (int model = -1; model <= 6; ++model) {
    for (double a : values)
      for (double b : values)
        for (double d : {-2.3, 0.0, 0.7, 1000.0})
          for (double x : {-50.3, -0.7, 0.0, 3.1, 800.0}) {
            // The third parameter is derived from a, which varies it without a further loop: a =
            // 2.9 gives 1.073 - 1.3 = -0.227.
            const std::vector<double> par{a, b, 0.37 * a - 1.3, d};
            SCOPED_TRACE(testing::Message() << "model " << model << ", a " << a << ", b " << b
                                            << ", d " << d << ", x " << x);
            const Point p = value(model, par, x);
            const bool known = model >= 1 && model <= 5;
            // HOF supplies no mu for the other model numbers, so dHOF gets a fixed 0.5 there.
            const double mu = known ? oracle::response(model, par.data(), x) : 0.5;
            if (known) {
              // With 2,000 points for each model, ASSERT stops at the first mismatch rather than
              // report thousands.
              ASSERT_TRUE(SameBitsOrBothNaN({mu}, {p.mu}));
            }
            if (model != 1) {
              ASSERT_TRUE(SameBitsOrBothNaN({oracle::slope(model, par.data(), x, mu)},
                                            {slope(model, par, x, mu)}));
            }
          }
  }
}

TEST(DHOF, SlopeIsTheDerivativeOfTheCurve) {
  const struct {
    int model;
    std::vector<double> par;
  } curves[] = {
      {2, {-2.0, 1.5, 0, 0}},     {3, {-2.0, 1.5, 0.7, 0}},    {4, {-3.0, 1.2, 2.5, 1.2}},
      {5, {-3.0, 1.2, 4.0, 2.1}}, {5, {1.0, -0.6, -2.0, 0.4}},
  };
  for (const auto &c : curves) {
    for (double x = -4; x <= 6; x += 0.25) {
      SCOPED_TRACE(testing::Message() << "model " << c.model << " at " << x);
      // A central difference errs by about h squared, 1e-10, plus rounding of about 1e-16 / 1e-5 =
      // 1e-11, both well under the 1e-8 tolerance. A much smaller h would let the rounding part
      // grow past it.
      const double h = 1e-5;
      const double numeric =
          (value(c.model, c.par, x + h).mu - value(c.model, c.par, x - h).mu) / (2 * h);
      const double analytic = slope(c.model, c.par, x, value(c.model, c.par, x).mu);
      EXPECT_NEAR(numeric, analytic, 1e-8);
    }
  }
}

}  // namespace

// The check that a bimodal curve stays at or below a level over the whole
// sampled range, against the curve written out on a dense grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fit/bimodal_likelihood.h"
#include "written_out_curve.h"

namespace {

// The highest value of the curve on 200001 points of [-1/2, 1/2].
double dense_highest(int model, const double *th) {
  double top = 0;
  for (int k = 0; k <= 200000; ++k)
    top = std::max(top, written_out_curve(model, th, k / 2e5 - 0.5));
  return top;
}

TEST(FitBimodalLikelihood, AboveALevelWhereTheCurveIsOnADenseGrid) {
  // Humps rising at r and falling w later, of slopes 5 to 150, the second
  // 0.05 to 0.9 further on (its own slope in model 7): overlapping,
  // touching and apart, peaks inside the range and beyond it.
  std::mt19937 random(20270103);
  std::uniform_real_distribution<double> rise(-0.6, 0.3), width(0.03, 0.5), slope(5, 150),
      shift(0.05, 0.9);
  int above = 0, below = 0;
  for (int k = 0; k < 200; ++k) {
    const double b = slope(random), r = rise(random), w = width(random);
    const double th[5] = {-b * (r + w), b, b * r, shift(random), slope(random)};
    for (int model : {6, 7}) {
      const double top = dense_highest(model, th);
      // Levels just below and above the highest point the grid finds.
      EXPECT_TRUE(sedgefit::bimodal_above(model, th, top * (1 - 1e-6)))
          << model << " " << th[0] << " " << th[1] << " " << th[2] << " " << th[3] << " " << th[4];
      EXPECT_FALSE(sedgefit::bimodal_above(model, th, top * (1 + 1e-6)))
          << model << " " << th[0] << " " << th[1] << " " << th[2] << " " << th[3] << " " << th[4];
      (top > 1 ? above : below) += 1;
    }
  }
  // Both sides of 1 are well represented.
  EXPECT_GT(above, 40);
  EXPECT_GT(below, 40);
}

}  // namespace

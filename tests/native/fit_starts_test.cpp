// Starting points: a start's mirror image is its curve on the reversed
// gradient, and a nested model's fit keeps its curve in the larger model.
#include <gtest/gtest.h>

#include <cmath>

#include "fit/starts.h"
#include "written_out_curve.h"

namespace {

using sedgefit::Start;

double curve(int model, const Start &th, double s) {
  return written_out_curve(model, th.data(), s);
}

const Start examples[] = {
    {0.7, -3.1, 1.2, 2.4}, {-1.5, 8.0, -2.0, -0.6}, {2.0, 0.0, -1.0, 5.0}, {1.0, -80.0, 0.5, 3.0}};

TEST(FitStarts, MirroredIsTheCurveOnTheReversedGradient) {
  for (int model = 1; model <= 5; ++model) {
    for (const Start &th : examples) {
      const Start mirror = sedgefit::mirrored(model, th);
      for (double s = -0.5; s <= 0.5; s += 0.125) {
        EXPECT_NEAR(curve(model, mirror, -s), curve(model, th, s), 1e-14) << model;
      }
    }
  }
}

TEST(FitStarts, NestedStartsKeepTheCurve) {
  const int pairs[][2] = {{1, 2}, {2, 3}, {2, 4}, {3, 5}, {4, 5}};
  for (const auto &pair : pairs) {
    for (Start th : examples) {
      if (pair[0] == 4) th[3] = th[1];
      const Start to = sedgefit::nested_start(pair[0], pair[1], th);
      for (double s = -0.5; s <= 0.5; s += 0.125) {
        EXPECT_NEAR(curve(pair[1], to, s), curve(pair[0], th, s), 1e-15)
            << pair[0] << " to " << pair[1] << " from slope " << th[1];
      }
    }
  }
}

}  // namespace

// The climb's record of how it ended: the steps it took, and whether the
// limit on steps stopped it before it settled.
#include <gtest/gtest.h>

#include <cmath>

#include "fit/maximise.h"

namespace {

using sedgefit::Family;

TEST(Maximise, RecordsItsStepsAndWhetherTheyRanOut) {
  // Model 2 on six sites, successes rising along the gradient: the top is
  // interior, several steps from a flat start.
  const double s[] = {-0.5, -0.3, -0.1, 0.1, 0.3, 0.5};
  const double y[] = {0, 1, 1, 2, 3, 3};
  const double m[] = {4, 4, 4, 4, 4, 4};
  const sedgefit::Sites sites{s, y, m, 6};
  const sedgefit::Box box{{50, 50, 50, 50, 50}};
  const double start[sedgefit::max_params] = {0, 0, 0, 0, 0};
  const sedgefit::Optimum top =
      sedgefit::maximise(2, start, sites, Family::binomial, box, sedgefit::tight);
  EXPECT_FALSE(top.out_of_steps);
  EXPECT_FALSE(top.unbounded);
  EXPECT_GT(top.steps, 2);
  // The same climb allowed two steps, or two taken, stops short of the top.
  for (const sedgefit::Tolerances few :
       {sedgefit::Tolerances{2, sedgefit::tight.gain, sedgefit::tight.step},
        sedgefit::Tolerances{100, sedgefit::tight.gain, sedgefit::tight.step, 2}}) {
    const sedgefit::Optimum cut = sedgefit::maximise(2, start, sites, Family::binomial, box, few);
    EXPECT_TRUE(cut.out_of_steps);
    EXPECT_EQ(cut.steps, 2);
    EXPECT_LT(cut.loglik, top.loglik);
  }
}

}  // namespace

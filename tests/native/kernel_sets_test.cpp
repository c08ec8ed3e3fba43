// The choice among the kernel sets, and the division kernel of each.
#include "kernel_sets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "kernels/simd.h"
#include "random_table.h"

namespace {

TEST(KernelSets, TheRoutinesTakeTheFirstOfTheSetsThisProcessorRuns) {
  const std::vector<const sedge::KernelSet *> sets = runnable_kernel_sets();
  ASSERT_FALSE(sets.empty());
  // Addresses are compared, so the routines must use the very same object, not merely a set of the
  // same name.
  EXPECT_EQ(&sedge::kernels_for_this_processor(), sets.front());
  EXPECT_STREQ("baseline", sets.back()->name);
#ifdef SEDGE_DISPATCH_AVX2
  // A dispatching build holds every set the processor runs, the widest
  // vectors first.
  std::vector<std::string> expected;
  // A processor with both features expects avx512, avx2, baseline, in that order.
  if (__builtin_cpu_supports("avx512f")) expected.push_back("avx512");
  if (__builtin_cpu_supports("avx2")) expected.push_back("avx2");
  expected.push_back("baseline");
  std::vector<std::string> names;
  for (const sedge::KernelSet *set : sets) names.push_back(set->name);
  EXPECT_EQ(expected, names);
#else
  EXPECT_EQ(1u, sets.size());
#endif
}

TEST(KernelSets, DivisionIsATrueDivisionOfEveryEntry) {
  std::mt19937_64 rng(7);
  for (int n : awkward_sizes()) {
    // Multiplying by a rounded reciprocal would not pass: 1/3 is not exact, and 1 / 1e-310
    // overflows to infinity. Dividing by -0.0 brings in infinities of either sign.
    for (double d : {3.0, 0.1, -0.0, 1e-310, 7e300}) {
      SCOPED_TRACE(testing::Message() << n << " entries by " << d);
      std::vector<double> v(n);
      for (double &e : v) e = awkward_value(rng, 0.3);
      std::vector<double> expected = v;
      for (double &e : expected) e = e / d;
      for_each_kernel_set([&](const sedge::KernelSet &set) {
        // The kernel divides in place, so each set starts from its own copy.
        std::vector<double> divided = v;
        set.divide_each(divided.data(), n, d);
        EXPECT_TRUE(SameBitsOrBothNaN(expected, divided));
      });
    }
  }
}

}  // namespace

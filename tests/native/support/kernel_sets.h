// Every kernel set compiled into this build that this processor runs, for
// tests that hold each of them to the same results on the same inputs.
#ifndef SEDGE_TEST_KERNEL_SETS_H
#define SEDGE_TEST_KERNEL_SETS_H

#include <gtest/gtest.h>

#include <vector>

#include "kernels/kernel_set.h"

inline std::vector<const sedge::KernelSet *> runnable_kernel_sets() {
  const sedge::KernelSet *sets[sedge::kMaxKernelSets];
  const int count = sedge::runnable_kernel_sets(sets);
  return std::vector<const sedge::KernelSet *>(sets, sets + count);
}

// check(set) for each set, failures named after the set.
template <class Check>
void for_each_kernel_set(Check check) {
  for (const sedge::KernelSet *set : runnable_kernel_sets()) {
    SCOPED_TRACE(set->name);
    check(*set);
  }
}

#endif

// Community tables for tests: species with unimodal responses along a
// gradient whose sites crowd at the low end and whose species widen towards
// the top, so that rescaling has something to even out.
#ifndef SEDGE_TEST_COMMUNITY_H
#define SEDGE_TEST_COMMUNITY_H

#include "strict_fp.h"

#include <cmath>
#include <vector>

struct Community {
  int nsite;
  int nsp;
  std::vector<double> comm;  // column-major, site index fastest
  std::vector<double> x;     // site scores
};

// The same formula is written out in the R tests (helper-sedge.R), so both
// sides build the identical table without a shared file.
inline Community gradient_fixture(int nsite, int nsp) {
  Community c{nsite, nsp, std::vector<double>(static_cast<size_t>(nsite) * nsp), {}};
  for (int i = 0; i < nsite; ++i) {
    const double t = static_cast<double>(i) / (nsite - 1);
    c.x.push_back(10.0 * (t * t));
  }
  for (int j = 0; j < nsp; ++j) {
    const double optimum = 10.0 * j / (nsp - 1);
    const double width = 0.4 + 0.08 * j;
    for (int i = 0; i < nsite; ++i) {
      const double d = (c.x[i] - optimum) / width;
      c.comm[static_cast<size_t>(j) * nsite + i] = std::floor(8.0 * std::exp(-0.5 * (d * d)));
    }
  }
  return c;
}

#endif

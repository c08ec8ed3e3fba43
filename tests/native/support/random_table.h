// Random community tables for comparing the optimised kernels with their
// plain transcriptions, in shapes that are not multiples of any block or
// vector width, and with the awkward values sprinkled in: NaN, +-Inf, +-0,
// huge and tiny numbers.
#ifndef SEDGE_TEST_RANDOM_TABLE_H
#define SEDGE_TEST_RANDOM_TABLE_H

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

struct RandomTable {
  int nsite, nsp;
  std::vector<double> comm, x;
};

// Sizes around the block widths 4 and 8, and a few larger ones.
inline const std::vector<int> &awkward_sizes() {
  static const std::vector<int> sizes{1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 31, 33, 64, 101};
  return sizes;
}

// A value of one of the awkward kinds, or an ordinary one.
inline double awkward_value(std::mt19937_64 &rng, double special_rate) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  if (unit(rng) >= special_rate)
    return unit(rng) < 0.3 ? 0.0 : std::ldexp(unit(rng), -3 + static_cast<int>(rng() % 8));
  switch (rng() % 8) {
    case 0:
      return std::numeric_limits<double>::quiet_NaN();
    case 1:
      return -std::numeric_limits<double>::quiet_NaN();
    case 2:
      return std::numeric_limits<double>::infinity();
    case 3:
      return -std::numeric_limits<double>::infinity();
    case 4:
      return -0.0;
    case 5:
      return 1e300;
    case 6:
      return std::numeric_limits<double>::denorm_min();
    default:
      return -unit(rng);
  }
}

inline RandomTable random_table(std::mt19937_64 &rng, int nsite, int nsp, double special_rate) {
  RandomTable t{nsite, nsp, std::vector<double>(static_cast<size_t>(nsite) * nsp),
                std::vector<double>(nsite)};
  for (double &c : t.comm) c = awkward_value(rng, special_rate);
  std::uniform_real_distribution<double> score(-5.0, 5.0);
  for (double &v : t.x) v = rng() % 10 == 0 ? awkward_value(rng, special_rate) : score(rng);
  return t;
}

// Every shape from awkward_sizes(), clean and with awkward values.
template <class Check>
void for_each_random_table(Check check) {
  std::mt19937_64 rng(20261222);
  for (int nsite : awkward_sizes())
    for (int nsp : awkward_sizes())
      for (double special_rate : {0.0, 0.05, 0.3})
        check(random_table(rng, nsite, nsp, special_rate));
}

#endif

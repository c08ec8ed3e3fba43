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

// Every size up to 17, so that every remainder of every block and vector
// width up to 16 occurs, and a few larger ones.
inline const std::vector<int> &awkward_sizes() {
  static const std::vector<int> sizes{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                      12, 13, 14, 15, 16, 17, 23, 31, 33, 64, 101};
  return sizes;
}

// Site counts on both sides of the powers of two from 1024 to 8192 and
// beyond, with remainders of every width up to 16: whatever panel of sites a
// kernel keeps in cache (a power of two up to 8192), these cross its
// boundaries and end in partial blocks.
inline const std::vector<int> &large_site_counts() {
  static const std::vector<int> sizes{1023, 1025, 2047, 2061, 4095, 4096,  4097,
                                      4103, 8191, 8192, 8193, 8205, 12301, 16397};
  return sizes;
}

// Where the kernels' blocking changes: species counts on both sides of the
// blocks of four, eight and sixteen (one species alone among them), and
// site counts fewer than a block, a panel's last partial block (every
// remainder of 4 and 8, with whole blocks of 16 before it or none, and
// remainders of 16 with and without a vector of eight), and on both sides
// of the panels (GetHill keeps the sums of a last panel of up to 3840 sites
// on the stack, and otherwise takes half of what is left, at most 8192).
// Each kernel is held to its plain transcription on every pair.
struct BlockingShapes {
  std::vector<int> nsite, nsp;
};
inline const BlockingShapes &blocking_shapes() {
  static const BlockingShapes shapes{{1,  3,  4,  5,  7,    8,    9,    12,   13,   15,    16,   17,
                                      18, 24, 31, 33, 3837, 3845, 4100, 7683, 8197, 12295, 16389},
                                     {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 25, 31, 32, 33}};
  return shapes;
}

// Tables of 12 MB or more, which Marginals and GetWA read in other blocks,
// with prefetches, and whose cells GetHill prefetches as lines read once:
// a last partial block of species, sites that end in a partial step, and
// for GetHill three panels or two, then one site or three left over.
struct Shape {
  int nsite, nsp;
};
inline const std::vector<Shape> &prefetched_shapes() {
  static const std::vector<Shape> shapes{{12001, 131}, {4099, 389}};
  return shapes;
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

// A community along a gradient: sites at random positions in random order,
// species with unimodal responses of random optimum and width, integer
// abundances. Most sites hold several species, so the rescaling runs its
// whole course on finite numbers.
inline RandomTable gradient_table(std::mt19937_64 &rng, int nsite, int nsp) {
  RandomTable t{nsite, nsp, std::vector<double>(static_cast<size_t>(nsite) * nsp),
                std::vector<double>(nsite)};
  std::uniform_real_distribution<double> position(0.0, 10.0), optimum(-1.0, 11.0), width(0.5, 3.0),
      noise(0.5, 1.5);
  for (double &v : t.x) v = position(rng);
  for (int j = 0; j < nsp; ++j) {
    const double at = optimum(rng), w = width(rng);
    for (int i = 0; i < nsite; ++i) {
      const double d = (t.x[i] - at) / w;
      t.comm[static_cast<size_t>(j) * nsite + i] =
          std::floor(9.0 * std::exp(-0.5 * d * d) * noise(rng));
    }
  }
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

// A random table of every pair of blocking shapes, and of every prefetched
// shape, each with a few awkward values; `check` also gets the generator,
// for whatever else it draws.
template <class Check>
void for_each_blocking_table(std::uint64_t seed, Check check) {
  std::mt19937_64 rng(seed);
  for (int nsite : blocking_shapes().nsite)
    for (int nsp : blocking_shapes().nsp) check(random_table(rng, nsite, nsp, 0.01), rng);
}

template <class Check>
void for_each_prefetched_table(std::uint64_t seed, Check check) {
  std::mt19937_64 rng(seed);
  for (const Shape &shape : prefetched_shapes())
    check(random_table(rng, shape.nsite, shape.nsp, 0.01), rng);
}

// Every shape from awkward_sizes() as a community along a gradient.
template <class Check>
void for_each_gradient_table(Check check) {
  std::mt19937_64 rng(1729);
  for (int nsite : awkward_sizes())
    for (int nsp : awkward_sizes()) check(gradient_table(rng, nsite, nsp));
}

#endif

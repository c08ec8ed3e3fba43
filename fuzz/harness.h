// What every fuzz target shares: decoding counts and raw IEEE bit patterns
// from the input, output vectors surrounded by guard values, a bound on how
// long one call may take, a way to fail that libFuzzer reports, the
// comparison of a routine's results with its plain transcription, and the
// kernel sets to run them with.
#ifndef SEDGE_FUZZ_HARNESS_H
#define SEDGE_FUZZ_HARNESS_H

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernels/kernel_set.h"
#include "same_bits.h"

// Stops the run with a message; libFuzzer saves the input that did it.
[[noreturn]] inline void fail(const char *what) {
  std::fprintf(stderr, "sedge fuzz failure: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char *what) {
  if (!ok) fail(what);
}

// As check, for a kernel set's results against the plain transcription's.
inline void check_set(bool ok, const char *routine, const char *set) {
  if (!ok) std::fprintf(stderr, "%s with the %s kernels:\n", routine, set);
  check(ok, "a kernel set differs from the plain transcription");
}

// Bit for bit, except that any two NaNs match (see same_bits.h).
inline bool same_or_both_nan(const std::vector<double> &expected,
                             const std::vector<double> &actual) {
  return expected.size() == actual.size() && first_mismatch(expected, actual, true) < 0;
}

// check(set) for every kernel set this processor runs, so that each is
// held to the same results on the same input.
template <class Check>
void for_each_kernel_set(Check check) {
  const sedge::KernelSet *sets[sedge::kMaxKernelSets];
  const int count = sedge::runnable_kernel_sets(sets);
  for (int k = 0; k < count; ++k) check(*sets[k]);
}

inline bool finite(const std::vector<double> &v) {
  for (double e : v)
    if (!(e - e == 0.0)) return false;
  return true;
}

// Reads from the fuzzer's bytes: counts in a range, and doubles that are
// either raw bit patterns (NaNs with payloads, infinities, subnormals,
// -0, anything) or plain numbers, so both kinds of table are explored.
class Input {
 public:
  Input(const std::uint8_t *data, std::size_t size) : fdp_(data, size) {}

  int count(int lo, int hi) { return fdp_.ConsumeIntegralInRange<int>(lo, hi); }
  int any_int() { return fdp_.ConsumeIntegral<int>(); }

  // A site count: mostly in [lo, hi], and one input in 16 beyond 4096 and
  // up to past 8192, so that the kernels' panels of sites are crossed too.
  int sites(int lo, int hi) {
    if (fdp_.ConsumeIntegralInRange<int>(0, 15) == 0)
      return fdp_.ConsumeIntegralInRange<int>(4090, 8300);
    return count(lo, hi);
  }

  double value() {
    if (fdp_.ConsumeBool()) {
      return from_bits(fdp_.ConsumeIntegral<std::uint64_t>());
    }
    return fdp_.ConsumeIntegralInRange<int>(-4, 40) / 4.0;
  }

  std::vector<double> values(int n) {
    std::vector<double> v(n > 0 ? n : 0);
    for (double &e : v) e = value();
    return v;
  }

  // n values of which at most kDistinct come from the input, repeated in
  // turn: how a large table is filled from a short input.
  std::vector<double> tiled(int n) {
    constexpr int kDistinct = 257;  // prime, so rows and columns do not line up
    const std::vector<double> base = values(n < kDistinct ? n : kDistinct);
    std::vector<double> v(n > 0 ? n : 0);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = base[i % base.size()];
    return v;
  }

 private:
  FuzzedDataProvider fdp_;
};

// An output vector with guard values on both sides; the routine gets
// data() and may touch exactly size() entries.
class Guarded {
 public:
  static constexpr int kGuard = 16;

  // Entries start as `fill` (the caller's garbage).
  Guarded(int n, double fill) : n_(n > 0 ? n : 0), buf_(n_ + 2 * kGuard, guard_value()) {
    for (int i = 0; i < n_; ++i) buf_[kGuard + i] = fill;
  }

  double *data() { return buf_.data() + kGuard; }
  int size() const { return n_; }
  double operator[](int i) const { return buf_[kGuard + i]; }
  std::vector<double> values() const {
    return std::vector<double>(buf_.begin() + kGuard, buf_.begin() + kGuard + n_);
  }

  void check_guards(const char *name) const {
    for (int i = 0; i < kGuard; ++i) {
      if (!same_bits(buf_[i], guard_value()) || !same_bits(buf_[kGuard + n_ + i], guard_value())) {
        std::fprintf(stderr, "guard of %s touched\n", name);
        fail("write outside an output vector");
      }
    }
  }

 private:
  static double guard_value() {
    return from_bits(0x7ff4dead5eed6e5aULL);  // a signalling NaN no routine makes
  }
  int n_;
  std::vector<double> buf_;
};

// Runs one call and fails if it took longer than the bound: the shapes
// fuzzed are small, so anything near it means a runaway loop.
template <class Call>
void within_time(Call call) {
  constexpr double kMaxSeconds = 1.0;
  const auto start = std::chrono::steady_clock::now();
  call();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  check(seconds < kMaxSeconds, "a call took longer than a second");
}

#endif

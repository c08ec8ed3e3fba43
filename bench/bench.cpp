// Times every table routine of the library against its plain transcription
// and against the memory bus: first the machine's single-core read
// bandwidth, then per routine and table shape the reference time, the
// library time, their ratio, and the fraction of the bandwidth bound
// (bytes of the table read per pass, times passes, over bandwidth) reached.
//
// Usage: sedge_bench [--quick] [routine] [SITESxSPECIES ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "community.h"
#include "kernels/simd.h"
#include "reference_kernels.h"
#include "sedge.h"
#include "test_scratch.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of several runs, each repeated until it takes at least min_seconds.
double seconds_per_call(const std::function<void()> &call, double min_seconds, int runs) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    long calls = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      call();
      ++calls;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < min_seconds);
    best = std::min(best, elapsed / calls);
  }
  return best;
}

// Single-core read bandwidth: sums over 1 GiB, read as 1 to 16 streams side
// by side (the kernels read several columns at once, and a core's
// prefetchers serve several streams better than one), with independent
// accumulators so that the adds are not what limits it. The best is taken.
// Streams start a little more than len apart: starts a power of two apart
// would fall into the same cache sets and measure the conflict instead.
constexpr size_t kSkew = 136;

template <int Streams>
SEDGE_VECTOR_CLONES double sum_streams(const double *data, size_t len) {
  v4d acc[Streams][2] = {};
  for (size_t i = 0; i + 8 <= len; i += 8)
    for (int s = 0; s < Streams; ++s) {
      const double *p = data + s * (len + kSkew) + i;
      acc[s][0] += *vec4(p);
      acc[s][1] += *vec4(p + 4);
    }
  double total = 0;
  for (auto &a : acc)
    for (int k = 0; k < 4; ++k) total += a[0][k] + a[1][k];
  return total;
}

double read_bandwidth() {
  const size_t n = (size_t{1} << 30) / sizeof(double);
  std::vector<double> data(n, 1.0);
  volatile double sink = 0;
  double best = 0;
  auto measure = [&](int streams, double (*sum)(const double *, size_t)) {
    const size_t len = n / streams - kSkew * streams;
    const double t = seconds_per_call([&] { sink = sum(data.data(), len); }, 0.3, 3);
    const double rate = streams * len * sizeof(double) / t;
    std::printf("  read bandwidth with %2d streams: %.1f GB/s\n", streams, rate / 1e9);
    best = std::max(best, rate);
  };
  measure(1, sum_streams<1>);
  measure(4, sum_streams<4>);
  measure(8, sum_streams<8>);
  measure(16, sum_streams<16>);
  (void)sink;
  return best;
}

struct Shape {
  int nsite, nsp;
};

struct Routine {
  const char *name;
  int passes;  // reads of the whole table per call
  std::function<void(const Community &)> library, reference;
};

std::vector<Routine> routines() {
  struct Out {
    std::vector<double> a, b, c, d, e, f, g;
  };
  static Out o;
  auto sized = [](const Community &c) {
    o.a.assign(std::max(c.nsite, c.nsp), 0);
    o.b.assign(std::max(c.nsite, c.nsp), 0);
    o.c.assign(std::max(c.nsite, c.nsp), 0);
    o.d.assign(64, 0);
    o.e.assign(64, 0);
    o.f.assign(64, 0);
    o.g.assign(64, 0);
  };
  auto rescale = [sized](decltype(&hillstrtch) f) {
    return [sized, f](const Community &c) {
      sized(c);
      std::vector<double> x = c.x;
      const int niter = 4;
      ScratchCall call;
      f(c.comm.data(), x.data(), &c.nsp, &c.nsite, &niter, o.a.data(), o.b.data(), o.d.data(),
        o.e.data(), o.f.data(), o.g.data());
    };
  };
  auto one_pass = [sized](decltype(&hill0) f) {
    return [sized, f](const Community &c) {
      sized(c);
      ScratchCall call;
      f(c.comm.data(), c.x.data(), &c.nsp, &c.nsite, o.a.data(), o.b.data(), o.d.data(),
        o.e.data());
    };
  };
  auto marginals = [sized](decltype(&Marginals) f) {
    return [sized, f](const Community &c) {
      sized(c);
      f(c.comm.data(), &c.nsp, &c.nsite, o.a.data(), o.b.data(), o.d.data());
    };
  };
  auto getwa = [sized](decltype(&GetWA) f) {
    return [sized, f](const Community &c) {
      sized(c);
      f(c.comm.data(), c.x.data(), &c.nsp, &c.nsite, o.a.data(), o.b.data());
    };
  };
  auto gethill = [sized](decltype(&GetHill) f) {
    return [sized, f](const Community &c) {
      sized(c);
      // Species scores and tolerances of the right size, any values.
      std::vector<double> &wa = o.c;
      for (int j = 0; j < c.nsp; ++j) wa[j] = c.x[j % c.nsite];
      f(c.comm.data(), wa.data(), wa.data(), nullptr, &c.nsp, &c.nsite, o.a.data(), o.b.data());
    };
  };
  return {
      {"Marginals", 1, marginals(Marginals), marginals(ref_Marginals)},
      {"GetWA", 1, getwa(GetWA), getwa(ref_GetWA)},
      {"GetHill", 1, gethill(GetHill), gethill(ref_GetHill)},
      {"hill0", 3, one_pass(hill0), one_pass(ref_hill0)},
      {"hillstrtch", 17, rescale(hillstrtch), rescale(ref_hillstrtch)},
  };
}

}  // namespace

int main(int argc, char **argv) {
  bool quick = false;
  std::string only;           // a routine's name: time that one alone
  std::vector<Shape> chosen;  // SITESxSPECIES arguments replace the shapes
  for (int a = 1; a < argc; ++a) {
    Shape s;
    if (std::strcmp(argv[a], "--quick") == 0)
      quick = true;
    else if (std::sscanf(argv[a], "%dx%d", &s.nsite, &s.nsp) == 2)
      chosen.push_back(s);
    else
      only = argv[a];
  }
  const double bandwidth = read_bandwidth();
  std::printf("single-core read bandwidth: %.1f GB/s\n\n", bandwidth / 1e9);

  const std::vector<Shape> shapes =
      !chosen.empty() ? chosen
      : quick         ? std::vector<Shape>{{200, 150}, {1000, 500}, {20000, 2000}}
                      : std::vector<Shape>{{10, 10},   {1, 5000},   {100000, 1},   {1000000, 10},
                                           {200, 150}, {1000, 500}, {20000, 2000}, {5000, 20000}};
  std::printf(
      "| table (sites x species) | routine | reference | library | speed-up | of bound |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Shape &s : shapes) {
    const Community c = gradient_fixture(s.nsite, s.nsp);
    const double table_bytes = static_cast<double>(s.nsite) * s.nsp * sizeof(double);
    for (const Routine &r : routines()) {
      if (!only.empty() && only != r.name) continue;
      const double min_seconds = quick ? 0.05 : 0.2;
      const double lib = seconds_per_call([&] { r.library(c); }, min_seconds, quick ? 3 : 5);
      const double ref = seconds_per_call([&] { r.reference(c); }, min_seconds, quick ? 1 : 3);
      const double bound = r.passes * table_bytes / bandwidth;
      std::printf("| %d x %d | %s | %.4g ms | %.4g ms | %.2fx | %.2f |\n", s.nsite, s.nsp, r.name,
                  ref * 1e3, lib * 1e3, ref / lib, bound / lib);
      std::fflush(stdout);
    }
  }
  return 0;
}

// Times every table routine of the library against its plain transcription
// and against the memory bus: first the machine's single-core read
// bandwidth, then per routine and table shape the reference time, the
// library time, their ratio, and the fraction of the bandwidth bound
// (bytes of the table read per pass, times passes, over bandwidth) reached.
// Built by bench/as-installed.sh, it also times a second copy of the
// library compiled as a release build (routines renamed release_*).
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
#include "rescale/with_kernels.h"
#include "sedge.h"
#include "test_scratch.h"

#ifdef SEDGE_BENCH_RELEASE_COLUMN
extern "C" {
decltype(Marginals) release_Marginals;
decltype(GetWA) release_GetWA;
decltype(GetHill) release_GetHill;
decltype(hill0) release_hill0;
decltype(hillstrtch) release_hillstrtch;
}
#endif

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

template <class V, int Streams>
SEDGE_INLINE double sum_streams(const double *data, size_t len) {
  constexpr size_t kLanes = sizeof(V) / sizeof(double);
  V acc[Streams][2] = {};
  for (size_t i = 0; i + 2 * kLanes <= len; i += 2 * kLanes)
#pragma GCC unroll 16
    for (int s = 0; s < Streams; ++s) {
      const double *p = data + s * (len + kSkew) + i;
      V cells[2];
      load(p, &cells[0]);
      load(p + kLanes, &cells[1]);
      acc[s][0] += cells[0];
      acc[s][1] += cells[1];
    }
  double total = 0;
  for (auto &a : acc)
    for (size_t k = 0; k < kLanes; ++k) total += a[0][k] + a[1][k];
  return total;
}

// Read with the widest vectors the library's kernels use on this processor.
using StreamSum = double (*)(const double *, size_t);
template <int Streams>
double sum_baseline(const double *data, size_t len) {
  return sum_streams<v4d, Streams>(data, len);
}
#ifdef SEDGE_DISPATCH_AVX2
template <int Streams>
SEDGE_TARGET_AVX2 double sum_avx2(const double *data, size_t len) {
  return sum_streams<v4d, Streams>(data, len);
}
template <int Streams>
SEDGE_TARGET_AVX512 double sum_avx512(const double *data, size_t len) {
  return sum_streams<v8d, Streams>(data, len);
}
template <int Streams>
StreamSum stream_sum() {
  if (__builtin_cpu_supports("avx512f")) return sum_avx512<Streams>;
  return __builtin_cpu_supports("avx2") ? sum_avx2<Streams> : sum_baseline<Streams>;
}
#else
template <int Streams>
StreamSum stream_sum() {
  return sum_baseline<Streams>;
}
#endif

double read_bandwidth() {
  const size_t n = (size_t{1} << 30) / sizeof(double);
  std::vector<double> data(n, 1.0);
  volatile double sink = 0;
  double best = 0;
  auto measure = [&](int streams, StreamSum sum) {
    const size_t len = n / streams - kSkew * streams;
    const double t = seconds_per_call([&] { sink = sum(data.data(), len); }, 0.2, 3);
    const double rate = streams * len * sizeof(double) / t;
    std::fprintf(stderr, "read bandwidth with %2d streams: %.1f GB/s\n", streams, rate / 1e9);
    best = std::max(best, rate);
  };
  measure(1, stream_sum<1>());
  measure(4, stream_sum<4>());
  measure(8, stream_sum<8>());
  measure(16, stream_sum<16>());
  (void)sink;
  return best;
}

struct Shape {
  int nsite, nsp;
};

// Output vectors for one table, allocated once so that the timed calls do
// nothing but call the routine.
struct Workspace {
  explicit Workspace(const Community &c)
      : x(c.x),
        per_site(c.nsite),
        per_site2(c.nsite),
        per_species(c.nsp),
        per_species2(c.nsp),
        scores(c.nsp),
        short1(64),
        short2(64),
        short3(64),
        short4(64) {
    for (int j = 0; j < c.nsp; ++j) scores[j] = c.x[j % c.nsite];
  }
  std::vector<double> x, per_site, per_site2, per_species, per_species2, scores;
  std::vector<double> short1, short2, short3, short4;
};

using Call = std::function<void(const Community &, Workspace &)>;

struct Routine {
  const char *name;
  int passes;                        // reads of the whole table per call
  Call library, reference, release;  // release: empty unless built in
};

std::vector<Routine> routines() {
  auto marginals = [](decltype(&Marginals) f) {
    return [f](const Community &c, Workspace &w) {
      f(c.comm.data(), &c.nsp, &c.nsite, w.per_site.data(), w.per_species.data(), w.short1.data());
    };
  };
  auto getwa = [](decltype(&GetWA) f) {
    return [f](const Community &c, Workspace &w) {
      f(c.comm.data(), c.x.data(), &c.nsp, &c.nsite, w.per_species.data(), w.per_species2.data());
    };
  };
  auto gethill = [](decltype(&GetHill) f) {
    return [f](const Community &c, Workspace &w) {
      // Any species scores and tolerances of the right size will do.
      f(c.comm.data(), w.scores.data(), w.scores.data(), nullptr, &c.nsp, &c.nsite,
        w.per_site.data(), w.per_site2.data());
    };
  };
  // The rescaling routines' baseline is the library's rescaling over the
  // plain transcriptions of the kernels.
  auto one_pass = [](auto f) {
    return [f](const Community &c, Workspace &w) {
      ScratchCall call;
      f(c.comm.data(), c.x.data(), &c.nsp, &c.nsite, w.per_site.data(), w.per_site2.data(),
        w.short1.data(), w.short2.data());
    };
  };
  auto plain_hill0 = [](const double *comm, const double *x, const int *nsp, const int *nsite,
                        double *meantol, double *sitevar, double *segtol, double *segvar) {
    sedge::hill0_with(plain_kernel_set(), comm, x, nsp, nsite, meantol, sitevar, segtol, segvar);
  };
  auto rescale = [](auto f) {
    return [f](const Community &c, Workspace &w) {
      // The scores are rescaled in place: every call starts from the table's.
      std::copy(c.x.begin(), c.x.end(), w.x.begin());
      const int niter = 4;
      ScratchCall call;
      f(c.comm.data(), w.x.data(), &c.nsp, &c.nsite, &niter, w.per_site.data(), w.per_site2.data(),
        w.short1.data(), w.short2.data(), w.short3.data(), w.short4.data());
    };
  };
  auto plain_hillstrtch = [](const double *comm, double *x, const int *nsp, const int *nsite,
                             const int *niter, double *meantol, double *sitevar, double *ticks,
                             double *segtol, double *segvar, double *segn) {
    sedge::hillstrtch_with(plain_kernel_set(), comm, x, nsp, nsite, niter, meantol, sitevar, ticks,
                           segtol, segvar, segn);
  };
#ifdef SEDGE_BENCH_RELEASE_COLUMN
#define SEDGE_RELEASE(wrap, f) wrap(release_##f)
#else
#define SEDGE_RELEASE(wrap, f) Call()
#endif
  return {
      {"Marginals", 1, marginals(Marginals), marginals(ref_Marginals),
       SEDGE_RELEASE(marginals, Marginals)},
      {"GetWA", 1, getwa(GetWA), getwa(ref_GetWA), SEDGE_RELEASE(getwa, GetWA)},
      {"GetHill", 1, gethill(GetHill), gethill(ref_GetHill), SEDGE_RELEASE(gethill, GetHill)},
      {"hill0", 3, one_pass(hill0), one_pass(plain_hill0), SEDGE_RELEASE(one_pass, hill0)},
      {"hillstrtch", 17, rescale(hillstrtch), rescale(plain_hillstrtch),
       SEDGE_RELEASE(rescale, hillstrtch)},
  };
#undef SEDGE_RELEASE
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
  const std::vector<Shape> shapes =
      !chosen.empty() ? chosen
      : quick         ? std::vector<Shape>{{200, 150}, {1000, 500}, {20000, 2000}}
              : std::vector<Shape>{{10, 10},      {1, 5000},    {100000, 1},   {1000000, 10},
                                   {200, 150},    {1000, 500},  {12000, 1500}, {2500, 10000},
                                   {20000, 2000}, {5000, 20000}};
  // The bandwidth is measured before the routines and after each shape. A
  // shape's routines are held to the better of the readings on either side
  // of them, taken as they ran: on a shared machine the bus's speed drifts
  // from minute to minute. The best reading of the whole run is given as
  // well, and the lowest shows how busy the machine was.
  double bandwidth = read_bandwidth();
  double lowest_bandwidth = bandwidth;
  double last_reading = bandwidth;
  struct Row {
    Shape shape;
    const char *name;
    double ref, lib, release, bytes, bound;
  };
  bool with_release = false;
  std::vector<Row> rows;
  for (const Shape &s : shapes) {
    const Community c = gradient_fixture(s.nsite, s.nsp);
    Workspace w(c);
    const double table_bytes = static_cast<double>(s.nsite) * s.nsp * sizeof(double);
    for (const Routine &r : routines()) {
      if (!only.empty() && only != r.name) continue;
      // Library and reference take turns, so that both see the same load;
      // each keeps its best round.
      const double min_seconds = quick ? 0.05 : 0.2;
      double lib = 1e300, ref = 1e300, release = 1e300;
      for (int round = 0; round < (quick ? 2 : 5); ++round) {
        lib = std::min(lib, seconds_per_call([&] { r.library(c, w); }, min_seconds, 1));
        ref = std::min(ref, seconds_per_call([&] { r.reference(c, w); }, min_seconds, 1));
        if (r.release)
          release = std::min(release, seconds_per_call([&] { r.release(c, w); }, min_seconds, 1));
      }
      with_release = with_release || r.release;
      rows.push_back({s, r.name, ref, lib, release, r.passes * table_bytes, 0});
      std::fprintf(stderr, "timed %s on %d x %d\n", r.name, s.nsite, s.nsp);
    }
    const double reading = read_bandwidth();
    for (Row &row : rows)
      if (row.bound == 0) row.bound = std::max(last_reading, reading);
    last_reading = reading;
    bandwidth = std::max(bandwidth, reading);
    lowest_bandwidth = std::min(lowest_bandwidth, reading);
  }
  std::printf("single-core read bandwidth: %.1f GB/s (lowest reading %.1f GB/s)\n\n",
              bandwidth / 1e9, lowest_bandwidth / 1e9);
  std::printf(
      "| table (sites x species) | routine | reference | library | speed-up | GB/s | bound "
      "as it ran (GB/s) | of it | of the run's best (%.1f GB/s) |%s\n",
      bandwidth / 1e9, with_release ? " -O3 build | speed-up | of bound as it ran |" : "");
  std::printf("|---|---|---|---|---|---|---|---|---|%s\n", with_release ? "---|---|---|" : "");
  for (const Row &row : rows) {
    std::printf("| %d x %d | %s | %.4g ms | %.4g ms | %.2fx | %.1f | %.1f | %.2f | %.2f |",
                row.shape.nsite, row.shape.nsp, row.name, row.ref * 1e3, row.lib * 1e3,
                row.ref / row.lib, row.bytes / row.lib / 1e9, row.bound / 1e9,
                row.bytes / row.bound / row.lib, row.bytes / bandwidth / row.lib);
    if (with_release)
      std::printf(" %.4g ms | %.2fx | %.2f |", row.release * 1e3, row.ref / row.release,
                  row.bytes / row.bound / row.release);
    std::printf("\n");
  }
  return 0;
}

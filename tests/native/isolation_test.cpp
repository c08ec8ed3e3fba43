// The library keeps no state between calls: the routines run concurrently
// from several threads on separate data give what they give one at a time.
// Built with -fsanitize=thread, this also shows that no call touches memory
// another call uses.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bits.h"
#include "community.h"
#include "sedge.h"
#include "test_scratch.h"

namespace {

// Every routine on one table, all outputs in one vector.
std::vector<double> run_all(const Community &c) {
  std::vector<double> out;
  auto keep = [&out](const std::vector<double> &v) { out.insert(out.end(), v.begin(), v.end()); };
  const int n = c.nsite, s = c.nsp;
  std::vector<double> rowsum(n), colsum(s), tot(1), wa(s), tol(s), meantol(n), sitevar(n);
  Marginals(c.comm.data(), &s, &n, rowsum.data(), colsum.data(), tot.data());
  GetWA(c.comm.data(), c.x.data(), &s, &n, wa.data(), tol.data());
  WAexpand(c.x.data(), wa.data(), tol.data(), rowsum.data(), colsum.data(), tot.data(), &s, &n);
  GetHill(c.comm.data(), wa.data(), tol.data(), c.x.data(), &s, &n, meantol.data(), sitevar.data());
  // Stored only after all four calls, so each array is recorded as the last call left it.
  for (const auto &v : {rowsum, colsum, tot, wa, tol, meantol, sitevar}) keep(v);

  std::vector<double> seg1(20), seg2(20), counts(20);
  segmnt(meantol.data(), sitevar.data(), c.x.data(), n, 20, seg1.data(), seg2.data(),
         counts.data());
  smooth(seg2.data(), 20);
  for (const auto &v : {seg1, seg2, counts}) keep(v);

  // hillstrtch gets the positions through a writable pointer, so it works on a copy; c.x stays as
  // it was for hill0 and the curve loop below.
  std::vector<double> x = c.x, ticks(21), segtol(45), segvar(45), segn(45);
  const int niter = 3;
  {
    // The braces end this ScratchCall before the next one is made, so the two never overlap.
    ScratchCall call;
    hillstrtch(c.comm.data(), x.data(), &s, &n, &niter, meantol.data(), sitevar.data(),
               ticks.data(), segtol.data(), segvar.data(), segn.data());
  }
  for (const auto &v : {x, meantol, sitevar, ticks, segtol, segvar, segn}) keep(v);
  {
    ScratchCall call;
    hill0(c.comm.data(), c.x.data(), &s, &n, meantol.data(), sitevar.data(), segtol.data(),
          segvar.data());
  }
  for (const auto &v : {meantol, sitevar, segtol}) keep(v);

  // The first parameter depends on the table: 12 species give -1.2, 15 give -1.5.
  const double par[4] = {-1.0 * s / 10, 0.8, 2.0, 0.6};
  for (int model = 0; model <= 6; ++model) {
    for (double at : c.x) {
      // HOF rejects models 0 and 6 and leaves mu at kGarbage, a fixed number, so their results can
      // still be compared.
      double mu = kGarbage, slope = kGarbage;
      HOF(&model, par, &at, &mu);
      dHOF(&model, par, &at, &mu, &slope);
      keep({mu, slope});
    }
  }
  return out;
}

TEST(Isolation, ConcurrentCallsGiveTheSequentialResults) {
  constexpr int kThreads = 8;
  std::vector<Community> tables;
  std::vector<std::vector<double>> sequential;
  // All sequential runs end before a thread starts. The table vector must not grow after this
  // loop, since the threads refer to its elements.
  for (int t = 0; t < kThreads; ++t) {
    tables.push_back(gradient_fixture(40 + 7 * t, 12 + 3 * t));
    sequential.push_back(run_all(tables.back()));
  }
  // Sized up front: each thread assigns only its own element, so no lock is needed.
  std::vector<std::vector<double>> concurrent(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // t is captured by value because the outer loop goes on changing it. The repeats make
      // overlap between threads likelier; only the last result is kept.
      for (int repeat = 0; repeat < 5; ++repeat) concurrent[t] = run_all(tables[t]);
    });
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(SameBits(sequential[t], concurrent[t])) << t;
}

}  // namespace

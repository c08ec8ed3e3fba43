#include "test_scratch.h"

#include <cmath>
#include <cstdlib>

#include "host/scratch.h"

namespace {

// One call is active per thread, so concurrent tests keep separate ledgers.
struct Ledger {
  std::vector<long long> requests;
  std::vector<void *> blocks;
};
thread_local Ledger ledger;

}  // namespace

double *scratch_doubles(int count) {
  const long long n = count;
  ledger.requests.push_back(n);
  // An empty or negative request gets no block, so any use of it crashes
  // (under the sanitizers, with a report) instead of passing silently.
  if (n <= 0) return nullptr;
  auto *block = static_cast<double *>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
  ledger.blocks.push_back(block);
  // Fresh host memory holds anything: a NaN fill shows up any read before write.
  for (long long i = 0; i < n; ++i) block[i] = std::nan("0x5ed6e");
  return block;
}

ScratchCall::ScratchCall() { ledger.requests.clear(); }

ScratchCall::~ScratchCall() {
  for (void *block : ledger.blocks) std::free(block);
  ledger.blocks.clear();
}

const std::vector<long long> &ScratchCall::requests() const { return ledger.requests; }

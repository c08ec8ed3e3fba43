// A scratch allocator for native tests with the host's contract: blocks
// live until the end of the call (here: the end of a ScratchCall scope), and
// every request is recorded so tests can assert the counts asked for and
// their order.
#ifndef SEDGE_TEST_SCRATCH_H
#define SEDGE_TEST_SCRATCH_H

#include <vector>

// Stands for one call into the library: requests made during its lifetime
// are recorded, and its blocks are freed when it ends.
class ScratchCall {
 public:
  ScratchCall();
  ~ScratchCall();
  ScratchCall(const ScratchCall &) = delete;
  ScratchCall &operator=(const ScratchCall &) = delete;
  // The number of doubles of each request, sign-extended, in order.
  const std::vector<long long> &requests() const;
};

#endif

// A scratch allocator for native tests with the host's contract: blocks
// live until the end of the call (here: the end of a ScratchCall scope), and
// every request is recorded so tests can assert count, size and order.
#ifndef SEDGE_TEST_SCRATCH_H
#define SEDGE_TEST_SCRATCH_H

#include <vector>

struct ScratchRequest {
  long long count;   // elements asked for, sign-extended
  int element_size;  // bytes per element
  bool operator==(const ScratchRequest &o) const {
    return count == o.count && element_size == o.element_size;
  }
};

// Stands for one call into the library: requests made during its lifetime
// are recorded, and its blocks are freed when it ends.
class ScratchCall {
 public:
  ScratchCall();
  ~ScratchCall();
  ScratchCall(const ScratchCall &) = delete;
  ScratchCall &operator=(const ScratchCall &) = delete;
  const std::vector<ScratchRequest> &requests() const;
};

#endif

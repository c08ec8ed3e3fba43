// Call-scoped scratch memory. The host releases it after the current call
// returns; the library never frees it and never tests for failure.
#ifndef SEDGE_SCRATCH_H
#define SEDGE_SCRATCH_H

// Room for `count` doubles. The count is sign-extended to the host's size
// type; the block of an empty request is never used.
double *scratch_doubles(int count);

#endif

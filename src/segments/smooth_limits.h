// How long smoothing may go on.
#ifndef SEDGE_SMOOTH_LIMITS_H
#define SEDGE_SMOOTH_LIMITS_H

// Upper bound on passes. A profile with a positive sum ends by itself, the
// later the smaller its sum against its spread: the slowest shape, a
// half-cosine of length 45 lifted to a sum of 1e-15 of its amplitude, takes
// 28,330 passes; random mixed-sign profiles of length 10 to 45 took at most
// about 9,400, and profiles of counts or variance sums fewer than 50.
// Profiles that never turn positive settle into a fixed point (after up to
// about 57,000 passes in our trials), which is detected, so the cap only
// stops a profile that neither ends nor settles; we have found none. At
// about 60 ns a pass for 45 entries it bounds a call at roughly 6 ms.
constexpr long kSmoothMaxPasses = 100000;

#endif

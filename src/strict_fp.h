// Included first by every source file of the library.
//
// Results are promised bit for bit: each product and sum is rounded to
// double in the order written. A fused multiply-add (every ARM64 machine,
// x86 with -mfma or -march=native) would skip one rounding, so contraction is
// switched off here as well as on the command line: the pragma holds even
// when a user's own compiler flags come after ours.
#ifndef SEDGE_STRICT_FP_H
#define SEDGE_STRICT_FP_H

#if defined(__FAST_MATH__)
#error "sedge must not be compiled with -ffast-math: it reorders sums and changes results"
#endif

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#endif

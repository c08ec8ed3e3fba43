// Dividing a whole vector by one number, four lanes at a time.
#ifndef SEDGE_SCALE_H
#define SEDGE_SCALE_H

#include "strict_fp.h"

// v[i] = v[i] / d for i in 0..n-1: a true division for every entry, never a
// multiplication by 1/d, which would round differently.
void divide_each(double *v, int n, double d);

#endif

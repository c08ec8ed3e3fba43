// Compile-time checks of what the arithmetic relies on. A platform that
// fails them would build a library that silently gives different numbers.
#include "strict_fp.h"

#include <cfloat>
#include <climits>
#include <limits>

static_assert(std::numeric_limits<double>::is_iec559, "doubles must be IEEE 754 binary64");
static_assert(sizeof(int) == 4, "counts are 32-bit integers, as R passes them");
static_assert(FLT_EVAL_METHOD == 0,
              "intermediates must be rounded to double (no x87 extended precision)");

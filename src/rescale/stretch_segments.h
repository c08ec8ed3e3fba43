// How finely the stretch step cuts a gradient of length h.
#ifndef SEDGE_STRETCH_SEGMENTS_H
#define SEDGE_STRETCH_SEGMENTS_H

#include "strict_fp.h"

constexpr int kMinStretchSegments = 10;
constexpr int kMaxStretchSegments = 45;

// Integer part of 5h + 1, kept within 10..45. Tested in double first, so a
// huge or infinite h is never converted to int.
inline int stretch_segment_count(double h) {
  const double n = h * 5.0 + 1.0;
  if (n >= kMaxStretchSegments) return kMaxStretchSegments;
  const int whole = static_cast<int>(n);
  return whole < kMinStretchSegments ? kMinStretchSegments : whole;
}

#endif

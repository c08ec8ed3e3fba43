// Which of nseg equal segments a position falls in, given its position t in
// units of the segment width from the lower end. Shared by the binning and
// the piecewise-linear remap so that both cut the gradient the same way.
#ifndef SEDGE_SEGMENT_INDEX_H
#define SEDGE_SEGMENT_INDEX_H

// NaN and anything below the first segment go to segment 0; the top end
// (t == nseg, +Inf included) goes to the last segment. The range tests come
// before the conversion, so no out-of-range double is ever cast to int.
inline int segment_index(double t, int nseg) {
  if (!(t >= 0.0)) return 0;
  if (t >= static_cast<double>(nseg)) return nseg - 1;
  return static_cast<int>(t);
}

#endif

// exp(), log() and log1p() on vectors of doubles, and the helpers they
// use, for the likelihood's loop over sites. They are accurate to a few
// units in the last place over the arguments the likelihood gives them and
// need no special cases in the loop: the caller keeps its arguments in
// range.
//
// Included once for each target the loop is built for, after
// fit/vector_types.h, inside a namespace of that target's (see
// SEDGE_FIT_BEGIN_TARGET): there is no include guard.

template <class V>
SEDGE_FIT_INLINE V broadcast(double v) {
  return V{} + v;
}

template <class V>
SEDGE_FIT_INLINE mask_of<V> broadcast_bits(std::int64_t v) {
  return mask_of<V>{} + v;
}

template <class V>
SEDGE_FIT_INLINE V load(const double *p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
SEDGE_FIT_INLINE double sum_lanes(const V &v) {
  double sum = 0.0;
  for (int k = 0; k < width_of<V>; ++k) sum += v[k];
  return sum;
}

template <class M>
SEDGE_FIT_INLINE bool any_lane(const M &m) {
  std::int64_t any = 0;
  for (int k = 0; k < static_cast<int>(sizeof(M) / sizeof(any)); ++k) any |= m[k];
  return any != 0;
}

template <class V>
SEDGE_FIT_INLINE mask_of<V> bits_of(const V &v) {
  mask_of<V> m;
  std::memcpy(&m, &v, sizeof m);
  return m;
}

template <class V>
SEDGE_FIT_INLINE V from_bits(const mask_of<V> &m) {
  V v;
  std::memcpy(&v, &m, sizeof v);
  return v;
}

// Lane by lane: a where `when` is true, b where it is false.
template <class V>
SEDGE_FIT_INLINE V select(const mask_of<V> &when, const V &a, const V &b) {
  return from_bits<V>((when & bits_of(a)) | (~when & bits_of(b)));
}

template <class V>
SEDGE_FIT_INLINE V abs_of(const V &v) {
  return from_bits<V>(bits_of(v) & broadcast_bits<V>(INT64_MAX));
}

// max(v, 0), with NaN taken to 0, as fmax() takes it.
template <class V>
SEDGE_FIT_INLINE V positive_part(const V &v) {
  return select(v > 0.0, v, V{});
}

constexpr double ln2_hi = 0x1.62e42fee00000p-1;  // k ln2_hi is exact for |k| < 2^20
constexpr double ln2_lo = 0x1.a39ef35793c76p-33;

// Added to a double of magnitude below 2^51, this rounds it to a whole
// number k held in the low bits of the sum, which taking it away again
// gives as a double.
constexpr double whole = 0x1.8p52;

// exp(x) for x <= 0. Below -700, where exp() is under 1e-304 and nothing in
// the likelihood tells it from 0, it gives exp(-700); NaN stays NaN.
// x = k log 2 + r with |r| <= log(2)/2, exp(r) from its Taylor series to
// the term in r^13 (the next is below 1e-17), and 2^k from its exponent
// bits. (No conversion between whole numbers and doubles: AVX2 has none
// for 64-bit lanes.)
template <class V>
SEDGE_FIT_INLINE V exp_nonpositive(const V &x_in) {
  const V x = select(x_in < -700.0, broadcast<V>(-700.0), x_in);
  const V shifted = x * 0x1.71547652b82fep0 + whole;
  const V k = shifted - whole;
  const V r = (x - k * ln2_hi) - k * ln2_lo;
  // Pairs of terms combined by powers r^2, r^4 and r^8 (Estrin's scheme):
  // a chain of four steps a lane, where term after term is thirteen.
  const V r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
  const V q0 = 1.0 + r, q1 = 0.5 + r * (1.0 / 6.0), q2 = 1.0 / 24.0 + r * (1.0 / 120.0),
          q3 = 1.0 / 720.0 + r * (1.0 / 5040.0), q4 = 1.0 / 40320.0 + r * (1.0 / 362880.0),
          q5 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0),
          q6 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
  const V u0 = q0 + q1 * r2, u1 = q2 + q3 * r2, u2 = q4 + q5 * r2;
  const V p = (u0 + u1 * r4) + (u2 + q6 * r4) * r8;
  // The low bits of `shifted` hold k; k + 1023 in the exponent bits is 2^k.
  return p * from_bits<V>((bits_of(shifted) + 1023) << 52);
}

// log(u) for normal positive u: u = 2^k m with m in [sqrt(1/2), sqrt(2)),
// and log(m) = 2 atanh(s), s = (m - 1)/(m + 1), from its series to the
// term in s^21 (|s| < 0.172: the next is below 1e-18).
template <class V>
SEDGE_FIT_INLINE V log_positive(const V &u) {
  const std::int64_t fraction = (std::int64_t{1} << 52) - 1,
                     exponent_of_1 = std::int64_t{1023} << 52;
  const mask_of<V> b = bits_of(u);
  mask_of<V> k = (b >> 52) - 1023;
  V m = from_bits<V>((b & broadcast_bits<V>(fraction)) | broadcast_bits<V>(exponent_of_1));
  const mask_of<V> high = m > 1.4142135623730951;
  m = select(high, m * 0.5, m);
  k = k - high;  // high is -1 where true
  const V f = m - 1.0, s = f / (f + 2.0), s2 = s * s;
  // By pairs of terms, as in exp_nonpositive().
  const V s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8;
  const V q0 = 2.0 / 3.0 + s2 * (2.0 / 5.0), q1 = 2.0 / 7.0 + s2 * (2.0 / 9.0),
          q2 = 2.0 / 11.0 + s2 * (2.0 / 13.0), q3 = 2.0 / 15.0 + s2 * (2.0 / 17.0),
          q4 = 2.0 / 19.0 + s2 * (2.0 / 21.0);
  const V series = (q0 + q1 * s4) + (q2 + q3 * s4) * s8 + q4 * s16;
  const V kd = from_bits<V>(k + bits_of(broadcast<V>(whole))) - whole;
  return kd * ln2_hi + (s * (series * s2) + (kd * ln2_lo + 2.0 * s));
}

// log1p(z) for finite z >= 0: log(1 + z), corrected for the rounding of
// 1 + z, which keeps the precision of small z.
template <class V>
SEDGE_FIT_INLINE V log1p_nonnegative(const V &z) {
  const V u = z + 1.0;
  const V lost = z - (u - 1.0);
  return log_positive(u) + lost / u;
}

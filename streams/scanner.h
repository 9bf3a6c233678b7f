// Fr: the decimal integer scanner over a byte source.
//
// Syntax: an optional minus sign directly followed by decimal digits. Every
// other byte separates numbers, and so does a minus sign that no digit
// follows. The byte that ends a number is consumed with it. Values outside
// the signed 32-bit range are reported, never wrapped.
//
// Most operations are one line of the same shape, a one-digit op code, one
// separator and an operand of at most ten digits with its sign; those are
// scanned as one unit from 16 bytes of the window, in SSE2 where the target
// has it and in two words elsewhere.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
#define RANKSET_SCANNER_SSE2 1
#endif

namespace rankset {

namespace scanner_detail {

// The bytes at p as a word, XOR '0' in every byte: digits become 0 to 9.
inline uint64_t digit_values(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word ^ 0x3030303030303030u;
}

// The high bit of each byte of digit_values that is 10 or more. A carry
// out of a byte at 0x8A or more can set the bit of the byte above it too,
// so a digit right after such a byte may show as a non-digit; a digit
// never carries, and a non-digit always shows.
inline uint64_t non_digit_bits(uint64_t values) { return (values | (values + 0x7676767676767676u)) & 0x8080808080808080u; }

// Whether every byte of digit_values is below 10.
inline bool all_digits(uint64_t values) { return non_digit_bits(values) == 0; }

// The value of eight digits, the first in the lowest byte: pairs, then
// fours, then all eight are combined with one multiplication each.
inline uint64_t eight_digit_value(uint64_t values) {
  values = (values * 2561) >> 8 & 0x00FF00FF00FF00FFu;
  values = (values * 6553601) >> 16 & 0x0000FFFF0000FFFFu;
  return (values * 42949672960001u) >> 32;
}

// The short operation: byte 0 a digit, byte 1 not, then an operand of 1 to
// 10 digits from byte 2, or from byte 3 after a minus sign at byte 2. Its
// digits stay in place among the 16 bytes from byte 0, as places of one
// 16-digit value; the non-digits count as 0, and the op code's digit and
// the separator are left out by a weight of 0. The portable form also
// clears the bytes from the operand's end on, so that the value is the
// operand times 10^(16 - end) and divides exactly. The SSE2 form leaves
// them, digits of the next line among them, below the operand's last
// place, and takes the quotient by 10^(16 - end) with a multiplication by
// its reciprocal: the clearing mask would have waited for the end.

// Byte i of the 16 loaded from `prefix_mask + 16 - end` is 0xFF for i < end.
inline constexpr unsigned char prefix_mask[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The inverse of odd a modulo 2^64, by Newton's steps: each doubles the
// bits that are right, from the three of a itself.
constexpr uint64_t odd_inverse(uint64_t a) {  // not run: evaluated at compile time
  uint64_t x = a;
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}

// 5^-k modulo 2^64, for dividing exact multiples of 10^k: shift out the
// 2^k, then multiply.
inline constexpr std::array<uint64_t, 17> fifths = [] {
  std::array<uint64_t, 17> t{};
  uint64_t power = 1;
  for (std::size_t k = 0; k < t.size(); ++k, power *= 5) t[k] = odd_inverse(power);
  return t;
}();

// What short_operation finds; the rest holds only when `shaped`.
struct short_scan {
  bool shaped;
  bool negative;
  int end;             // the index of the operand's terminating byte, 3 to 13
  uint32_t op;         // the op code's digit
  uint64_t magnitude;  // the operand's, below 10^10
};

// The layout from the digit mask of the 16 bytes (bit i for byte i) and
// the minus sign at byte 2. A run of digits that reaches byte 13 is longer
// than 10 and refused, so `end` stays within 16 either way.
struct short_layout {
  bool shaped;
  int end;
};

inline short_layout short_operand_layout(uint32_t digits, bool minus) {
  int start = 2 + minus;
  int length = std::countr_zero((~digits >> start) | 1u << 13);
  return {(digits & 3u) == 1u && static_cast<unsigned>(length - 1) < 10u, start + length};
}

// The operand from `places`, the value of the 16 places: operand * 10^(16 - end).
inline uint64_t operand_from_places(uint64_t places, int end) {
  int k = 16 - end;
  return (places >> k) * fifths[static_cast<std::size_t>(k)];
}

#ifdef RANKSET_SCANNER_SSE2
__extension__ typedef unsigned __int128 uint128;

// floor(x / 10^k) for every x below 2^63 is the high word of x times
// reciprocals[k], shifted right by shifts[k]: the reciprocal is 2^(64 + s)
// / 10^k rounded up, with 2^s the largest power of two up to 10^k, and the
// error of its rounding, below 10^k, times x stays below 2^(64 + s).
struct tenths {
  std::array<int, 17> shifts{};
  std::array<uint64_t, 17> reciprocals{};
};

inline constexpr tenths powers_of_ten = [] {
  tenths t;
  uint64_t power = 1;
  for (std::size_t k = 0; k < 17; ++k, power *= 10) {
    t.shifts[k] = 63 - std::countl_zero(power);
    // 10^0 would need 2^64; k = 0 never comes with the short shape.
    t.reciprocals[k] = static_cast<uint64_t>(((uint128{1} << (64 + t.shifts[k])) + power - 1) / power);
  }
  return t;
}();

// The operand from `places`, the value of the 16 places with whatever
// digits follow the operand's end left in them.
inline uint64_t operand_above(uint64_t places, int end) {
  std::size_t k = static_cast<std::size_t>(16 - end);
  return static_cast<uint64_t>(places * uint128{powers_of_ten.reciprocals[k]} >> 64) >> powers_of_ten.shifts[k];
}
#endif

// The portable form, on two words; the plain path it agrees with is the
// scanner's read_bytewise, op code then operand.
inline short_scan short_operation_portable(const unsigned char* p) {
  uint64_t low = digit_values(p), high = digit_values(p + 8);
  uint64_t low_other = non_digit_bits(low), high_other = non_digit_bits(high);
  // One bit per byte from the high bits: multiplying gathers them in the top byte.
  auto gather = [](uint64_t bits) { return static_cast<uint32_t>(((bits >> 7) * 0x0102040810204080u) >> 56); };
  uint32_t digits = ~(gather(low_other) | gather(high_other) << 8) & 0xFFFFu;
  bool minus = p[2] == '-';
  short_layout at = short_operand_layout(digits, minus);
  uint64_t keep_low, keep_high;
  std::memcpy(&keep_low, prefix_mask + 16 - at.end, 8);
  std::memcpy(&keep_high, prefix_mask + 24 - at.end, 8);
  // A byte's high bit times 0xFF/0x80 fills the byte: the non-digits' masks.
  keep_low &= ~((low_other >> 7) * 0xFFu) & ~uint64_t{0xFFFF};
  keep_high &= ~((high_other >> 7) * 0xFFu);
  uint64_t places = eight_digit_value(low & keep_low) * 100000000u + eight_digit_value(high & keep_high);
  return {at.shaped, minus, at.end, static_cast<uint32_t>(p[0] - '0'), operand_from_places(places, at.end)};
}

#ifdef RANKSET_SCANNER_SSE2
// The same in one SSE2 register: the digit mask from one compare, the
// places' pairs, fours and eights from one multiplication each, and the
// quotient by a reciprocal.
inline short_scan short_operation_sse2(const unsigned char* p) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
  uint32_t digits = static_cast<uint32_t>(_mm_movemask_epi8(is_digit));
  bool minus = p[2] == '-';
  short_layout at = short_operand_layout(digits, minus);
  values = _mm_and_si128(values, is_digit);
  // Each 16-bit lane holds two places, the higher in its low byte; the
  // first pair, the op code's digit and the separator, weighs nothing.
  __m128i pairs = _mm_srli_epi16(_mm_mullo_epi16(values, _mm_set1_epi16(2561)), 8);
  __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(0, 1, 100, 1, 100, 1, 100, 1));
  __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  uint64_t both = static_cast<uint64_t>(_mm_cvtsi128_si64(eights));
  uint64_t places = (both & 0xFFFFFFFFu) * 100000000u + (both >> 32);
  return {at.shaped, minus, at.end, static_cast<uint32_t>(p[0] - '0'), operand_above(places, at.end)};
}
#endif

inline short_scan short_operation(const unsigned char* p) {
#ifdef RANKSET_SCANNER_SSE2
  return short_operation_sse2(p);
#else
  return short_operation_portable(p);
#endif
}

}  // namespace scanner_detail

// The scanner: signed 32-bit decimal numbers read from a source such as Cg.
template <class Source>
struct Fr {
  enum read_status { ok, ended, out_of_range };

  Source P;
  read_status status = ok;  // why the last failed read failed

  template <class... Args>
  explicit Fr(Args&&... args) : P(static_cast<Args&&>(args)...) {}

  // Scans the next number into `v`. Returns false, leaving `v` alone and
  // setting `status`, when the input ends first, a read fails before the
  // number is known to be complete, or the value does not fit.
  bool read(int32_t& v) { return read_in_window(v) || read_bytewise(v); }

  // The plain path alone: any number, one byte at a time through the
  // source, refilling as needed. `read` must agree with it on every input;
  // the tests compare the two.
  bool read_bytewise(int32_t& v) {
    int c = P();
    bool negative = false;
    for (;;) {
      if (is_digit(c)) break;
      if (c == '-') {
        c = P();
        if (is_digit(c)) {
          negative = true;
          break;
        }
        continue;  // a lone minus sign is a separator; look at `c` afresh
      }
      if (c < 0) return fail(ended);
      c = P();
    }
    // Magnitudes are gathered in 64 bits; `too_big` stays set once the value
    // passes 2^31, so later unsigned wrap-around cannot hide it.
    uint64_t m = static_cast<uint64_t>(c - '0');
    bool too_big = false;
    for (c = P(); is_digit(c); c = P()) {
      m = m * 10 + static_cast<uint64_t>(c - '0');
      too_big |= m > 2147483648u;
    }
    // A read that failed where the terminating byte was due leaves the number
    // unfinished: more digits may have followed, so it is not taken.
    if (c < 0 && P.failed()) return fail(ended);
    if (too_big || m > 2147483647u + static_cast<uint64_t>(negative)) {
      return fail(out_of_range);
    }
    uint32_t u = static_cast<uint32_t>(m);
    v = static_cast<int32_t>(negative ? 0u - u : u);
    return true;
  }

  // Scans an operation of the short shape (see scanner_detail) if it lies,
  // with its terminating byte, in the bytes already read and its operand
  // fits; otherwise consumes nothing and returns false. Never reads from
  // the source, never sets `status`. It agrees with read(op), read(x), and
  // in the end with read_bytewise twice; the tests compare them.
  // The tests name the form; the loop takes the target's own.
  template <scanner_detail::short_scan (*Form)(const unsigned char*) = scanner_detail::short_operation>
  bool read_short_operation(int32_t& op, int32_t& x) {
    if constexpr (!word_reads) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(P.o);
    scanner_detail::short_scan s = Form(p);
    // A terminating byte at `e` is the NUL kept there: more digits may come.
    // The operand fits when its magnitude less its sign is below 2^31; a
    // "-0" wraps around here and is left to the plain path.
    if (!s.shaped || s.end >= P.e - P.o || (s.magnitude - s.negative) >> 31 != 0) return false;
    op = static_cast<int32_t>(s.op);
    uint32_t u = static_cast<uint32_t>(s.magnitude);
    x = static_cast<int32_t>(s.negative ? 0u - u : u);
    // The advance is taken from a guess the branch predictor makes rather
    // than from the digits: nine digits, the most common length, else the
    // length found. The next scan then starts without waiting for this one.
    int length = s.end - 2 - s.negative;
    if (length == 9) length = guessed_nine();
    P.o += 3 + s.negative + length;
    return true;
  }

  // Scans the next two numbers if both lie, with their terminating bytes,
  // in the bytes already read and certainly fit; otherwise consumes nothing
  // and returns false. Never reads from the source, never sets `status`:
  // the caller reads ahead with it and leaves the rest to read().
  bool read_in_window(int32_t& a, int32_t& b) {
    if (read_short_operation(a, b)) return true;
    char* start = P.o;
    if (!read_in_window(a)) return false;
    if (read_in_window(b)) return true;
    P.o = start;
    return false;
  }

  // Reads chain with the comma operator: `in, op, x`. Check `status` after.
  Fr& operator,(int32_t& v) {
    if (status == ok) read(v);
    return *this;
  }

 private:
  // 9, from nothing the compiler can see, so that it cannot take the value
  // from the test that chose it.
  static int guessed_nine() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    int nine;
    asm("movl $9, %0" : "=r"(nine));
    return nine;
#else
    return 9;
#endif
  }

  static bool is_digit(int c) { return static_cast<unsigned>(c - '0') <= 9u; }

  // Long numbers take their first eight digits from one 8-byte word. The
  // word may reach into the source's spare bytes past the window, but a
  // word is used only when all eight bytes are digits, and the NUL kept at
  // `e` is not one. Taking the word only when it is all digits keeps the
  // advance a constant eight, which the branch predicts, rather than a
  // count computed from the bytes, which would chain each number's scan to
  // the one before. A short operation takes 16 bytes from its first.
  static constexpr bool word_reads = std::endian::native == std::endian::little;
  // Those bytes reach 15 past the window's last byte.
  static_assert(!word_reads || Source::spare >= 15, "word reads must stay inside the source's buffer");

  // The common case, scanned straight from the source's window: a number of
  // at most ten digits that ends, with its terminating byte, before the
  // window does. Anything else (a refill, a possible overflow) is left to
  // read_bytewise, and nothing is consumed here then.
  bool read_in_window(int32_t& v) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(P.o);
    const unsigned char* e = reinterpret_cast<const unsigned char*>(P.e);
    bool negative = false;
    for (;;) {
      // A minus sign counts only with a digit right after it; taking it
      // without a branch spares a guess on every signed operand. At `e` the
      // NUL kept there is neither.
      bool minus = *p == '-';
      if (is_digit(p[minus])) {
        negative = minus;
        p += minus;
        break;
      }
      if (p == e) return false;
      ++p;
    }
    // One digit alone, as op codes are: no loop and no range check.
    if (!is_digit(p[1]) && p + 1 != e) {
      uint32_t d = static_cast<uint32_t>(*p - '0');
      v = static_cast<int32_t>(negative ? 0u - d : d);
      P.o = const_cast<char*>(reinterpret_cast<const char*>(p + 2));
      return true;
    }
    // The NUL kept at `e` ends the digits at the window's end.
    const unsigned char* first = p;
    uint64_t m;
    uint64_t values = word_reads ? scanner_detail::digit_values(p) : 0;
    if (word_reads && scanner_detail::all_digits(values)) {
      m = scanner_detail::eight_digit_value(values);
      p += 8;
    } else {
      m = static_cast<uint64_t>(*p++ - '0');
    }
    while (is_digit(*p)) m = m * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == e || p - first > 10) return false;
    if (m > 2147483647u + static_cast<uint64_t>(negative)) return false;
    uint32_t u = static_cast<uint32_t>(m);
    v = static_cast<int32_t>(negative ? 0u - u : u);
    P.o = const_cast<char*>(reinterpret_cast<const char*>(p + 1));
    return true;
  }

  bool fail(read_status why) {
    status = why;
    return false;
  }
};

}  // namespace rankset

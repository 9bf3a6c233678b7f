// Fw: the decimal integer printer over a byte sink.
//
// Numbers are printed with no leading zeros, no padding and a sign only when
// negative; the caller adds separators. While the sink's block has room for
// the longest number, the number goes straight into it: eight digit places
// at a time are worked out together, in the lanes of one SSE2 register
// where the target has one and of one word elsewhere, with a fixed run of
// multiplications, and stored in one move, so that the cost hardly depends
// on the number's length and no loop over its digits misleads the branch
// predictor. Near the end of a block the digits go through the sink's byte
// put, which writes the block out exactly when the next byte arrives.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
#define RANKSET_PRINTER_SSE2 1
#endif

namespace rankset {

namespace printer_detail {

// "00" to "99", for writing two digits with one copy.
inline constexpr char two_digits[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline int decimal_length(uint32_t m) {
  // floor(log10(m)) + 1 from the bit length, corrected once.
  static constexpr uint32_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  int guess = (std::bit_width(m | 1u) * 1233) >> 12;
  return guess + ((m | 1u) >= powers[guess]);
}

// Writes the digits of m ending just before `end`.
inline void write_digits_backwards(char* end, uint32_t m) {
  while (m >= 100) {
    end -= 2;
    std::memcpy(end, two_digits + (m % 100) * 2, 2);
    m /= 100;
  }
  if (m >= 10) {
    std::memcpy(end - 2, two_digits + m * 2, 2);
  } else {
    end[-1] = static_cast<char>('0' + m);
  }
}

// The eight decimal digits of m < 10^8 as ASCII bytes, the most significant
// in the lowest byte: m is split into halves of four digits, those into
// pairs and those into digits, each lane of the word at once. The quotients
// by 100 and 10 are multiplications by 10486 / 2^20 and 103 / 2^10, exact
// for every lane value that occurs (below 10^4 and 10^2).
inline uint64_t eight_digits_portable(uint32_t m) {
  uint64_t halves = m / 10000u | static_cast<uint64_t>(m % 10000u) << 32;
  uint64_t hundreds = (halves * 10486u >> 20) & 0x0000007F0000007Fu;
  uint64_t pairs = hundreds | (halves - hundreds * 100u) << 16;
  uint64_t tens = (pairs * 103u >> 10) & 0x000F000F000F000Fu;
  uint64_t digits = tens | (pairs - tens * 10u) << 8;
  return digits + 0x3030303030303030u;
}

#ifdef RANKSET_PRINTER_SSE2
// The same eight digits from the 16-bit lanes of one SSE2 register, in
// fewer instructions: each half of four digits x fills four lanes, which
// divide it by 1000, 100, 10 and 1 as two multiplications by 2^-16 from
// 4x (exact for every x below 10^4, checked for all of them by the tests
// through eight_digits_portable), and each place is its quotient less ten
// times the quotient of the place above.
inline uint64_t eight_digits_sse2(uint32_t m) {
  uint32_t high = m / 10000u, low = m % 10000u;
  __m128i v = _mm_cvtsi32_si128(static_cast<int>(high | low << 16));
  v = _mm_slli_epi16(v, 2);
  v = _mm_unpacklo_epi16(v, v);
  v = _mm_unpacklo_epi32(v, v);  // 4high four times, then 4low four times
  const __m128i scale = _mm_setr_epi16(8389, 5243, 3277, -32768, 8389, 5243, 3277, -32768);
  const __m128i shift = _mm_setr_epi16(128, 2048, -32768, -32768, 128, 2048, -32768, -32768);
  __m128i quotients = _mm_mulhi_epu16(_mm_mulhi_epu16(v, scale), shift);
  __m128i above = _mm_slli_epi64(_mm_mullo_epi16(quotients, _mm_set1_epi16(10)), 16);
  __m128i digits = _mm_sub_epi16(quotients, above);
  __m128i ascii = _mm_add_epi8(_mm_packus_epi16(digits, digits), _mm_set1_epi8('0'));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(ascii));
}
#endif

inline uint64_t eight_digits(uint32_t m) {
#ifdef RANKSET_PRINTER_SSE2
  return eight_digits_sse2(m);
#else
  return eight_digits_portable(m);
#endif
}

// Writes the len digits of m at out, then up to 8 - len bytes more that the
// caller will overwrite or leave beyond the end of what it keeps. The word
// is written as it is, never through a copy in memory, whose reload at a
// shifted offset would stall on the stores just made.
inline void write_digits(char* out, uint32_t m, int len) {
  if (len <= 8) {
    uint64_t word = eight_digits(m) >> (8 * (8 - len));
    std::memcpy(out, &word, 8);
    return;
  }
  uint32_t top = m / 100000000u;  // the one or two leading places, 1 to 42
  uint64_t word = eight_digits(m - top * 100000000u);
  std::memcpy(out, two_digits + top * 2 + (10 - len), 2);
  std::memcpy(out + len - 8, &word, 8);
}

// Whether eight_digits' bytes come out in the order they are written.
inline constexpr bool word_digits = std::endian::native == std::endian::little;

}  // namespace printer_detail

// The printer: decimal numbers and bytes written into a sink such as Cp.
template <class Sink>
struct Fw {
  // "-2147483648"; write_digits may write a few bytes past a shorter
  // number, but never past this many.
  static constexpr int longest = 11;
  static_assert(longest == sizeof "-2147483648" - 1, "room for the longest number");

  Sink P;

  template <class... Args>
  explicit Fw(Args&&... args) : P(static_cast<Args&&>(args)...) {}

  void print(int32_t v) {
    if constexpr (printer_detail::word_digits) {
      if (P.e - P.o >= longest) {
        P.o = write_number(P.o, v);
        return;
      }
    }
    // The magnitude is taken in unsigned arithmetic, so -2147483648 prints
    // in full without overflow.
    uint32_t m = static_cast<uint32_t>(v);
    bool negative = v < 0;
    if (negative) m = 0u - m;
    int len = printer_detail::decimal_length(m);
    if constexpr (!printer_detail::word_digits) {
      if (P.e - P.o >= longest) {
        char* o = P.o;
        if (negative) *o++ = '-';
        printer_detail::write_digits_backwards(o + len, m);
        P.o = o + len;
        return;
      }
    }
    char digits[longest - 1];  // the magnitude, without the sign
    printer_detail::write_digits_backwards(digits + len, m);
    if (negative) P('-');
    for (int i = 0; i < len; ++i) P(digits[i]);
  }

  // Prints each of the `count` values on a line of its own, as print and a
  // line feed for each would. When the block has room for all of them at
  // their longest, they go in with one check and the position kept in a
  // register, rather than one check and one update in memory for every
  // number and every line feed; the tests compare the two.
  void print_lines(const int32_t* values, int32_t count) {
    if constexpr (printer_detail::word_digits) {
      if (P.e - P.o >= static_cast<std::ptrdiff_t>(longest + 1) * count) {
        char* o = P.o;
        for (int32_t i = 0; i < count; ++i) {
          o = write_number(o, values[i]);
          *o++ = '\n';
        }
        P.o = o;
        return;
      }
    }
    for (int32_t i = 0; i < count; ++i) {
      print(values[i]);
      P('\n');
    }
  }

  // Prints chain with the comma operator: `out, answer, '\n'`.
  Fw& operator,(int32_t v) {
    print(v);
    return *this;
  }

  Fw& operator,(char c) {
    P(c);
    return *this;
  }

 private:
  // Writes v at o, with room there for `longest` bytes, and returns the end.
  static char* write_number(char* o, int32_t v) {
    uint32_t m = static_cast<uint32_t>(v);
    bool negative = v < 0;
    if (negative) m = 0u - m;
    int len = printer_detail::decimal_length(m);
    *o = '-';
    o += negative;
    printer_detail::write_digits(o, m, len);
    return o + len;
  }
};

}  // namespace rankset

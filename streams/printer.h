// Fw: the decimal integer printer over a byte sink.
//
// Numbers are printed with no leading zeros, no padding and a sign only when
// negative; the caller adds separators. While the sink's block has room for
// the longest number, digits go straight into it two at a time; near the end
// of a block they go through the sink's byte put, which writes the block out
// exactly when the next byte arrives.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace printer_detail {

// "00" to "99", for writing two digits with one copy.
inline constexpr char two_digits[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline int decimal_length(uint32_t m) {
  // floor(log10(m)) + 1 from the bit length, corrected once.
  static constexpr uint32_t powers[] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};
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

}  // namespace printer_detail

template <class Sink>
struct Fw {
  static constexpr int longest = 11;  // "-2147483648"

  Sink P;

  template <class... Args>
  explicit Fw(Args&&... args) : P(static_cast<Args&&>(args)...) {}

  void print(int32_t v) {
    // The magnitude is taken in unsigned arithmetic, so -2147483648 prints
    // in full without overflow.
    uint32_t m = static_cast<uint32_t>(v);
    bool negative = v < 0;
    if (negative) m = 0u - m;
    int len = printer_detail::decimal_length(m);
    if (P.e - P.o >= longest) {
      char* o = P.o;
      if (negative) *o++ = '-';
      printer_detail::write_digits_backwards(o + len, m);
      P.o = o + len;
      return;
    }
    char digits[10];
    printer_detail::write_digits_backwards(digits + len, m);
    if (negative) P('-');
    for (int i = 0; i < len; ++i) P(digits[i]);
  }

  Fw& operator,(int32_t v) {
    print(v);
    return *this;
  }

  Fw& operator,(char c) {
    P(c);
    return *this;
  }
};

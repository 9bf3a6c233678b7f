// Fw: the decimal integer printer over a byte sink.
//
// Numbers are printed with no leading zeros, no padding and a sign only when
// negative; the caller adds separators.
#pragma once

#include <cstdint>

template <class Sink>
struct Fw {
  Sink P;

  template <class... Args>
  explicit Fw(Args&&... args) : P(static_cast<Args&&>(args)...) {}

  void print(int32_t v) {
    // The magnitude is taken in unsigned arithmetic, so -2147483648 prints
    // in full without overflow.
    uint32_t m = static_cast<uint32_t>(v);
    if (v < 0) {
      P('-');
      m = 0u - m;
    }
    char digits[10];
    int k = 0;
    do {
      digits[k++] = static_cast<char>('0' + m % 10);
      m /= 10;
    } while (m != 0);
    while (k > 0) P(digits[--k]);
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

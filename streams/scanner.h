// Fr: the decimal integer scanner over a byte source.
//
// Syntax: an optional minus sign directly followed by decimal digits. Every
// other byte separates numbers, and so does a minus sign that no digit
// follows. The byte that ends a number is consumed with it. Values outside
// the signed 32-bit range are reported, never wrapped.
#pragma once

#include <cstdint>

template <class Source>
struct Fr {
  enum Status { ok, ended, out_of_range };

  Source P;
  Status status = ok;  // why the last failed read failed

  template <class... Args>
  explicit Fr(Args&&... args) : P(static_cast<Args&&>(args)...) {}

  // Scans the next number into `v`. Returns false, leaving `v` alone and
  // setting `status`, when the input ends first, a read fails before the
  // number is known to be complete, or the value does not fit.
  bool read(int32_t& v) { return read_in_window(v) || read_bytewise(v); }

  // Reads chain with the comma operator: `in, op, x`. Check `status` after.
  Fr& operator,(int32_t& v) {
    if (status == ok) read(v);
    return *this;
  }

 private:
  static bool is_digit(int c) { return static_cast<unsigned>(c - '0') <= 9u; }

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
    uint64_t m = static_cast<uint64_t>(*p++ - '0');
    while (is_digit(*p)) m = m * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == e || p - first > 10) return false;
    if (m > 2147483647u + static_cast<uint64_t>(negative)) return false;
    uint32_t u = static_cast<uint32_t>(m);
    v = static_cast<int32_t>(negative ? 0u - u : u);
    P.o = const_cast<char*>(reinterpret_cast<const char*>(p + 1));
    return true;
  }

  // Any number, one byte at a time through the source, refilling as needed.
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

  bool fail(Status why) {
    status = why;
    return false;
  }
};

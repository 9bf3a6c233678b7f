// Fr: the decimal integer scanner over a byte source.
//
// Syntax: an optional minus sign directly followed by decimal digits. Every
// other byte separates numbers, and so does a minus sign that no digit
// follows. The byte that ends a number is consumed with it. Values outside
// the signed 32-bit range are reported, never wrapped.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace rankset {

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

  // Scans the next two numbers if both lie, with their terminating bytes,
  // in the bytes already read and certainly fit; otherwise consumes nothing
  // and returns false. Never reads from the source, never sets `status`:
  // the caller reads ahead with it and leaves the rest to read().
  bool read_in_window(int32_t& a, int32_t& b) {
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
  static bool is_digit(int c) { return static_cast<unsigned>(c - '0') <= 9u; }

  // Long numbers take their first eight digits from one 8-byte word. The
  // word may reach into the source's spare bytes past the window, but a
  // word is used only when all eight bytes are digits, and the NUL kept at
  // `e` is not one. Taking the word only when it is all digits keeps the
  // advance a constant eight, which the branch predicts, rather than a
  // count computed from the bytes, which would chain each number's scan to
  // the one before.
  static constexpr bool word_reads = std::endian::native == std::endian::little;
  // A word read at the window's last byte reaches seven bytes past it.
  static_assert(!word_reads || Source::spare >= 7, "word reads must stay inside the source's buffer");

  // The bytes at p as a word, XOR '0' in every byte: digits become 0 to 9.
  static uint64_t digit_values(const unsigned char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word ^ 0x3030303030303030u;
  }

  // Whether every byte of digit_values is below 10. A byte at 10 or more
  // sets its high bit here; a carry out of it can only spoil the bytes
  // above, which are then not all digits anyway.
  static bool all_digits(uint64_t values) { return ((values | (values + 0x7676767676767676u)) & 0x8080808080808080u) == 0; }

  // The value of eight digits, the first in the lowest byte: pairs, then
  // fours, then all eight are combined with one multiplication each.
  static uint64_t eight_digit_value(uint64_t values) {
    values = (values * 2561) >> 8 & 0x00FF00FF00FF00FFu;
    values = (values * 6553601) >> 16 & 0x0000FFFF0000FFFFu;
    return (values * 42949672960001u) >> 32;
  }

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
    uint64_t values = word_reads ? digit_values(p) : 0;
    if (word_reads && all_digits(values)) {
      m = eight_digit_value(values);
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

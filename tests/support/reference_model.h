// Reference models that the filter is checked against, written without the
// tree, the scanner or the printer: `Reference` is the multiset as a sorted
// vector with the documented answers, and `expected_run` works out what the
// whole filter should produce (output bytes, exit status, message,
// operations applied) straight from the input bytes. Unit tests, the stress generator and the
// fuzz target share them.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "streams/byte_source.h"  // BSZ

namespace rankset {

namespace reference {

inline constexpr int32_t largest = 2147483647;

// The multiset as a sorted vector, with the filter's documented answers.
struct Reference {
  std::vector<int32_t> v;

  void insert(int32_t x) { v.insert(std::upper_bound(v.begin(), v.end(), x), x); }
  void remove(int32_t x) {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    if (it != v.end() && *it == x) v.erase(it);
  }
  int32_t rank(int32_t x) const { return 1 + static_cast<int32_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin()); }
  int32_t kth(int32_t k) const {
    if (v.empty()) return largest;
    if (k <= 0) return v.front();
    if (k > static_cast<int32_t>(v.size())) return largest;
    return v[static_cast<std::size_t>(k) - 1];
  }
  // Largest value below x; the smallest stored value when none is below.
  int32_t predecessor(int32_t x) const {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    if (it != v.begin()) return *(it - 1);
    return v.empty() ? largest : v.front();
  }
  // Smallest value above x; 2147483647 wraps to a search from the bottom.
  int32_t successor(int32_t x) const {
    if (x == largest) return v.empty() ? largest : v.front();
    auto it = std::upper_bound(v.begin(), v.end(), x);
    return it == v.end() ? largest : *it;
  }
  // The answer of query op 3 to 6.
  int32_t answer(int32_t op, int32_t x) const {
    switch (op) {
      case 3: return rank(x);
      case 4: return kth(x);
      case 5: return predecessor(x);
      default: return successor(x);
    }
  }
};

// Reads numbers from text by the documented syntax: an optional minus sign
// directly followed by digits; any other byte, and a minus sign that no
// digit follows, separates; the byte after a number's digits goes with it.
// `wants_more` records that a byte past the end of the text was asked for,
// which is where a failing read would have been noticed.
struct Lexer {
  enum Kind { number, ended, out_of_range };

  std::string_view s;
  std::size_t i = 0;
  bool wants_more = false;

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  Kind next(int32_t& v) {
    for (;;) {
      if (i >= s.size()) {
        wants_more = true;
        return ended;
      }
      if (digit(s[i])) break;
      if (s[i] == '-') {
        if (i + 1 >= s.size()) {
          wants_more = true;
          return ended;
        }
        if (digit(s[i + 1])) break;
      }
      ++i;
    }
    bool negative = s[i] == '-';
    if (negative) ++i;
    // Digits are kept as text without leading zeros, then judged by length
    // and comparison: no arithmetic that could overflow.
    std::string digits;
    for (; i < s.size() && digit(s[i]); ++i) {
      if (!(digits.empty() && s[i] == '0')) digits += s[i];
    }
    if (i < s.size()) {
      ++i;  // the terminating byte
    } else {
      wants_more = true;
    }
    const std::string limit = negative ? "2147483648" : "2147483647";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
      return out_of_range;
    }
    int64_t m = 0;
    for (char c : digits) m = m * 10 + (c - '0');
    v = static_cast<int32_t>(negative ? -m : m);
    return number;
  }
};

// What one run of the filter should produce.
struct ExpectedRun {
  std::string out;
  int status = 0;
  std::string message;  // without the "rankset: " prefix
  int64_t completed = 0;
};

// How the run reads its text, and how its streams behave besides
// delivering it.
struct Conditions {
  bool counted = true;            // the text starts with the count; false: --no-count
  int read_error = 0;             // errno-style code of a read past the text; 0 is a clean end
  std::size_t write_fail_at = 0;  // 1-based block write that fails, and every one after; 0 never
  int write_error = 0;            // its errno-style code
  std::size_t block = BSZ;        // output block size
};

// What running the filter on `text` with at most `capacity` values stored
// at once should produce, following the documented behaviour, including
// every error. Without a count (--no-count) the text holds operations
// alone, up to its end.
inline ExpectedRun expected_run(std::string_view text, int64_t capacity, const Conditions& conditions = {}) {
  const bool counted = conditions.counted;
  ExpectedRun r;
  Lexer lex{text};
  Reference ref;
  std::vector<std::pair<std::size_t, int64_t>> answer_ends;  // output size after each answer, its operation
  auto fail = [&](std::string message) {
    r.status = 1;
    r.message = std::move(message);
  };
  auto range = [](const char* what, int64_t i) {
    return std::string(what) + " of operation " + std::to_string(i) + " is outside the signed 32-bit range";
  };
  // Reads one number; on failure explains it and returns false. Without a
  // count the end of the input before an op code is no failure.
  auto read = [&](int32_t& v, const char* what, int64_t i, int32_t n) {
    Lexer::Kind k = lex.next(v);
    if (k == Lexer::number && !(lex.wants_more && conditions.read_error != 0)) return true;
    if (lex.wants_more && conditions.read_error != 0) {
      fail((i == 0 ? std::string("read error in the operation count: ")
                   : "read error in operation " + std::to_string(i) + ": ") +
           std::strerror(conditions.read_error));
    } else if (k == Lexer::out_of_range) {
      fail(i == 0 ? "operation count is outside the signed 32-bit range" : range(what, i));
    } else if (i == 0) {
      fail("input ended before the operation count");
    } else if (!counted) {
      if (std::string_view(what) == "operand") fail("input ended inside operation " + std::to_string(i));
    } else {
      fail("input ended after " + std::to_string(i - 1) + " of " + std::to_string(n) + (n == 1 ? " operation" : " operations"));
    }
    return false;
  };
  int32_t n = 2147483647;
  if (!counted || read(n, "operation count", 0, 0)) {
    if (n < 0) {
      fail("operation count is negative (" + std::to_string(n) + ")");
    } else {
      for (int64_t i = 1; !counted || i <= n; ++i) {
        int32_t op = 0, x = 0;
        if (!read(op, "op code", i, n) || !read(x, "operand", i, n)) break;
        if (op == 1) {
          if (static_cast<int64_t>(ref.v.size()) == capacity) {
            fail("store full in operation " + std::to_string(i) + ": at most " + std::to_string(capacity) +
                 (capacity == 1 ? " value can be" : " values can be") + " stored at once");
            break;
          }
          ref.insert(x);
        } else if (op == 2) {
          ref.remove(x);
        } else if (op >= 3 && op <= 6) {
          r.out += std::to_string(ref.answer(op, x));
          r.out += '\n';
          answer_ends.emplace_back(r.out.size(), i);
        }
        r.completed = i;
      }
    }
  }
  if (conditions.write_fail_at != 0) {
    // Full blocks leave one at a time as the next byte arrives, and the rest
    // (possibly nothing) leaves in one last write; the failing write and all
    // after it deliver nothing. The run stops at the first answer that
    // cannot be stored, but a write failure is reported either way.
    std::size_t blocks_written = r.out.empty() ? 0 : (r.out.size() - 1) / conditions.block;
    if (conditions.write_fail_at <= blocks_written + 1) {
      std::size_t kept = (conditions.write_fail_at - 1) * conditions.block;
      if (conditions.write_fail_at <= blocks_written) {
        // The failing write was made for the answer that brought the byte
        // after the block; the run stopped right there.
        auto it = std::find_if(answer_ends.begin(), answer_ends.end(),
                               [&](const auto& a) { return a.first > kept + conditions.block; });
        r.completed = it->second - 1;
      }
      r.out.resize(kept);
      r.status = 1;
      r.message = std::string("write error: ") + std::strerror(conditions.write_error);
    }
  }
  return r;
}

}  // namespace reference

}  // namespace rankset

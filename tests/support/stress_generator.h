// The stress generator: a deterministic, seeded producer of large operation
// texts (tens of megabytes, so they cross many input and output blocks)
// together with the exact output, exit status and message they must give,
// worked out with the sorted-vector reference as the text is made. The
// stress test feeds them to the real binary; stress_gen writes them to files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "tests/support/reference_model.h"

namespace rankset {

namespace stress {

// One kind of load. The weights choose the next operation; `values`
// chooses operands.
struct Profile {
  const char* name;
  uint32_t seed;
  std::size_t min_bytes;  // the text is at least this long
  enum Values { full_range, duplicates, extremes } values;
  // Relative weights: insert, remove a stored value, remove an absent
  // value, rank, k-th, predecessor, successor, unknown op code.
  int weights[8];
  bool overfill;  // end by filling the store, then one insert more than it holds
};

struct Generated {
  std::string input;
  std::string expected;  // standard output
  int status = 0;
  std::string message;  // standard error without the "rankset: " prefix, "" if none
  int64_t operations = 0;
};

inline constexpr int32_t int_min = -2147483647 - 1;
inline constexpr int32_t int_max = 2147483647;

class Generator {
 public:
  Generator(const Profile& p, int64_t capacity) : p_(p), limit_(capacity), rng_(p.seed) {}

  Generated run() {
    // Operations are written after a count placeholder that is filled in at
    // the end, padded so the text does not move.
    std::string body;
    Generated g;
    std::discrete_distribution<int> pick(std::begin(p_.weights), std::end(p_.weights));
    int64_t i = 0;
    while (body.size() < p_.min_bytes) {
      ++i;
      int kind = pick(rng_);
      // The store grows over the whole text, so it is large while most of
      // the queries run, without passing its capacity.
      int64_t budget = static_cast<int64_t>(static_cast<double>(limit_ - 1) * static_cast<double>(body.size()) /
                                            static_cast<double>(p_.min_bytes));
      if (kind == 0 && static_cast<int64_t>(ref_.v.size()) >= budget) kind = 3;
      if (kind == 1 && ref_.v.empty()) kind = 2;
      int32_t op = 0, x = 0;
      switch (kind) {
        case 0:
          op = 1;
          x = value();
          ref_.insert(x);
          break;
        case 1:
          op = 2;
          x = ref_.v[uniform(ref_.v.size())];
          ref_.remove(x);
          break;
        case 2:
          op = 2;
          x = absent();
          break;
        case 3:
          op = 3;
          x = value();
          break;
        case 4:
          op = 4;
          x = rank_operand();
          break;
        case 5:
          op = 5;
          x = value();
          break;
        case 6:
          op = 6;
          x = chance(8) ? int_max : value();
          break;
        default:
          op = unknown_op();
          x = value();
          break;
      }
      if (op >= 3 && op <= 6) {
        g.expected += std::to_string(ref_.answer(op, x));
        g.expected += '\n';
      }
      put(body, op);
      put(body, x);
    }
    int64_t n = i;
    if (p_.overfill) {
      // Fill the store, ask one question, then one insert too many: its
      // answer before must survive, the operations after must not run.
      while (static_cast<int64_t>(ref_.v.size()) < limit_) {
        ++n;
        int32_t x = value();
        ref_.insert(x);
        put(body, 1);
        put(body, x);
      }
      ++n;
      put(body, 4);
      put(body, 1);
      g.expected += std::to_string(ref_.kth(1)) + "\n";
      ++n;
      put(body, 1);
      put(body, 5);
      g.status = 1;
      g.message = "store full in operation " + std::to_string(n) + ": at most " + std::to_string(limit_) +
                  (limit_ == 1 ? " value can be" : " values can be") + " stored at once";
      n += 2;  // announced but never reached
      put(body, 3);
      put(body, 0);
      put(body, 4);
      put(body, 1);
    }
    g.operations = n;
    g.input = std::to_string(n) + "\n" + body;
    return g;
  }

 private:
  const Profile& p_;
  int64_t limit_;
  std::mt19937_64 rng_;
  reference::Reference ref_;

  std::size_t uniform(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  bool chance(int one_in) { return rng_() % static_cast<uint64_t>(one_in) == 0; }

  int32_t value() {
    switch (p_.values) {
      case Profile::duplicates:
        if (chance(50)) return chance(2) ? int_min : int_max;
        return static_cast<int32_t>(uniform(8)) - 3;
      case Profile::extremes:
        if (chance(2)) return int_min + static_cast<int32_t>(uniform(4));
        if (chance(2)) return int_max - static_cast<int32_t>(uniform(4));
        return static_cast<int32_t>(rng_());
      default:
        if (chance(20)) return chance(2) ? int_min : int_max;
        if (chance(4)) return static_cast<int32_t>(uniform(2001)) - 1000;
        return static_cast<int32_t>(rng_());
    }
  }

  // A value that is not stored. When none turns up quickly (a store full of
  // the few values there are), the value drawn is removed from the
  // reference too, as the binary will.
  int32_t absent() {
    for (int tries = 0; tries < 8; ++tries) {
      int32_t x = value();
      if (!std::binary_search(ref_.v.begin(), ref_.v.end(), x)) return x;
    }
    int32_t x = value();
    ref_.remove(x);
    return x;
  }

  // k for the k-th query: mostly inside the store, often at its edges or
  // beyond it, sometimes at the ends of the 32-bit range.
  int32_t rank_operand() {
    int32_t size = static_cast<int32_t>(ref_.v.size());
    switch (uniform(8)) {
      case 0: return static_cast<int32_t>(uniform(6)) - 5;     // -5..0
      case 1: return size + static_cast<int32_t>(uniform(6));  // at the end and beyond
      case 2: return chance(2) ? int_min : int_max;
      default: return 1 + static_cast<int32_t>(uniform(static_cast<std::size_t>(size) + 1));
    }
  }

  int32_t unknown_op() {
    static constexpr int32_t codes[] = {0, 7, 8, -1, -6, 100, int_max, int_min};
    return codes[uniform(8)];
  }

  // Writes one number with a separator before it: mostly blanks and line
  // ends, sometimes CR LF, tabs, letters, a lone minus sign or leading zeros.
  void put(std::string& s, int32_t v) {
    static constexpr const char* separators[] = {" ", " ", " ", "\n", "\n", "\r\n", "\t", "x", "- ", " ; ", ",", "  \n "};
    s += separators[uniform(std::size(separators))];
    if (chance(64)) {
      if (v < 0) s += '-';
      s += std::string(1 + uniform(3), '0');
      s += v < 0 ? std::to_string(-static_cast<int64_t>(v)) : std::to_string(v);
    } else if (v == 0 && chance(8)) {
      s += "-0";
    } else {
      s += std::to_string(v);
    }
  }
};

inline Generated generate(const Profile& p, int64_t capacity) { return Generator(p, capacity).run(); }

// The stress profiles: each text is at least 20 MiB.
inline constexpr std::size_t mib = 1024 * 1024;
inline const Profile profiles[] = {
    {"mixed_full_range", 20260101, 20 * mib, Profile::full_range, {4, 3, 6, 10, 10, 10, 10, 2}, false},
    {"heavy_duplicates", 20260102, 20 * mib, Profile::duplicates, {6, 5, 4, 10, 10, 10, 10, 1}, false},
    {"extremes_and_edges", 20260103, 20 * mib, Profile::extremes, {4, 2, 8, 8, 14, 10, 10, 2}, false},
    {"store_full_at_the_end", 20260104, 20 * mib, Profile::full_range, {3, 1, 4, 10, 10, 10, 10, 1}, true},
};

}  // namespace stress

}  // namespace rankset

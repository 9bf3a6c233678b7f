// Writes one benchmark workload for rankset to standard output: the
// operation count, then one "op x" line per operation.
//
//   workload NAME [--seed S] [--ops N] [--inserts N] [--hold N] [--values N]
//
// The same name, sizes and seed give the same bytes on every platform: the
// random numbers come from our own generator and our own range reduction,
// never from the standard library's distributions, whose results differ
// between implementations.
//
// Workloads (defaults in brackets):
//   mixed    [--ops 1000000 --inserts 100002]  op codes uniform over 1 to 6;
//            removes take a stored value, inserts stop at --inserts.
//   sorted   [--ops 1000000 --inserts 100000]  --inserts ascending values,
//            then random queries (ops 3 to 6) up to --ops operations.
//   queries  [--ops 5100000 --inserts 100000]  --inserts random values, then
//            random queries up to --ops operations.
//   small    [--ops 5001000 --inserts 1000]    the same shape as queries.
//   churn    [--ops 1000000 --inserts 100002 --hold 1000]  inserts and
//            removes keeping about --hold values stored until --inserts
//            inserts are used, then random queries up to --ops operations.
//   window   [--ops 1000000 --hold 1000]  --hold random inserts, then steps
//            of: insert a new value, remove the oldest stored one, one query.
//   dynamic  [--ops 1000000 --hold 50000]  --hold random inserts, then one
//            update and one query in turn; the updates insert or remove a
//            stored value, keeping about --hold values stored.
//   duplicates [--ops 1000000 --inserts 100002]  mixed with values 0 to 15.
//   blocks   [--ops 1000000 --hold 1000]  --hold random inserts, then runs
//            of exactly as many queries as values stored, each followed by
//            one update (an insert and a remove in turn).
//   edges    [--ops 10000 --inserts 100002]  a few values at and near the
//            32-bit limits, k beyond both ends, removes of values that are
//            not stored and op codes outside 1 to 6: for agreement checks,
//            not for timing.
//
// Values are uniform over -10^9 to 10^9, or over 0 to N - 1 with --values N
// (duplicates: 16), and the k of op 4 is uniform over 1 to the number of
// stored values (1 when nothing is stored), except in edges. The stores
// that capacity builds need come from the same shapes with larger sizes
// (queries --inserts 1000000, dynamic --hold 500000).
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "streams/console.h"

using namespace rankset;

namespace {

// xoshiro256** seeded through splitmix64.
class Random {
 public:
  explicit Random(uint64_t seed) {
    for (uint64_t& word : s_) {
      seed += 0x9e3779b97f4a7c15u;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
      word = z ^ (z >> 31);
    }
  }

  uint64_t next() {
    uint64_t result = rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  // Uniform over lo..hi inclusive, by rejection, so there is no modulo bias.
  int64_t uniform(int64_t lo, int64_t hi) {
    uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    uint64_t extra = (UINT64_MAX % span + 1) % span;  // 2^64 mod span
    uint64_t r;
    do {
      r = next();
    } while (extra != 0 && r > UINT64_MAX - extra);
    return lo + static_cast<int64_t>(r % span);
  }

  bool coin() { return (next() >> 63) != 0; }

 private:
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t s_[4];
};

constexpr int64_t value_bound = 1000000000;

struct Params {
  const char* name = nullptr;
  uint64_t seed = 1;
  int64_t ops = -1;
  int64_t inserts = -1;
  int64_t hold = -1;
  int64_t values = 0;  // 0: values over -10^9 to 10^9
};

// The operations as they are written, with the multiset they build, so that
// removes can pick a stored value and k can follow the stored count.
class Writer {
 public:
  Writer(Random& random, int64_t ops, int64_t values) : random_(random), left_(ops), values_(values) {
    out, static_cast<int32_t>(ops), '\n';
  }

  bool done() const { return left_ == 0; }
  int64_t stored() const { return static_cast<int64_t>(stored_.size() - oldest_); }
  int64_t inserts() const { return inserts_; }

  void insert(int32_t x) {
    stored_.push_back(x);
    ++inserts_;
    put(1, x);
  }

  // Removes a stored value picked uniformly among the stored copies.
  void remove_stored() {
    assert(oldest_ == 0 && "a workload removes either the oldest or any stored value");
    std::size_t i = static_cast<std::size_t>(random_.uniform(0, stored() - 1));
    int32_t x = stored_[i];
    stored_[i] = stored_.back();
    stored_.pop_back();
    put(2, x);
  }

  // A query with op code 3 to 6 as the benchmark workloads ask it.
  void query(int32_t op) {
    if (op == 4) {
      put(4, static_cast<int32_t>(random_.uniform(1, std::max<int64_t>(stored(), 1))));
    } else {
      put(op, random_value());
    }
  }

  void random_query() { query(static_cast<int32_t>(random_.uniform(3, 6))); }

  int32_t random_value() {
    if (values_ > 0) return static_cast<int32_t>(random_.uniform(0, values_ - 1));
    return static_cast<int32_t>(random_.uniform(-value_bound, value_bound));
  }

  // Removes the stored value that was inserted first of those still stored,
  // as a sliding window does.
  void remove_oldest() {
    int32_t x = stored_[oldest_++];
    put(2, x);
    // Drop the removed front now and then, so that the list stays short.
    if (oldest_ * 2 > stored_.size()) {
      stored_.erase(stored_.begin(), stored_.begin() + static_cast<std::ptrdiff_t>(oldest_));
      oldest_ = 0;
    }
  }

  // An operation written as it is, for the edges workload.
  void raw(int32_t op, int32_t x) {
    if (op == 1) {
      stored_.push_back(x);
      ++inserts_;
    } else if (op == 2) {
      auto it = std::find(stored_.begin(), stored_.end(), x);
      if (it != stored_.end()) {
        *it = stored_.back();
        stored_.pop_back();
      }
    }
    put(op, x);
  }

 private:
  void put(int32_t op, int32_t x) {
    out, op, ' ', x, '\n';
    --left_;
  }

  Random& random_;
  int64_t left_;
  int64_t inserts_ = 0;
  int64_t values_;
  std::vector<int32_t> stored_;
  std::size_t oldest_ = 0;  // stored_[0..oldest_) are removed (window only)
};

void mixed(Writer& w, Random& random, const Params& p) {
  while (!w.done()) {
    // Draw until the op code can be applied: no insert past the cap, no
    // remove from an empty store. That keeps the draw uniform over the op
    // codes that remain possible.
    int32_t op;
    do {
      op = static_cast<int32_t>(random.uniform(1, 6));
    } while ((op == 1 && w.inserts() >= p.inserts) || (op == 2 && w.stored() == 0));
    if (op == 1) {
      w.insert(w.random_value());
    } else if (op == 2) {
      w.remove_stored();
    } else {
      w.query(op);
    }
  }
}

void inserts_then_queries(Writer& w, const Params& p, bool ascending) {
  std::vector<int32_t> values;
  for (int64_t i = 0; i < p.inserts; ++i) values.push_back(w.random_value());
  if (ascending) std::sort(values.begin(), values.end());
  for (int32_t x : values) w.insert(x);
  while (!w.done()) w.random_query();
}

// An insert or a remove of a stored value, holding the stored count inside
// a band of +-10% around hold, at random within it.
void update_near(Writer& w, Random& random, int64_t hold) {
  int64_t slack = std::max<int64_t>(hold / 10, 1);
  int64_t n = w.stored();
  bool insert = n <= hold - slack || (n < hold + slack && random.coin());
  if (insert) {
    w.insert(w.random_value());
  } else {
    w.remove_stored();
  }
}

void churn(Writer& w, Random& random, const Params& p) {
  // The stored count walks at random inside a band of +-10% around hold and
  // is pushed back in from outside it.
  while (!w.done() && w.inserts() < p.inserts) update_near(w, random, p.hold);
  while (!w.done()) w.random_query();
}

void fill(Writer& w, int64_t count) {
  for (int64_t i = 0; i < count && !w.done(); ++i) w.insert(w.random_value());
}

void window(Writer& w, const Params& p) {
  fill(w, p.hold);
  while (!w.done()) {
    w.insert(w.random_value());
    if (w.done()) break;
    w.remove_oldest();
    if (w.done()) break;
    w.random_query();
  }
}

void dynamic(Writer& w, Random& random, const Params& p) {
  fill(w, p.hold);
  while (!w.done()) {
    update_near(w, random, p.hold);
    if (!w.done()) w.random_query();
  }
}

void blocks(Writer& w, const Params& p) {
  fill(w, p.hold);
  for (bool insert = true; !w.done(); insert = !insert) {
    for (int64_t i = w.stored(); i > 0 && !w.done(); --i) w.random_query();
    if (w.done()) break;
    if (insert || w.stored() == 0) {
      w.insert(w.random_value());
    } else {
      w.remove_stored();
    }
  }
}

void edges(Writer& w, Random& random, const Params& p) {
  static constexpr int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1000000000,   -2,       -1, 0, 1,
                                       2,         1000000000,    INT32_MAX - 1, INT32_MAX};
  constexpr int64_t value_count = sizeof values / sizeof values[0];
  auto pick = [&]() -> int32_t {
    // Mostly the listed values, so that duplicates and the limits are
    // common; now and then any 32-bit value.
    if (random.uniform(0, 7) == 0) return static_cast<int32_t>(random.uniform(INT32_MIN, INT32_MAX));
    return values[random.uniform(0, value_count - 1)];
  };
  while (!w.done()) {
    // -1, 0, 7 and 8 are not op codes: they consume their operand only.
    int32_t op = static_cast<int32_t>(random.uniform(-1, 8));
    if (op == 1 && w.inserts() >= p.inserts) continue;
    if (op == 4) {
      w.raw(op, static_cast<int32_t>(random.uniform(-2, w.stored() + 2)));
    } else {
      w.raw(op, pick());
    }
  }
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "workload: %s\n"
               "usage: workload mixed|sorted|queries|small|churn|window|dynamic|duplicates|blocks|edges"
               " [--seed S] [--ops N] [--inserts N] [--hold N] [--values N]\n",
               why);
  std::exit(2);
}

int64_t number(const char* text, int64_t lo, int64_t hi) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < lo || v > hi) usage("bad number");
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  Params p;
  if (argc < 2) usage("no workload named");
  p.name = argv[1];
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) usage("option without a value");
    const char* opt = argv[i];
    const char* val = argv[i + 1];
    if (std::strcmp(opt, "--seed") == 0) {
      p.seed = static_cast<uint64_t>(number(val, 0, INT64_MAX));
    } else if (std::strcmp(opt, "--ops") == 0) {
      p.ops = number(val, 0, INT32_MAX);
    } else if (std::strcmp(opt, "--inserts") == 0) {
      p.inserts = number(val, 0, INT32_MAX);
    } else if (std::strcmp(opt, "--hold") == 0) {
      p.hold = number(val, 1, INT32_MAX);
    } else if (std::strcmp(opt, "--values") == 0) {
      p.values = number(val, 1, int64_t{1} << 31);
    } else {
      usage("unknown option");
    }
  }

  struct Shape {
    const char* name;
    int64_t ops, inserts, hold, values;
  };
  static constexpr Shape shapes[] = {
      {"mixed", 1000000, 100002, 0, 0},  {"sorted", 1000000, 100000, 0, 0},      {"queries", 5100000, 100000, 0, 0},
      {"small", 5001000, 1000, 0, 0},    {"churn", 1000000, 100002, 1000, 0},    {"window", 1000000, 0, 1000, 0},
      {"dynamic", 1000000, 0, 50000, 0}, {"duplicates", 1000000, 100002, 0, 16}, {"blocks", 1000000, 0, 1000, 0},
      {"edges", 10000, 100002, 0, 0},
  };
  const Shape* shape = nullptr;
  for (const Shape& s : shapes) {
    if (std::strcmp(s.name, p.name) == 0) shape = &s;
  }
  if (shape == nullptr) usage("unknown workload");
  if (p.ops < 0) p.ops = shape->ops;
  if (p.inserts < 0) p.inserts = shape->inserts;
  if (p.hold < 0) p.hold = shape->hold;
  if (p.values == 0) p.values = shape->values;
  std::string_view name = p.name;
  bool phased = name == "sorted" || name == "queries" || name == "small";
  if (phased && p.inserts > p.ops) usage("--inserts is larger than --ops");

  prepare_console();
  Random random(p.seed);
  Writer w(random, p.ops, p.values);
  if (name == "mixed" || name == "duplicates") {
    mixed(w, random, p);
  } else if (phased) {
    inserts_then_queries(w, p, name == "sorted");
  } else if (name == "churn") {
    churn(w, random, p);
  } else if (name == "window") {
    window(w, p);
  } else if (name == "dynamic") {
    dynamic(w, random, p);
  } else if (name == "blocks") {
    blocks(w, p);
  } else {
    edges(w, random, p);
  }
  if (!out.P.flush()) {
    std::fprintf(stderr, "workload: write error: %s\n", describe_error(out.P.error));
    return 1;
  }
  return 0;
}

// The library benchmark: rankset::multiset's single calls and batches, call
// by call, against the peers' stores (btree_store.h, pbds_store.h,
// multiset_store.h) over the same values and the same queries.
//
//   library_bench [--store NAME[,NAME...]] [--size N] [--queries Q]
//                 [--updates U] [--seed S] [--range R] [--batch-first]
//                 [--ops OP[,OP...]]
//   library_bench --check
//
// Each store named (rankset, pbds, btree, multiset; all of them by default)
// is built from N values uniform over -R..R (default 10^6 values, R 10^9),
// then timed in this order:
//   build      the N inserts into the empty store;
//   insert     U inserts (default 200,000) of new random values into the
//              store of N, in passes of N/10, each pass followed by
//   erase_one  the removal of the same values, one call each, which takes
//              the store back to its N values;
//   rank, kth, predecessor, successor, count
//              Q queries each (default 10^6): keys uniform over -R..R, for
//              count half of them stored values, and indexes uniform over
//              0..N-1 for kth.
// Each query loop is the plain loop a user writes: one call per key, the
// calls independent of each other, every answer added into a checksum.
// For rankset each query op is also timed as one batch call over the same
// keys, on the same tree (store label rankset_batch), single calls first
// or, with --batch-first, the batch first.
//
// --ops times only the ops named (a query op's batch as OP_batch, e.g.
// rank_batch; insert or erase_one runs the passes of both), after the
// build, for a profile of one op.
//
// std::multiset's rank and kth walk the elements one by one (O(n)), so its
// rank and kth are not timed.
//
// It prints one line per store and op: size, store, op, calls, ns per
// call, checksum. The checksum weighs every answer by its position, in the
// library's conventions (0-based ranks and indexes, none for a missing
// neighbour); the update ops' checksums count some of the values updated
// after each pass. Every store's checksum for an op must equal the first
// store's: a store that answers differently fails the run, as the timings
// would measure nothing. The values stay far from 2147483647, which the
// peers' answers use for none.
//
// --check times nothing: it runs every store over a table of small cases
// (duplicates, edge keys, each of the batches' paths by store size) and
// fails unless every store agrees.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bench/btree_store.h"
#include "bench/multiset_store.h"
#if RANKSET_HAVE_PBDS
#include "bench/pbds_store.h"
#endif
#include "rankset/multiset.h"

namespace {

using std::size_t;
using std::uint64_t;

constexpr int32_t int_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int_max = std::numeric_limits<int32_t>::max();

// --- The values and the queries, the same for every store

// splitmix64: the same sequence from a seed with any standard library.
struct random_bits {
  uint64_t state;
  uint64_t next() {
    uint64_t z = state += 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Uniform over lo..hi, a range of at most 2^32 values.
  int64_t between(int64_t lo, int64_t hi) {
    auto span = static_cast<uint64_t>(hi - lo) + 1;
    return lo + static_cast<int64_t>(((next() >> 32) * span) >> 32);
  }
};

struct workload {
  size_t size = 0;
  size_t pass = 0;  // inserts before each pass's removals
  std::vector<int32_t> stored, updates;
  std::vector<int32_t> rank_keys, predecessor_keys, successor_keys, count_keys;
  std::vector<size_t> kth_indexes;
};

// Every array from a stream of its own, so that changing one count leaves
// the others' values as they were.
workload make_workload(size_t size, size_t queries, size_t updates, uint64_t seed, int32_t range) {
  workload w;
  w.size = size;
  w.pass = size / 10 > 0 ? size / 10 : 1;
  uint64_t stream = seed * 0x100;
  auto values = [&](size_t n) {
    random_bits r{++stream};
    std::vector<int32_t> v(n);
    for (auto& x : v) x = static_cast<int32_t>(r.between(-range, range));
    return v;
  };
  w.stored = values(size);
  w.updates = values(updates);
  // The keys at the edges come first: every store must agree on them too,
  // and 8 of 10^6 calls do not move a timing.
  auto keys = [&] {
    std::vector<int32_t> k = values(queries);
    const int32_t edges[] = {int_min, int_max, int_min + 1, int_max - 1, -range - 1, range + 1, 0, w.stored[0]};
    for (size_t i = 0; i < std::size(edges) && i < k.size(); ++i) k[i] = edges[i];
    return k;
  };
  w.rank_keys = keys();
  w.predecessor_keys = keys();
  w.successor_keys = keys();
  w.count_keys = keys();
  random_bits r{++stream};
  for (size_t i = 8; i < queries; i += 2) {
    w.count_keys[i] = w.stored[static_cast<size_t>(r.between(0, static_cast<int64_t>(size) - 1))];
  }
  w.kth_indexes.resize(queries);
  for (auto& k : w.kth_indexes) k = static_cast<size_t>(r.between(0, static_cast<int64_t>(size) - 1));
  if (queries > 0) w.kth_indexes[0] = 0;
  if (queries > 1) w.kth_indexes[1] = size - 1;
  return w;
}

// --- Answers in the library's terms, for the checksums

constexpr uint64_t none_code = 0x8000000000000000u;

inline uint64_t code(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }
inline uint64_t code(std::optional<int32_t> v) { return v ? code(*v) : none_code; }

// An answer weighed by its position, so that answers that trade places
// change the sum; the multiply is off the chain of additions.
inline uint64_t weigh(uint64_t answer, size_t i) { return (answer + i) * (2 * i + 1); }

// rankset::multiset as it is called. Its capacity holds the stored values
// and a pass of inserts.
class rankset_store {
 public:
  static constexpr const char* name = "rankset";
  static constexpr bool ranks = true;

  explicit rankset_store(size_t capacity) : s_(capacity) {}
  void insert(int32_t x) { s_.insert(x); }
  void erase_one(int32_t x) { s_.erase_one(x); }
  uint64_t rank(int32_t x) const { return s_.rank(x); }
  uint64_t kth(size_t k) const { return code(s_.kth(k)); }
  uint64_t predecessor(int32_t x) const { return code(s_.predecessor(x)); }
  uint64_t successor(int32_t x) const { return code(s_.successor(x)); }
  uint64_t count(int32_t x) const { return s_.count(x); }
  const rankset::multiset& library() const { return s_; }

 private:
  rankset::multiset s_;
};

// A peer's store in the library's terms: its answers follow the filter's
// conventions (peer_store.h), 1-based ranks and indexes, the smallest
// value for a missing predecessor and `no_answer` for a missing successor.
template <class Store, bool Ranks>
class peer_store {
 public:
  static constexpr bool ranks = Ranks;
  explicit peer_store(size_t) {}
  void insert(int32_t x) { s_.insert(x); }
  void erase_one(int32_t x) { s_.remove(x); }
  uint64_t rank(int32_t x) const { return static_cast<uint64_t>(s_.rank(x) - 1); }
  uint64_t kth(size_t k) const { return code(s_.kth(static_cast<int32_t>(k) + 1)); }
  uint64_t predecessor(int32_t x) const {
    int32_t p = s_.predecessor(x);
    return p < x ? code(p) : none_code;
  }
  uint64_t successor(int32_t x) const {
    if (x == int_max) return none_code;
    int32_t s = s_.successor(x);
    return s == rankset::no_answer ? none_code : code(s);
  }
  uint64_t count(int32_t x) const { return static_cast<uint64_t>(s_.count(x)); }

 private:
  Store s_;
};

#if RANKSET_HAVE_PBDS
struct pbds_store : peer_store<rankset::pbds_peer::PbdsStore, true> {
  using peer_store::peer_store;
  static constexpr const char* name = "pbds";
};
#endif
struct btree_store : peer_store<rankset::btree_peer::BtreeStore, true> {
  using peer_store::peer_store;
  static constexpr const char* name = "btree";
};
struct multiset_store : peer_store<rankset::multiset_peer::MultisetStore, false> {
  using peer_store::peer_store;
  static constexpr const char* name = "multiset";
};

// --- Timing

struct result {
  std::string store, op;
  size_t calls = 0;
  double ns_per_call = 0;
  uint64_t checksum = 0;
};

using clock_type = std::chrono::steady_clock;

double ns_since(clock_type::time_point start) {
  return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
}

// Times calls of ask, one per key, adding every answer into the checksum.
template <class Store, class Key, class Ask>
result single_calls(const Store& s, const char* op, const std::vector<Key>& keys, Ask ask) {
  uint64_t h = 0;
  auto start = clock_type::now();
  for (size_t i = 0; i < keys.size(); ++i) h += weigh(ask(s, keys[i]), i);
  double ns = ns_since(start);
  return {Store::name, op, keys.size(), keys.empty() ? 0 : ns / static_cast<double>(keys.size()), h};
}

// Times one batch call over every key; the checksum is summed after it.
template <class Key, class Out, class Batch, class Code>
result batch_call(const char* op, const std::vector<Key>& keys, Batch batch, Code to_code) {
  std::vector<Out> out(keys.size());  // touched here, before the clock starts
  auto start = clock_type::now();
  batch(std::span<const Key>(keys), std::span<Out>(out));
  double ns = ns_since(start);
  uint64_t h = 0;
  for (size_t i = 0; i < out.size(); ++i) h += weigh(to_code(out[i]), i);
  return {"rankset_batch", op, keys.size(), keys.empty() ? 0 : ns / static_cast<double>(keys.size()), h};
}

enum class query_op { rank, kth, predecessor, successor, count };
constexpr query_op query_ops[] = {query_op::rank, query_op::kth, query_op::predecessor, query_op::successor, query_op::count};

template <class Store>
result single_query(const Store& s, query_op op, const workload& w) {
  switch (op) {
    case query_op::rank: return single_calls(s, "rank", w.rank_keys, [](const Store& t, int32_t x) { return t.rank(x); });
    case query_op::kth: return single_calls(s, "kth", w.kth_indexes, [](const Store& t, size_t k) { return t.kth(k); });
    case query_op::predecessor:
      return single_calls(s, "predecessor", w.predecessor_keys, [](const Store& t, int32_t x) { return t.predecessor(x); });
    case query_op::successor:
      return single_calls(s, "successor", w.successor_keys, [](const Store& t, int32_t x) { return t.successor(x); });
    case query_op::count: break;
  }
  return single_calls(s, "count", w.count_keys, [](const Store& t, int32_t x) { return t.count(x); });
}

// The same queries as one batch call of the library.
result batch_query(const rankset::multiset& s, query_op op, const workload& w) {
  auto as_size = [](size_t v) { return static_cast<uint64_t>(v); };
  auto as_value = [](int32_t v) { return code(v); };
  auto as_optional = [](std::optional<int32_t> v) { return code(v); };
  switch (op) {
    case query_op::rank:
      return batch_call<int32_t, size_t>(
          "rank", w.rank_keys, [&](auto xs, auto out) { s.rank(xs, out); }, as_size);
    case query_op::kth:
      return batch_call<size_t, int32_t>(
          "kth", w.kth_indexes, [&](auto ks, auto out) { s.kth(ks, out); }, as_value);
    case query_op::predecessor:
      return batch_call<int32_t, std::optional<int32_t>>(
          "predecessor", w.predecessor_keys, [&](auto xs, auto out) { s.predecessor(xs, out); }, as_optional);
    case query_op::successor:
      return batch_call<int32_t, std::optional<int32_t>>(
          "successor", w.successor_keys, [&](auto xs, auto out) { s.successor(xs, out); }, as_optional);
    case query_op::count: break;
  }
  return batch_call<int32_t, size_t>(
      "count", w.count_keys, [&](auto xs, auto out) { s.count(xs, out); }, as_size);
}

// The copies of the first values of a pass that the store holds: what the
// update ops' checksums add after each pass.
template <class Store>
uint64_t probe(const Store& s, std::span<const int32_t> values) {
  uint64_t h = 0;
  for (size_t i = 0; i < values.size() && i < 64; ++i) h += weigh(s.count(values[i]), i);
  return h;
}

// What a run times: every op, or with --ops only those named (a query
// op's batch as OP_batch), as a profile of one op wants; the build always.
struct plan {
  bool batch_first = false;
  std::vector<std::string> ops;  // empty for every op
  bool wants(std::string_view op) const { return ops.empty() || std::find(ops.begin(), ops.end(), op) != ops.end(); }
};

const char* name_of(query_op op) {
  switch (op) {
    case query_op::rank: return "rank";
    case query_op::kth: return "kth";
    case query_op::predecessor: return "predecessor";
    case query_op::successor: return "successor";
    case query_op::count: break;
  }
  return "count";
}

template <class Store>
void run_store(const workload& w, const plan& p, std::vector<result>& results) {
  auto store = std::make_unique<Store>(w.size + w.pass);
  Store& s = *store;

  auto start = clock_type::now();
  for (int32_t x : w.stored) s.insert(x);
  double build_ns = ns_since(start);
  results.push_back({Store::name, "build", w.size, build_ns / static_cast<double>(w.size), probe(s, w.stored)});

  double insert_ns = 0, erase_ns = 0;
  uint64_t insert_sum = 0, erase_sum = 0;
  const bool updates = p.wants("insert") || p.wants("erase_one");
  for (size_t from = 0; updates && from < w.updates.size(); from += w.pass) {
    std::span<const int32_t> pass(w.updates.data() + from, std::min(w.pass, w.updates.size() - from));
    start = clock_type::now();
    for (int32_t x : pass) s.insert(x);
    insert_ns += ns_since(start);
    insert_sum += probe(s, pass);
    start = clock_type::now();
    for (int32_t x : pass) s.erase_one(x);
    erase_ns += ns_since(start);
    erase_sum += probe(s, pass);
  }
  if (updates && !w.updates.empty()) {
    auto n = static_cast<double>(w.updates.size());
    results.push_back({Store::name, "insert", w.updates.size(), insert_ns / n, insert_sum});
    results.push_back({Store::name, "erase_one", w.updates.size(), erase_ns / n, erase_sum});
  }

  for (query_op op : query_ops) {
    if (!Store::ranks && (op == query_op::rank || op == query_op::kth)) continue;
    const bool single = p.wants(name_of(op));
    [[maybe_unused]] const bool batch = p.wants(std::string(name_of(op)) + "_batch");
    if constexpr (std::is_same_v<Store, rankset_store>) {
      if (batch && p.batch_first) results.push_back(batch_query(s.library(), op, w));
    }
    if (single) results.push_back(single_query(s, op, w));
    if constexpr (std::is_same_v<Store, rankset_store>) {
      if (batch && !p.batch_first) results.push_back(batch_query(s.library(), op, w));
    }
  }
}

// The stores this build has, in the order they run.
std::vector<std::string> known_stores() {
  std::vector<std::string> names{"rankset"};
#if RANKSET_HAVE_PBDS
  names.emplace_back("pbds");
#endif
  names.emplace_back("btree");
  names.emplace_back("multiset");
  return names;
}

bool run_named(const std::string& name, const workload& w, const plan& p, std::vector<result>& results) {
  if (name == "rankset") {
    run_store<rankset_store>(w, p, results);
#if RANKSET_HAVE_PBDS
  } else if (name == "pbds") {
    run_store<pbds_store>(w, p, results);
#endif
  } else if (name == "btree") {
    run_store<btree_store>(w, p, results);
  } else if (name == "multiset") {
    run_store<multiset_store>(w, p, results);
  } else {
    return false;
  }
  return true;
}

// Whether every result's checksum equals the first one's for the same op;
// each difference is reported on standard error.
bool agree(const std::vector<result>& results, const std::string& label) {
  bool ok = true;
  for (size_t i = 0; i < results.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (results[j].op != results[i].op) continue;
      if (results[j].checksum != results[i].checksum) {
        std::fprintf(stderr, "library_bench: %s%s: %s's checksum %016" PRIx64 " differs from %s's %016" PRIx64 "\n",
                     label.c_str(), results[i].op.c_str(), results[i].store.c_str(), results[i].checksum,
                     results[j].store.c_str(), results[j].checksum);
        ok = false;
      }
      break;
    }
  }
  return ok;
}

// --- The agreement check

// Sizes on each side of the batches' thresholds (lockstep lanes from 512
// leaves, prefetching from 8192, large pages from 131072 by default),
// values over a wide range and over a few with many copies, and as many
// update passes as the size allows.
int check() {
  struct check_case {
    size_t size, queries, updates;
    int32_t range;
  };
  const check_case cases[] = {
      {1, 200, 3, 1000000000},      {2, 200, 4, 5},
      {17, 1000, 40, 1000000000},   {300, 3000, 600, 8},
      {511, 3000, 200, 1000000000}, {513, 3000, 200, 1000000000},
      {4000, 5000, 2000, 100},      {9000, 5000, 3000, 1000000000},
      {40000, 20000, 8000, 20},     {140000, 20000, 20000, 1000000000},
  };
  int passed = 0, failed = 0;
  for (const check_case& c : cases) {
    for (uint64_t seed = 1; seed <= 2; ++seed) {
      workload w = make_workload(c.size, c.queries, c.updates, seed, c.range);
      std::vector<result> results;
      plan p;
      p.batch_first = seed % 2 == 0;
      for (const std::string& name : known_stores()) run_named(name, w, p, results);
      std::string label =
          "size " + std::to_string(c.size) + ", range " + std::to_string(c.range) + ", seed " + std::to_string(seed) + ": ";
      if (agree(results, label)) {
        ++passed;
      } else {
        ++failed;
      }
    }
  }
  std::printf("agreement: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

// The names of a comma-separated list.
std::vector<std::string> split(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    size_t comma = list.find(',');
    names.emplace_back(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return names;
}

[[noreturn]] void usage_error(const char* message, const char* what) {
  std::fprintf(stderr, "library_bench: %s%s (see the opening comment of bench/library_bench.cpp)\n", message, what);
  std::exit(2);
}

uint64_t number(const char* option, const char* text, uint64_t least, uint64_t most) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v < least || v > most) {
    usage_error("a number out of range for ", option);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> stores = known_stores();
  size_t size = 1000000, queries = 1000000, updates = 200000;
  uint64_t seed = 1;
  int32_t range = 1000000000;
  plan p;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--check") return check();
    if (a == "--batch-first") {
      p.batch_first = true;
      continue;
    }
    if (i + 1 >= argc) usage_error("a value is missing after ", argv[i]);
    const char* v = argv[++i];
    if (a == "--store") {
      stores = split(v);
    } else if (a == "--ops") {
      p.ops = split(v);
    } else if (a == "--size") {
      size = number("--size", v, 1, 100000000);
    } else if (a == "--queries") {
      queries = number("--queries", v, 0, 100000000);
    } else if (a == "--updates") {
      updates = number("--updates", v, 0, 100000000);
    } else if (a == "--seed") {
      seed = number("--seed", v, 0, std::numeric_limits<uint32_t>::max());
    } else if (a == "--range") {
      range = static_cast<int32_t>(number("--range", v, 1, 1000000000));
    } else {
      usage_error("unknown option ", argv[i - 1]);
    }
  }

  workload w = make_workload(size, queries, updates, seed, range);
  std::vector<result> results;
  for (const std::string& name : stores) {
    if (!run_named(name, w, p, results)) usage_error("no such store in this build: ", name.c_str());
  }
  for (const result& r : results) {
    std::printf("%zu %s %s %zu %.2f %016" PRIx64 "\n", size, r.store.c_str(), r.op.c_str(), r.calls, r.ns_per_call, r.checksum);
  }
  std::fflush(stdout);
  return agree(results, "") ? 0 : 1;
}

// rankset::multiset as a library user meets it: its answers at the edges
// and over random runs against a sorted vector, its batches against its
// single calls, its iterators, its memory and lifetime, its errors, and
// check() catching a broken tree.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "multiset/tree.h"
#include "multiset/tuning.h"
#include "rankset/multiset.h"
#include "streams/large_pages.h"
#include "tests/support/mapped_memory.h"
#include "tests/support/name_of_case.h"

namespace rankset {

namespace {

constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
constexpr int32_t highest = std::numeric_limits<int32_t>::max();
using size_type = multiset::size_type;
using maybe = std::optional<int32_t>;

static_assert(std::forward_iterator<multiset::const_iterator>);
static_assert(std::input_iterator<multiset::const_iterator>);

// The container's answers worked out on a sorted vector.
struct sorted_model {
  std::vector<int32_t> v;

  void insert(int32_t x) { v.insert(std::upper_bound(v.begin(), v.end(), x), x); }
  bool erase_one(int32_t x) {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    if (it == v.end() || *it != x) return false;
    v.erase(it);
    return true;
  }
  size_type rank(int32_t x) const { return static_cast<size_type>(std::lower_bound(v.begin(), v.end(), x) - v.begin()); }
  size_type up_to(int32_t x) const { return static_cast<size_type>(std::upper_bound(v.begin(), v.end(), x) - v.begin()); }
  size_type count(int32_t x) const { return up_to(x) - rank(x); }
  size_type between(int32_t lo, int32_t hi) const { return lo > hi ? 0 : up_to(hi) - rank(lo); }
  maybe predecessor(int32_t x) const {
    size_type r = rank(x);
    return r == 0 ? std::nullopt : maybe(v[r - 1]);
  }
  maybe successor(int32_t x) const {
    size_type r = up_to(x);
    return r == v.size() ? std::nullopt : maybe(v[r]);
  }
};

std::vector<int32_t> values_of(const multiset& s) { return {s.begin(), s.end()}; }

// Every query of the container at x, and the k-th at every index, against
// the model; the iterators' bounds too.
void expect_answers(const multiset& s, const sorted_model& m, int32_t x) {
  SCOPED_TRACE("x = " + std::to_string(x));
  EXPECT_EQ(s.rank(x), m.rank(x));
  EXPECT_EQ(s.count(x), m.count(x));
  EXPECT_EQ(s.contains(x), m.count(x) != 0);
  EXPECT_EQ(s.predecessor(x), m.predecessor(x));
  EXPECT_EQ(s.successor(x), m.successor(x));
  EXPECT_EQ(s.lower_bound(x).index(), m.rank(x));
  EXPECT_EQ(s.upper_bound(x).index(), m.up_to(x));
  if (m.rank(x) < m.v.size()) {
    EXPECT_EQ(*s.lower_bound(x), m.v[m.rank(x)]);
  }
  if (m.up_to(x) < m.v.size()) {
    EXPECT_EQ(*s.upper_bound(x), m.v[m.up_to(x)]);
  }
}

// --- Answers at the edges

struct edge_case {
  const char* name;
  std::vector<int32_t> stored;
};

class Edges : public ::testing::TestWithParam<edge_case> {};

// Every key near the stored values and at both ends of the range, on
// stores that hold the extremes: "none" is told apart from a stored
// 2147483647 or -2147483648.
TEST_P(Edges, EveryQueryAgreesWithTheModel) {
  multiset s(64);
  sorted_model m;
  for (int32_t x : GetParam().stored) {
    ASSERT_TRUE(s.insert(x));
    m.insert(x);
  }
  ASSERT_TRUE(s.check());
  EXPECT_EQ(values_of(s), m.v);
  EXPECT_EQ(s.size(), m.v.size());
  EXPECT_EQ(s.empty(), m.v.empty());
  std::vector<int32_t> keys = {lowest, lowest + 1, -1, 0, 1, highest - 1, highest};
  for (int32_t x : m.v) {
    for (int32_t d : {-1, 0, 1}) {
      if ((d < 0 && x == lowest) || (d > 0 && x == highest)) continue;
      keys.push_back(x + d);
    }
  }
  for (int32_t x : keys) expect_answers(s, m, x);
  for (size_type k = 0; k < m.v.size(); ++k) EXPECT_EQ(s.kth(k), m.v[k]) << "k = " << k;
  for (int32_t lo : keys) {
    for (int32_t hi : keys) EXPECT_EQ(s.count_between(lo, hi), m.between(lo, hi)) << lo << ".." << hi;
  }
}

const edge_case edge_cases[] = {
    {"empty", {}},
    {"one_value", {7}},
    {"largest_alone", {highest}},
    {"smallest_alone", {lowest}},
    {"both_extremes", {highest, lowest}},
    {"copies_of_the_largest", {highest, 5, highest, highest}},
    {"copies_of_the_smallest", {lowest, lowest, 0}},
    {"duplicates", {5, 5, 3, 5, 9, 3}},
    {"neighbours_of_the_largest", {highest - 1, highest, highest - 1}},
    {"ascending", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
};
INSTANTIATE_TEST_SUITE_P(Library, Edges, ::testing::ValuesIn(edge_cases), name_of_case{});

// successor and predecessor at the extremes, as the container states them.
TEST(LibraryAnswers, SuccessorAndPredecessorAtTheExtremes) {
  multiset s(8);
  EXPECT_EQ(s.successor(highest - 1), std::nullopt);
  EXPECT_TRUE(s.insert(highest));
  EXPECT_EQ(s.successor(highest - 1), maybe(highest));
  EXPECT_EQ(s.successor(highest), std::nullopt);
  EXPECT_EQ(s.predecessor(highest), std::nullopt);
  EXPECT_TRUE(s.insert(lowest));
  EXPECT_EQ(s.predecessor(lowest), std::nullopt);
  EXPECT_EQ(s.predecessor(lowest + 1), maybe(lowest));
  EXPECT_EQ(s.predecessor(highest), maybe(lowest));
  EXPECT_EQ(s.successor(lowest), maybe(highest));
  EXPECT_EQ(s.count(highest), 1u);
  EXPECT_EQ(s.rank(highest), 1u);
}

// --- Changes

// insert_ranked gives the index of the new copy after the copies already
// stored, and erase_all takes every copy and no other value.
TEST(LibraryChanges, InsertRankedAndEraseAll) {
  struct step {
    int32_t x;
    size_type index;
  };
  const step steps[] = {{5, 0}, {5, 1}, {3, 0}, {highest, 3}, {5, 3}, {highest, 5}, {lowest, 0}, {4, 2}, {highest, 8}};
  multiset s(16);
  for (const step& st : steps) {
    EXPECT_EQ(s.insert_ranked(st.x), std::optional<size_type>(st.index)) << "insert " << st.x;
    ASSERT_TRUE(s.check());
  }
  EXPECT_EQ(values_of(s), (std::vector<int32_t>{lowest, 3, 4, 5, 5, 5, highest, highest, highest}));
  EXPECT_EQ(s.erase_all(5), 3u);
  EXPECT_EQ(s.erase_all(5), 0u);
  EXPECT_EQ(s.erase_all(6), 0u);
  EXPECT_EQ(s.erase_all(highest), 3u);
  EXPECT_TRUE(s.check());
  EXPECT_EQ(values_of(s), (std::vector<int32_t>{lowest, 3, 4}));
  EXPECT_FALSE(s.erase_one(highest));
  EXPECT_FALSE(s.erase_one(2));
  EXPECT_TRUE(s.erase_one(lowest));
  EXPECT_EQ(values_of(s), (std::vector<int32_t>{3, 4}));
}

// A full store refuses an insert and changes nothing; a removal makes room.
TEST(LibraryChanges, FullStoreRefusesAndChangesNothing) {
  multiset s(3);
  for (int32_t x : {4, 4, 9}) ASSERT_TRUE(s.insert(x));
  for (int32_t x : {1, 4, highest}) {
    EXPECT_FALSE(s.insert(x));
    EXPECT_EQ(s.insert_ranked(x), std::nullopt);
  }
  EXPECT_EQ(values_of(s), (std::vector<int32_t>{4, 4, 9}));
  EXPECT_TRUE(s.check());
  EXPECT_TRUE(s.erase_one(4));
  EXPECT_EQ(s.insert_ranked(highest), std::optional<size_type>(2));
  EXPECT_FALSE(s.insert(0));
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.capacity(), 3u);
  EXPECT_TRUE(s.check());
  for (int32_t x : {1, 2, 3}) EXPECT_TRUE(s.insert(x));
}

// A random run of every call, step by step against the model, with the
// tree checked after every change. Few distinct values make copies
// common; a small capacity makes full stores common.
TEST(LibraryChanges, RandomRunsAgreeWithTheModel) {
  struct run {
    size_type capacity;
    int32_t values;  // distinct values drawn from, around 0 and at both ends
    int steps;
  };
  for (const run& r : {run{40, 6, 4000}, run{300, 1000, 6000}, run{3000, 50, 9000}}) {
    SCOPED_TRACE("capacity " + std::to_string(r.capacity));
    std::mt19937 random(static_cast<unsigned>(r.capacity));
    auto value = [&] {
      int32_t v = static_cast<int32_t>(random() % static_cast<unsigned>(r.values));
      switch (random() % 8) {
        case 0: return lowest + v;
        case 1: return highest - v;
        default: return v - r.values / 2;
      }
    };
    multiset s(r.capacity);
    sorted_model m;
    for (int i = 0; i < r.steps; ++i) {
      int32_t x = value();
      switch (random() % 7) {
        case 0:
        case 1: {
          bool fits = m.v.size() < r.capacity;
          ASSERT_EQ(s.insert(x), fits) << "step " << i;
          if (fits) m.insert(x);
          break;
        }
        case 2: {
          std::optional<size_type> want;
          if (m.v.size() < r.capacity) want = m.up_to(x);
          ASSERT_EQ(s.insert_ranked(x), want) << "step " << i;
          if (want) m.insert(x);
          break;
        }
        case 3:
        case 4: ASSERT_EQ(s.erase_one(x), m.erase_one(x)) << "step " << i; break;
        case 5: {
          size_type copies = m.count(x);
          for (size_type c = 0; c < copies; ++c) m.erase_one(x);
          ASSERT_EQ(s.erase_all(x), copies) << "step " << i;
          break;
        }
        default: {
          expect_answers(s, m, x);
          if (!m.v.empty()) {
            size_type k = random() % m.v.size();
            ASSERT_EQ(s.kth(k), m.v[k]) << "step " << i;
          }
          int32_t y = value();
          ASSERT_EQ(s.count_between(x, y), m.between(x, y));
          break;
        }
      }
      ASSERT_EQ(s.size(), m.v.size());
      ASSERT_TRUE(s.check()) << "step " << i;
    }
    EXPECT_EQ(values_of(s), m.v);
  }
}

// --- Batches against the single calls

// The batches answer as the single calls do, on stores below and above
// the sizes where their walks go in lockstep and then prefetch, and on
// batches shorter and longer than one chunk of walks.
TEST(LibraryBatches, AgreeWithTheSingleCalls) {
  for (int32_t size : {0, 1, 5, lockstep_min_size + 3, prefetch_min_size + 100}) {
    SCOPED_TRACE("size " + std::to_string(size));
    multiset s(static_cast<size_type>(size) + 1);
    std::mt19937 random(static_cast<unsigned>(size) + 7);
    for (int32_t i = 0; i < size; ++i) {
      int32_t x = static_cast<int32_t>(random() % 4000) - 2000;
      if (i % 97 == 0) x = highest;
      if (i % 89 == 0) x = lowest;
      ASSERT_TRUE(s.insert(x));
    }
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{1500}}) {
      std::vector<int32_t> xs(n);
      for (auto& x : xs) x = static_cast<int32_t>(random() % 4400) - 2200;
      if (n > 3) xs[0] = highest, xs[1] = lowest, xs[2] = highest - 1, xs[3] = 2147483646;
      std::vector<size_type> ranks(n), counts(n);
      std::vector<maybe> below(n), above(n);
      s.rank(xs, ranks);
      s.count(xs, counts);
      s.predecessor(xs, below);
      s.successor(xs, above);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(ranks[i], s.rank(xs[i])) << xs[i];
        ASSERT_EQ(counts[i], s.count(xs[i])) << xs[i];
        ASSERT_EQ(below[i], s.predecessor(xs[i])) << xs[i];
        ASSERT_EQ(above[i], s.successor(xs[i])) << xs[i];
      }
      if (s.empty()) continue;
      std::vector<size_type> ks(n);
      for (auto& k : ks) k = random() % s.size();
      if (n > 1) ks[0] = 0, ks[1] = s.size() - 1;
      std::vector<int32_t> kths(n);
      s.kth(ks, kths);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(kths[i], s.kth(ks[i])) << ks[i];
    }
  }
}

// A store of capacity 0 answers every batch as empty.
TEST(LibraryBatches, StoreOfCapacityZero) {
  multiset s;
  std::vector<int32_t> xs = {lowest, 0, highest};
  std::vector<size_type> out(3, 99);
  std::vector<maybe> answers(3, maybe(1));
  s.rank(xs, out);
  EXPECT_EQ(out, (std::vector<size_type>{0, 0, 0}));
  out.assign(3, 99);
  s.count(xs, out);
  EXPECT_EQ(out, (std::vector<size_type>{0, 0, 0}));
  s.predecessor(xs, answers);
  EXPECT_EQ(answers, (std::vector<maybe>(3)));
  answers.assign(3, maybe(1));
  s.successor(xs, answers);
  EXPECT_EQ(answers, (std::vector<maybe>(3)));
}

// Const calls from several threads at once on one store, the batches
// among them, give the answers of one thread alone.
TEST(LibraryBatches, ConstCallsFromSeveralThreads) {
  multiset s(20000);
  for (int32_t i = 0; i < 20000; ++i) ASSERT_TRUE(s.insert(i * 7 % 20011));
  std::vector<int32_t> xs(4000);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<int32_t>(i * 13 % 20011);
  std::vector<size_type> want(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) want[i] = s.rank(xs[i]);
  std::array<std::vector<size_type>, 4> got;
  std::array<bool, 4> singles_agree{};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < got.size(); ++t) {
    threads.emplace_back([&, t] {
      got[t].resize(xs.size());
      s.rank(xs, got[t]);
      bool agree = true;
      for (std::size_t i = 0; i < xs.size(); ++i) agree = agree && s.rank(xs[i]) == want[i];
      singles_agree[t] = agree;
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t t = 0; t < got.size(); ++t) {
    EXPECT_EQ(got[t], want) << "thread " << t;
    EXPECT_TRUE(singles_agree[t]) << "thread " << t;
  }
}

// --- Iterators

// A walk over every value visits them in order, copies included, and
// bounds start where the model says, at every key of a store with runs.
TEST(LibraryIterators, WalksAndBounds) {
  multiset s(5000);
  sorted_model m;
  std::mt19937 random(11);
  for (int i = 0; i < 5000; ++i) {
    int32_t x = static_cast<int32_t>(random() % 600) - 300;
    s.insert(x);
    m.insert(x);
  }
  EXPECT_EQ(values_of(s), m.v);
  EXPECT_EQ(static_cast<size_type>(std::distance(s.begin(), s.end())), s.size());
  for (int32_t x = -302; x <= 302; ++x) {
    auto lo = s.lower_bound(x);
    auto hi = s.upper_bound(x);
    EXPECT_EQ(static_cast<size_type>(std::distance(lo, hi)), m.count(x)) << x;
    std::vector<int32_t> tail(lo, s.end());
    EXPECT_EQ(tail, std::vector<int32_t>(m.v.begin() + static_cast<std::ptrdiff_t>(m.rank(x)), m.v.end())) << x;
  }
  auto i = s.begin();
  auto before = i++;
  EXPECT_EQ(before.index(), 0u);
  EXPECT_EQ(i.index(), 1u);
  EXPECT_EQ(*before, m.v[0]);
  EXPECT_EQ(*i, m.v[1]);
}

TEST(LibraryIterators, EmptyAndExtremes) {
  multiset none;
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(none.lower_bound(0), none.end());
  multiset s(4);
  EXPECT_EQ(s.begin(), s.end());
  EXPECT_EQ(s.upper_bound(lowest), s.end());
  s.insert(highest);
  s.insert(highest);
  EXPECT_EQ(values_of(s), (std::vector<int32_t>{highest, highest}));
  EXPECT_EQ(s.lower_bound(highest).index(), 0u);
  EXPECT_EQ(s.upper_bound(highest), s.end());
  EXPECT_EQ(s.upper_bound(highest - 1).index(), 0u);
}

// --- Memory and lifetime

TEST(LibraryMemory, CapacitiesOutsideTheRangeAreRefused) {
  for (size_type capacity : {size_type{0}, multiset::max_capacity + 1, std::numeric_limits<size_type>::max()}) {
    EXPECT_THROW(multiset::bytes_for(capacity), std::length_error) << capacity;
    EXPECT_THROW(multiset{capacity}, std::length_error) << capacity;
    alignas(64) static unsigned char block[1024];
    EXPECT_THROW(multiset(block, sizeof block, capacity), std::length_error) << capacity;
  }
  EXPECT_EQ(multiset::bytes_for(1), 64u + 128u);  // the head, then two 48-byte slots on whole lines
  EXPECT_GE(multiset::bytes_for(multiset::max_capacity), 48 * multiset::max_capacity);
}

// The block form checks its block, works in it and never frees it; its
// contents beforehand do not matter.
TEST(LibraryMemory, BlockForm) {
  const size_type capacity = 100;
  const size_type bytes = multiset::bytes_for(capacity);
  std::vector<unsigned char> memory(bytes + 128, 0xA5);
  auto at = reinterpret_cast<std::uintptr_t>(memory.data());
  auto* block = memory.data() + (64 - at % 64) % 64;
  EXPECT_THROW(multiset(nullptr, bytes, capacity), std::invalid_argument);
  EXPECT_THROW(multiset(block + 8, bytes, capacity), std::invalid_argument);
  EXPECT_THROW(multiset(block, bytes - 1, capacity), std::invalid_argument);
  {
    multiset s(block, bytes, capacity);
    EXPECT_EQ(s.capacity(), capacity);
    for (int32_t i = 0; i < 100; ++i) ASSERT_TRUE(s.insert(100 - i));
    EXPECT_FALSE(s.insert(0));
    EXPECT_TRUE(s.check());
    EXPECT_EQ(s.kth(0), 1);
    multiset copy = s;  // reserves its own memory
    s.clear();
    EXPECT_EQ(copy.size(), 100u);
    EXPECT_TRUE(copy.check());
  }
  EXPECT_EQ(memory.back(), 0xA5) << "nothing written past the block";
}

// Copies are independent stores of the same values and shape; a moved-from
// store has capacity 0; swap exchanges whole stores.
TEST(LibraryMemory, CopyMoveSwapAndEquality) {
  multiset a(50);
  for (int32_t x : {5, 1, 5, 9, highest, lowest}) a.insert(x);
  a.erase_one(9);  // a freed slot, which the copy must keep track of too
  multiset b = a;
  EXPECT_TRUE(b.check());
  EXPECT_TRUE(a == b);
  EXPECT_EQ(b.capacity(), 50u);
  b.insert(9);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.count(9), 0u);
  a = b;
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a.check());
  multiset c(7);
  for (int32_t x : {5, 1, 5, 9, highest, lowest}) c.insert(x);
  EXPECT_TRUE(a == c) << "equality is of values and counts, whatever the capacities";
  c.erase_one(5);
  c.insert(6);
  EXPECT_FALSE(a == c);

  multiset moved = std::move(a);
  EXPECT_EQ(a.capacity(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from state is stated
  EXPECT_EQ(a.size(), 0u);
  EXPECT_FALSE(a.insert(1));
  EXPECT_TRUE(a.check());
  EXPECT_TRUE(moved == b);
  multiset target(3);
  target = std::move(moved);
  EXPECT_EQ(target.capacity(), 50u);
  EXPECT_EQ(moved.capacity(), 0u);  // NOLINT(bugprone-use-after-move)

  multiset d(2);
  d.insert(42);
  swap(d, target);
  EXPECT_EQ(d.capacity(), 50u);
  EXPECT_EQ(values_of(target), std::vector<int32_t>{42});
  d.swap(target);
  EXPECT_EQ(target.capacity(), 50u);

  multiset empty_copy = multiset();
  EXPECT_EQ(empty_copy.capacity(), 0u);
  multiset copy_of_none(empty_copy);
  EXPECT_EQ(copy_of_none.capacity(), 0u);
  EXPECT_TRUE(copy_of_none == multiset(9));
}

// Self-assignment, by copy and by move, keeps the store as it is.
TEST(LibraryMemory, SelfAssignment) {
  multiset s(5);
  for (int32_t x : {3, 1, 3}) s.insert(x);
  multiset& same = s;
  s = same;
  EXPECT_EQ(values_of(s), (std::vector<int32_t>{1, 3, 3}));
  s = std::move(same);
  EXPECT_EQ(values_of(s), (std::vector<int32_t>{1, 3, 3}));
  EXPECT_EQ(s.capacity(), 5u);
  EXPECT_TRUE(s.check());
}

// The bytes of address space the process has mapped, 0 when it cannot be
// read.
rlim_t mapped_bytes() { return static_cast<rlim_t>(mapped_kib().value_or(0)) << 10; }

// Under an address-space limit too low for the store, the constructor
// throws std::bad_alloc. In a child process, whose limit goes back up for
// its exit.
TEST(LibraryMemory, RefusedReservationThrowsBadAlloc) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // 256 MiB more than the child has mapped: room for what the exception
    // and the sanitizers' runtimes map, not for the store.
    rlimit was;
    if (getrlimit(RLIMIT_AS, &was) != 0) std::exit(10);
    rlimit low = was;
    low.rlim_cur = mapped_bytes() + (rlim_t{256} << 20);
    if (setrlimit(RLIMIT_AS, &low) != 0) std::exit(10);
    int status = 11;
    try {
      multiset s(100000000);  // 4.5 GiB
      status = 12;
    } catch (const std::bad_alloc&) {
      status = 0;
    }
    (void)setrlimit(RLIMIT_AS, &was);
    std::exit(status);  // with the exit handlers, which write the coverage profile
  }
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << "10: no limit set, 12: the store was reserved";
}

// A store that reserves its own block asks for large pages for its pool
// from large_pages_from bytes into the block on, and the block is placed
// so that they start on a large page: a pool that ends before a whole
// large page past that point takes none, and the head and the pool's
// first bytes stay on small pages.
TEST(LibraryMemory, LargePagesFromTheirOffsetIntoTheBlock) {
  if (!large_pages_on_request()) GTEST_SKIP() << "no large pages on request here";
  struct Case {
    size_type capacity;
    bool advised;
  } cases[] = {
      {1000, false},   // 48 KB of slots
      {21843, false},  // the slots end at large_pages_from
      {65000, false},  // past it, but short of a whole large page beyond it
      {66000, true},   // the first large page whole
      {100000, true},  // 4.8 MB of slots
      {1000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity));
    multiset s(c.capacity);
    const auto* block = reinterpret_cast<const unsigned char*>(detail::tree_access::of(s));
    const std::size_t pool_end = detail::head_bytes + pool_slots(static_cast<int64_t>(c.capacity)) * sizeof(sibling_pair);
    EXPECT_EQ((reinterpret_cast<std::uintptr_t>(block) + large_pages_from) % large_page_bytes, 0u) << "placed";
    EXPECT_EQ(advised_for_large_pages(block), false);
    if (pool_end > large_pages_from) {
      EXPECT_EQ(advised_for_large_pages(block + large_pages_from - 1), false);
      EXPECT_EQ(advised_for_large_pages(block + large_pages_from), c.advised);
    }
    if (c.advised) {
      const std::size_t last_whole = (pool_end - large_pages_from) / large_page_bytes * large_page_bytes + large_pages_from;
      EXPECT_EQ(advised_for_large_pages(block + last_whole - 1), true) << "up to the last whole page";
    }
    for (int32_t i = 0; i < 1000; ++i) ASSERT_TRUE(s.insert(i * 7919 % 1000));
    EXPECT_TRUE(s.check());
  }
}

// With no room in the address space for the extra large page that places
// the block, the store is reserved unplaced and works as any other.
TEST(LibraryMemory, NoRoomToPlaceTheBlockStillReserves) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    constexpr size_type capacity = 1000000;
    rlimit was;
    if (getrlimit(RLIMIT_AS, &was) != 0) std::exit(10);
    rlimit low = was;
    // Room for the block and 1 MiB more: less than the 2 MiB placing asks.
    low.rlim_cur = mapped_bytes() + multiset::bytes_for(capacity) + (rlim_t{1} << 20);
    if (setrlimit(RLIMIT_AS, &low) != 0) std::exit(10);
    int status = 11;
    try {
      multiset s(capacity);
      status = 12;
      for (int32_t i = 0; i < 100000; ++i) s.insert(i * 7919 % 100000);
      if (s.size() == 100000 && s.check() && s.kth(500) == 500) status = 0;
    } catch (const std::bad_alloc&) {
    }
    (void)setrlimit(RLIMIT_AS, &was);
    std::exit(status);
  }
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << "10: no limit set, 11: refused, 12: wrong answers";
}

// A store of capacity 0 holds nothing and answers as an empty store.
TEST(LibraryMemory, CapacityZero) {
  multiset s;
  EXPECT_EQ(s.capacity(), 0u);
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.insert(1));
  EXPECT_EQ(s.insert_ranked(1), std::nullopt);
  EXPECT_FALSE(s.erase_one(1));
  EXPECT_EQ(s.erase_all(1), 0u);
  EXPECT_EQ(s.count(1), 0u);
  EXPECT_EQ(s.rank(1), 0u);
  EXPECT_EQ(s.count_between(lowest, highest), 0u);
  EXPECT_EQ(s.predecessor(1), std::nullopt);
  EXPECT_EQ(s.successor(1), std::nullopt);
  s.clear();
  EXPECT_TRUE(s.check());
}

// A store reserved far larger than it is used touches only what it holds:
// the largest capacity is address space, not memory.
TEST(LibraryMemory, LargestCapacityReservesAddressSpaceOnly) {
  multiset s(multiset::max_capacity);
  for (int32_t i = 0; i < 1000; ++i) ASSERT_TRUE(s.insert(i));
  EXPECT_EQ(s.capacity(), multiset::max_capacity);
  EXPECT_EQ(s.kth(999), 999);
  EXPECT_TRUE(s.check());
}

// --- check() catches a broken tree

// Each fault, made on purpose in a sound tree through the implementation's
// way in, makes check() false.
struct fault_case {
  const char* name;
  void (*make)(detail::tree& t);
};

node* leftmost_leaf(node* t) {
  while (!is_leaf(t)) t = t->child[0];
  return t;
}

const fault_case fault_cases[] = {
    {"size_off_by_one", [](detail::tree& t) { t.root()->child[0]->size += 1; }},
    {"largest_value_wrong", [](detail::tree& t) { t.root()->child[0]->value -= 1; }},
    {"leaves_out_of_order", [](detail::tree& t) { leftmost_leaf(t.root())->value = 1000000; }},
    {"sentinel_not_the_largest",
     [](detail::tree& t) {
       node* n = t.root();
       while (!is_leaf(n)) n = n->child[1];
       n->value = 0;
     }},
    {"a_leaf_with_one_child", [](detail::tree& t) { leftmost_leaf(t.root())->child[1] = t.root(); }},
    {"children_of_two_slots", [](detail::tree& t) { std::swap(t.root()->child[0], t.root()->child[0]->child[0]); }},
    {"free_slot_lost", [](detail::tree& t) { t.nodes.dropped = nullptr; }},
    {"slot_handed_out_twice", [](detail::tree& t) { t.nodes.pm -= 1; }},
    {"more_than_the_capacity", [](detail::tree& t) { t.nodes.capacity = 10; }},
    {"free_list_points_outside", [](detail::tree& t) { t.nodes.dropped->left.child[1] = &t.nodes.pool[0].left; }},
    {"unbalanced",
     [](detail::tree& t) {
       // A right spine of five values over the sentinel, sound in every
       // other way: (1, (2, (3, (4, (5, S))))).
       t.nodes.fresh_store();
       std::vector<node*> spine;
       for (node* n = t.root(); spine.size() < 5; n = n->child[1]) {
         sibling_pair* p = t.nodes.new_pair(static_cast<int32_t>(spine.size()) + 1, sentinel_value);
         n->child[0] = &p->left;
         n->child[1] = &p->right;
         spine.push_back(n);
       }
       for (auto it = spine.rbegin(); it != spine.rend(); ++it) pushup(*it);
     }},
};

class CheckFinds : public ::testing::TestWithParam<fault_case> {};

TEST_P(CheckFinds, TheFault) {
  multiset s(100);
  for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(s.insert(i * 3));
  for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(s.erase_one(i * 6));  // a free list
  ASSERT_TRUE(s.check());
  GetParam().make(*detail::tree_access::of(s));
  EXPECT_FALSE(s.check());
}

INSTANTIATE_TEST_SUITE_P(Library, CheckFinds, ::testing::ValuesIn(fault_cases), name_of_case{});

}  // namespace

}  // namespace rankset

// Tests of the one-descent queries, of the lockstep batch and of the sorted
// copy of the leaves: on stores of every size class (empty, tiny, just past
// the lockstep threshold, large), every batch length and every kind of
// query must give the sorted-vector reference's answer, in input order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/batch_forms.h"
#include "engine/order_queries.h"
#include "engine/sorted_leaves.h"
#include "multiset/leafy_tree.h"
#include "tests/support/halving_search.h"
#include "tests/support/name_of_case.h"
#include "tests/support/test_store.h"
#include "tests/support/tree_checks.h"

namespace rankset {

using tree_checks::Reference;

namespace {

int32_t expected(const Reference& ref, const query& q) {
  switch (q.kind) {
    case query_rank: return ref.rank(q.x);
    case query_kth: return ref.kth(q.x);
    case query_predecessor: return ref.predecessor(q.x);
    default: return ref.successor(q.x);
  }
}

struct StoreCase {
  const char* name;
  int32_t values;  // how many to insert
  int32_t lo, hi;  // their range
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class QueryBatches : public ::testing::TestWithParam<StoreCase> {};

// Inserts the case's values into the tree and the reference alike.
void fill(node* root, Reference& ref, const StoreCase& c, std::mt19937& rng) {
  std::uniform_int_distribution<int64_t> value(c.lo, c.hi);
  for (int32_t i = 0; i < c.values; ++i) {
    int32_t x = static_cast<int32_t>(value(rng));
    ASSERT_TRUE(insert(test_nodes(), root, x));
    ref.insert(x);
  }
}

// Queries mix random keys, the keys of stored values and their neighbours,
// and the ends of the 32-bit range; kth asks for every position around the
// stored count, including k <= 0 and beyond.
std::vector<query> make_queries(std::mt19937& rng, const Reference& ref, int count) {
  const int32_t n = static_cast<int32_t>(ref.v.size());
  const int32_t extremes[] = {-2147483647 - 1, -2147483647, -1, 0, 1, 2147483646, 2147483647};
  std::vector<query> qs;
  for (int i = 0; i < count; ++i) {
    auto kind = static_cast<op_code>(query_rank + static_cast<int32_t>(rng() % 4));
    int32_t x;
    switch (rng() % 4) {
      case 0: x = static_cast<int32_t>(rng()); break;
      case 1: x = extremes[rng() % 7]; break;
      default: {
        // A stored value or a neighbour, kept inside the 32-bit range.
        int64_t y = n == 0 ? 0 : int64_t{ref.v[rng() % n]} + static_cast<int64_t>(rng() % 3) - 1;
        x = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
      }
    }
    if (kind == query_kth) x = static_cast<int32_t>(rng() % (n + 4)) - 2;
    qs.push_back({kind, x});
  }
  return qs;
}

// make_queries, then every kind at the edge keys, which a walk by kind must
// handle as the walk of any kind does.
std::vector<query> queries_with_edge_keys(std::mt19937& rng, const Reference& ref, int count) {
  std::vector<query> qs = make_queries(rng, ref, count);
  for (op_code kind : {query_rank, query_kth, query_predecessor, query_successor}) {
    for (int32_t x : {-2147483647 - 1, -1, 0, 1, 2147483646, 2147483647}) qs.push_back({kind, x});
  }
  return qs;
}

// Every answer against the reference's, naming the first query that differs.
void expect_reference_answers(const Reference& ref, const std::vector<query>& qs, const std::vector<int32_t>& answers,
                              int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    ASSERT_EQ(answers[i], expected(ref, qs[i]))
        << "query " << i << " of " << count << ": kind " << qs[i].kind << ", x " << qs[i].x;
  }
}

TEST_P(QueryBatches, EveryBatchLengthMatchesTheReference) {
  const StoreCase& c = GetParam();
  std::mt19937 rng(99);
  node* root = test_nodes().fresh_store();
  Reference ref;
  ASSERT_NO_FATAL_FAILURE(fill(root, ref, c, rng));
  for (int32_t count : {1, 2, 3, 15, 16, 17, 100, 512}) {
    std::vector<query> qs = make_queries(rng, ref, count);
    std::vector<int32_t> answers(qs.size(), 12345);
    answer_queries(root, qs.data(), count, answers.data());
    ASSERT_NO_FATAL_FAILURE(expect_reference_answers(ref, qs, answers, count));
    for (int32_t i = 0; i < count; ++i) ASSERT_EQ(answer_query(root, qs[i]), answers[i]) << "query " << i;
  }
}

// Before an update the queries are answered together with the update's
// search; each batch length has its own compiled form up to a few, so each
// is checked: the answers against the reference, the path against a search
// of its own.
TEST_P(QueryBatches, SearchInStepRecordsTheUpdatePath) {
  const StoreCase& c = GetParam();
  std::mt19937 rng(3);
  node* root = test_nodes().fresh_store();
  Reference ref;
  ASSERT_NO_FATAL_FAILURE(fill(root, ref, c, rng));
  for (int32_t count : {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 100}) {
    std::vector<query> qs = make_queries(rng, ref, count);
    std::vector<int32_t> answers(qs.size() + 1, 12345);
    int32_t x = make_queries(rng, ref, 1)[0].x;
    search_path got, want;
    answer_queries_and_search(root, qs.data(), count, answers.data(), x, got);
    find_path(root, x, want);
    ASSERT_EQ(got.length, want.length) << count << " queries, x " << x;
    ASSERT_TRUE(std::equal(got.at, got.at + got.length, want.at)) << count << " queries, x " << x;
    ASSERT_NO_FATAL_FAILURE(expect_reference_answers(ref, qs, answers, count));
  }
}

// The fast forms of a walk against their plain forms: a walk of any kind
// stepping with conditional choices (walk_together's walks in registers)
// against the same walk stepping with masks (its walks in memory), at every
// level of every walk, the whole state compared; and the one query before
// an update, walked by its own kind beside the update's search, against
// walk_together_and_search<1>, for the answer and the recorded path, with the
// update's key a random one, a stored value or a neighbour, or an end of
// the 32-bit range.
TEST_P(QueryBatches, FastWalksAgreeWithThePlainOnes) {
  using namespace order_queries_detail;
  const StoreCase& c = GetParam();
  std::mt19937 rng(5);
  node* root = test_nodes().fresh_store();
  Reference ref;
  ASSERT_NO_FATAL_FAILURE(fill(root, ref, c, rng));
  for (const query& q : make_queries(rng, ref, 400)) {
    walk fast = start(root, q), plain = fast;
    for (int level = 0; plain.t->size != 1; ++level) {
      descent::step<descent::choice::select>(fast);
      descent::step<descent::choice::masks>(plain);
      ASSERT_TRUE(fast.t == plain.t && fast.passed == plain.passed && fast.last_left == plain.last_left)
          << "level " << level << ": kind " << q.kind << ", x " << q.x;
    }
    int32_t x = make_queries(rng, ref, 1)[0].x;
    int32_t fast_answer = 12345, plain_answer = 54321;
    search_path fast_path, plain_path;
    answer_one_query_and_search(root, q, &fast_answer, x, fast_path);
    walk_together_and_search<1>(root, &q, 1, &plain_answer, x, plain_path);
    ASSERT_EQ(fast_answer, plain_answer) << "kind " << q.kind << ", x " << q.x;
    ASSERT_EQ(fast_path.length, plain_path.length) << "x " << x;
    ASSERT_TRUE(std::equal(fast_path.at, fast_path.at + fast_path.length, plain_path.at)) << "x " << x;
  }
}

// One query before an update walks by its kind, in step with the update's
// search: every kind, its edge keys among them, must answer as the query's
// own walk does and record the search's own path.
TEST_P(QueryBatches, OneQueryByKindWithTheSearchAnswersAsItsOwnWalk) {
  const StoreCase& c = GetParam();
  std::mt19937 rng(13);
  node* root = test_nodes().fresh_store();
  Reference ref;
  ASSERT_NO_FATAL_FAILURE(fill(root, ref, c, rng));
  std::vector<query> qs = queries_with_edge_keys(rng, ref, 400);
  for (const query& q : qs) {
    int32_t x = make_queries(rng, ref, 1)[0].x;
    int32_t got = 12345;
    search_path path, want;
    answer_one_query_and_search(root, q, &got, x, path);
    find_path(root, x, want);
    ASSERT_EQ(got, answer_query(root, q)) << "kind " << q.kind << ", x " << q.x;
    ASSERT_EQ(got, expected(ref, q)) << "kind " << q.kind << ", x " << q.x;
    ASSERT_EQ(path.length, want.length) << "search for " << x;
    ASSERT_TRUE(std::equal(path.at, path.at + path.length, want.at)) << "search for " << x;
  }
}

// The walk of a query of one kind, in every way the descent kernel can make
// its choices, against the walk of any kind that answer_query takes: at
// every level the node reached and the leaves passed must agree (for a
// predecessor walk, whether any were passed), and at the leaf the answer.
template <op_code kind, descent::choice how>
void expect_kind_walk_agrees(const node* root, const query& q) {
  using namespace order_queries_detail;
  walk_of<kind> w = start_of<kind>(root, q.x);
  walk plain = start(root, q);
  for (int level = 0; !descent::at_leaf(plain); ++level) {
    descent::step<how>(w);
    descent::step<descent::choice::select>(plain);
    ASSERT_EQ(w.t, plain.t) << "level " << level << ": kind " << kind << ", choice " << static_cast<int>(how) << ", x " << q.x;
    if constexpr (kind == query_rank || kind == query_kth) {
      ASSERT_EQ(w.passed, plain.passed) << "level " << level;
    }
    if constexpr (kind == query_predecessor) {
      ASSERT_EQ(w.passed != 0, plain.passed > 0) << "level " << level;
    }
  }
  ASSERT_EQ(answer_of<kind>(w), answer(plain)) << "kind " << kind << ", choice " << static_cast<int>(how) << ", x " << q.x;
}

template <op_code kind>
void expect_kind_walks_agree(const node* root, const query& q) {
  ASSERT_NO_FATAL_FAILURE((expect_kind_walk_agrees<kind, descent::choice::branch>(root, q)));
  ASSERT_NO_FATAL_FAILURE((expect_kind_walk_agrees<kind, descent::choice::select>(root, q)));
  ASSERT_NO_FATAL_FAILURE((expect_kind_walk_agrees<kind, descent::choice::masks>(root, q)));
}

TEST_P(QueryBatches, WalksOfOneKindAgreeWithTheWalkOfAnyKindInEveryChoice) {
  const StoreCase& c = GetParam();
  std::mt19937 rng(17);
  node* root = test_nodes().fresh_store();
  Reference ref;
  ASSERT_NO_FATAL_FAILURE(fill(root, ref, c, rng));
  std::vector<query> qs = queries_with_edge_keys(rng, ref, 200);
  for (const query& q : qs) {
    switch (q.kind) {
      case query_rank: ASSERT_NO_FATAL_FAILURE(expect_kind_walks_agree<query_rank>(root, q)); break;
      case query_kth: ASSERT_NO_FATAL_FAILURE(expect_kind_walks_agree<query_kth>(root, q)); break;
      case query_predecessor: ASSERT_NO_FATAL_FAILURE(expect_kind_walks_agree<query_predecessor>(root, q)); break;
      default: ASSERT_NO_FATAL_FAILURE(expect_kind_walks_agree<query_successor>(root, q)); break;
    }
  }
}

// A search that goes on alone from any node of its path, with the nodes
// above recorded (record_path, as a search in step with queries ends),
// must record the path a search from the root records.
TEST_P(QueryBatches, SearchGoingOnFromAnyDepthRecordsTheWholePath) {
  const StoreCase& c = GetParam();
  std::mt19937 rng(19);
  node* root = test_nodes().fresh_store();
  Reference ref;
  ASSERT_NO_FATAL_FAILURE(fill(root, ref, c, rng));
  for (const query& q : make_queries(rng, ref, 100)) {
    search_path want;
    find_path(root, q.x, want);
    ASSERT_GT(want.length, 0);
    for (int32_t n = 0; n < want.length; ++n) {
      search_path got;
      std::copy(want.at, want.at + n, got.at);
      record_path(want.at[n], n, q.x, got);
      ASSERT_EQ(got.length, want.length) << "x " << q.x << " from depth " << n;
      ASSERT_TRUE(std::equal(got.at, got.at + got.length, want.at)) << "x " << q.x << " from depth " << n;
    }
  }
}

// The leaf a query's own walk reaches (answer_query's walk), the plain
// path the walks for the cache must follow.
const node* leaf_of_walk(const node* root, const query& q) {
  order_queries_detail::walk w = order_queries_detail::start(root, q);
  descent::walk_alone<descent::choice::select>(w);
  return w.t;
}

// The walks for the cache split a group into walks by value and by count:
// every walk, of every kind, in every mix and group length up to the most,
// must reach its own query's leaf, and the leaves' values combined must be
// those leaves'.
TEST_P(QueryBatches, WalksForTheCacheReachEachQuerysLeaf) {
  const StoreCase& c = GetParam();
  std::mt19937 rng(11);
  node* root = test_nodes().fresh_store();
  Reference ref;
  ASSERT_NO_FATAL_FAILURE(fill(root, ref, c, rng));
  for (int32_t count : {0, 1, 2, 3, 16, 17, cache_walks_max - 1, cache_walks_max}) {
    std::vector<query> qs = make_queries(rng, ref, count);
    if (count == 3) qs = {{query_kth, 1}, {query_rank, 0}, {query_kth, static_cast<int32_t>(ref.v.size())}};
    std::vector<const node*> reached(qs.size() + 1, nullptr);
    int32_t leaves = walk_for_the_cache(root, qs.data(), count, reached.data());
    int32_t want = 0;
    for (int32_t i = 0; i < count; ++i) {
      const node* leaf = leaf_of_walk(root, qs[i]);
      ASSERT_EQ(reached[i], leaf) << "walk " << i << " of " << count << ": kind " << qs[i].kind << ", x " << qs[i].x;
      want ^= leaf->value;
    }
    EXPECT_EQ(reached[count], nullptr) << "only the group's walks are stored";
    EXPECT_EQ(leaves, want) << count << " walks";
  }
}

// The count of a sorted block's values below a key, from the packed
// compares, against the plain count: every key at and beside each value of
// blocks with runs of copies, the ends of the 32-bit range, padding with
// 2147483647, and blocks all below or all at least the key.
TEST(SortedCopy, CountBelowAgreesWithThePlainCount) {
  using sorted_leaves_detail::block;
  constexpr int32_t lo = -2147483647 - 1, hi = 2147483647;
  std::vector<std::vector<int32_t>> blocks = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
      {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
      {lo, lo, lo, -7, -7, 0, 3, 3, 3, 3, 90, 1000, hi, hi, hi, hi},
      {lo, lo, lo, lo, lo, lo, lo, lo, lo, lo, lo, lo, lo, lo, lo, lo},
      {hi, hi, hi, hi, hi, hi, hi, hi, hi, hi, hi, hi, hi, hi, hi, hi},
      {-100, -50, 0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600, hi - 1},
  };
  std::mt19937 rng(3);
  for (int32_t r = 0; r < 50; ++r) {
    std::vector<int32_t> b(block);
    for (int32_t& x : b) x = static_cast<int32_t>(rng() % 40) - 20;
    std::sort(b.begin(), b.end());
    blocks.push_back(b);
  }
  for (const std::vector<int32_t>& b : blocks) {
    ASSERT_EQ(static_cast<int32_t>(b.size()), block);
    std::vector<int32_t> keys = {lo, hi, 0};
    for (int32_t x : b) {
      keys.push_back(x);
      if (x != lo) keys.push_back(x - 1);
      if (x != hi) keys.push_back(x + 1);
    }
    for (int32_t key : keys) {
      int32_t want = static_cast<int32_t>(std::lower_bound(b.begin(), b.end(), key) - b.begin());
      ASSERT_EQ(sorted_leaves_detail::count_below_plain(b.data(), key), want) << "key " << key;
      ASSERT_EQ(sorted_leaves_detail::count_below(b.data(), key), want) << "key " << key << ", block from " << b[0];
    }
  }
}

// The sorted copy of the leaves must answer exactly as the tree does, the
// edge answers included (k beyond both ends, no value below x, x at the
// ends of the 32-bit range).
TEST_P(QueryBatches, SortedCopyMatchesTheReference) {
  const StoreCase& c = GetParam();
  std::mt19937 rng(7);
  node* root = test_nodes().fresh_store();
  Reference ref;
  ASSERT_NO_FATAL_FAILURE(fill(root, ref, c, rng));
  // The copy's arrays for the tests' capacity, as a store reserves them.
  static std::vector<int32_t> bottom(sorted_leaves::bottom_values(test_capacity));
  static std::vector<int32_t> upper(sorted_leaves::upper_values(test_capacity));
  sorted_leaves copy;
  copy.v = bottom.data();
  copy.upper = upper.data();
  copy.room = test_capacity + 1;
  capture(copy, root);
  std::vector<int32_t> leaves(copy.v, copy.v + copy.count);
  std::vector<int32_t> want = ref.v;
  want.push_back(sentinel_value);
  ASSERT_EQ(leaves, want);
  // The search levels and the plain binary search over the copy, each
  // against the reference.
  for (auto answer : {answer_from_leaves, answer_from_leaves_by_halving}) {
    for (int32_t count : {1, 2, 15, 16, 17, copy_search_lanes - 1, copy_search_lanes, copy_search_lanes + 1, 100, 512, 1500}) {
      std::vector<query> qs = make_queries(rng, ref, count);
      std::vector<int32_t> answers(qs.size(), 12345);
      answer(copy, qs.data(), count, answers.data());
      ASSERT_NO_FATAL_FAILURE(expect_reference_answers(ref, qs, answers, count));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, QueryBatches,
                         ::testing::Values(StoreCase{"empty", 0, 0, 0}, StoreCase{"one_value", 1, -5, 5},
                                           StoreCase{"few_duplicates", 40, -3, 3},
                                           // The copy's blocks hold 16 leaves, the sentinel among
                                           // them, and a level above holds one block per 17: one
                                           // block, just past it, a full level and just past it.
                                           StoreCase{"one_block_of_leaves", 15, -100, 100},
                                           StoreCase{"two_blocks_of_leaves", 16, -100, 100},
                                           StoreCase{"one_full_level_above", 16 * 17 - 1, -1000, 1000},
                                           StoreCase{"two_levels_above", 16 * 17, -1000, 1000},
                                           StoreCase{"just_past_the_lockstep_threshold", lockstep_min_size, -1000000, 1000000},
                                           StoreCase{"large_with_duplicates", 30000, -5000, 5000},
                                           StoreCase{"large_full_range", 30000, -2147483647 - 1, 2147483647},
                                           StoreCase{"top_of_the_range", 3000, 2147483600, 2147483647}),
                         name_of_case());

TEST(SingleQueries, PredecessorAndSuccessorAtTheEdges) {
  node* root = test_nodes().fresh_store();
  EXPECT_EQ(predecessor(root, 5), sentinel_value);
  EXPECT_EQ(successor(root, 5), sentinel_value);
  for (int32_t x : {10, 20, 20, 30}) ASSERT_TRUE(insert(test_nodes(), root, x));
  const struct {
    int32_t x, pred, succ;
  } cases[] = {
      {-2147483647 - 1, 10, 10}, {10, 10, 20},         {11, 10, 20}, {20, 10, 30}, {25, 20, 30}, {30, 20, sentinel_value},
      {31, 30, sentinel_value},  {2147483647, 30, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(predecessor(root, c.x), c.pred) << "x " << c.x;
    EXPECT_EQ(successor(root, c.x), c.succ) << "x " << c.x;
  }
}

}  // namespace

}  // namespace rankset

// Tests of the leafy tree: the documented small cases, removal of absent
// values, capacity, and long randomized runs checked against a sorted vector
// after every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/order_queries.h"  // the filter's rank and kth
#include "multiset/leafy_tree.h"
#include "tests/support/name_of_case.h"
#include "tests/support/test_store.h"
#include "tests/support/tree_checks.h"

namespace rankset {

using tree_checks::height;
using tree_checks::Reference;
using tree_checks::verify;

namespace {

class Store : public ::testing::Test {
 protected:
  node_pool& nodes = test_nodes();
  node* root = nodes.fresh_store();

  void insert_all(std::initializer_list<int32_t> xs) {
    for (int32_t x : xs) ASSERT_TRUE(insert(nodes, root, x));
  }
};

TEST_F(Store, FreshStoreAnswersWithTheSentinel) {
  for (int32_t x : {-2147483647 - 1, -1, 0, 5, 2147483647}) EXPECT_EQ(rank(root, x), 1);
  for (int32_t k : {-2147483647 - 1, 0, 1, 2, 2147483647}) EXPECT_EQ(kth(root, k), sentinel_value);
  EXPECT_EQ(verify(root), std::vector<int32_t>{});
}

TEST_F(Store, FirstInsertSplitsTheSentinelIntoTheFirstPairSlot) {
  insert_all({7});
  EXPECT_EQ(root, &nodes.pool[0].left);
  EXPECT_EQ(root->size, 2);
  EXPECT_EQ(root->value, sentinel_value);
  EXPECT_EQ(root->child[0], &nodes.pool[1].left);
  EXPECT_EQ(nodes.pool[1].left.value, 7);
  EXPECT_EQ(root->child[1], &nodes.pool[1].right);
  EXPECT_EQ(nodes.pool[1].right.value, sentinel_value);
  EXPECT_EQ(nodes.pm, &nodes.pool[2]);
  EXPECT_EQ(nodes.pool_used(), 3u);
}

TEST_F(Store, DuplicatesAreCountedAndRemovedOneAtATime) {
  insert_all({5, 5});
  EXPECT_EQ(rank(root, 5), 1);
  EXPECT_EQ(rank(root, 6), 3);
  EXPECT_TRUE(remove(nodes, root, 5));
  EXPECT_EQ(kth(root, 1), 5);
  EXPECT_EQ(rank(root, 6), 2);
  EXPECT_EQ(verify(root), std::vector<int32_t>{5});
}

TEST_F(Store, RemovingTheOnlyValueLeavesTheSentinelLeaf) {
  insert_all({42});
  EXPECT_TRUE(remove(nodes, root, 42));
  EXPECT_TRUE(is_leaf(root));
  EXPECT_EQ(root->size, 1);
  EXPECT_EQ(root->value, sentinel_value);
}

// Removing a value that is not stored must leave the store exactly as it
// was, whatever the search would otherwise have reached.
TEST_F(Store, RemovingAnAbsentValueChangesNothing) {
  struct Case {
    const char* name;
    std::vector<int32_t> stored;
    int32_t x;
  };
  const Case cases[] = {
      {"empty store", {}, 5},
      {"empty store, sentinel's value", {}, 2147483647},
      {"below the smallest", {10, 20}, 3},
      {"between two values", {10, 20}, 15},
      {"above the largest", {10, 20}, 25},
      {"sentinel's value, not stored", {10, 20}, 2147483647},
      {"smallest int", {10}, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root = nodes.fresh_store();
    for (int32_t x : c.stored) ASSERT_TRUE(insert(nodes, root, x));
    sibling_pair* used = nodes.pm;
    EXPECT_FALSE(remove(nodes, root, c.x));
    EXPECT_EQ(verify(root), c.stored);
    EXPECT_EQ(nodes.pm, used);
  }
}

// A remove along its recorded path refreshes the largest values only as far
// up as the path came through right children. It must leave exactly the
// tree the recursive remove (the plain path, given no path) leaves, with
// every node's size and largest value derived from its children: from
// every position of trees whose paths leave on the left at every depth,
// among copies, next to the sentinel, and where the remove rotates.
TEST_F(Store, ARemoveAlongItsPathLeavesTheTreeTheRecursiveRemoveLeaves) {
  std::vector<int32_t> ascending(40), descending(40), copies = {7, 7, 7, 3, 7, 9, 7};
  for (int32_t i = 0; i < 40; ++i) ascending[i] = i, descending[i] = 1000 - 7 * i;
  std::vector<int32_t> scattered;
  for (int32_t i = 0; i < 33; ++i) scattered.push_back((i * 17) % 33 - 16);
  const std::vector<int32_t> largest_int = {2147483647, -5, 2147483647, 0, 2147483646};
  struct Case {
    const char* name;
    const std::vector<int32_t>* stored;
  } cases[] = {
      {"ascending", &ascending}, {"descending", &descending},       {"copies", &copies},
      {"scattered", &scattered}, {"the largest int", &largest_int},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> sorted = *c.stored;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t at = 0; at < sorted.size(); ++at) {
      int32_t x = sorted[at];
      SCOPED_TRACE(std::string(c.name) + ", remove " + std::to_string(x));
      std::string want;
      for (bool along_path : {false, true}) {
        root = nodes.fresh_store();
        for (int32_t v : *c.stored) ASSERT_TRUE(insert(nodes, root, v));
        search_path p;
        if (along_path) find_path(root, x, p);
        ASSERT_TRUE(remove_along(nodes, root, p, x));
        std::vector<int32_t> left = sorted;
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
        ASSERT_EQ(verify(root), left);
        if (along_path) {
          EXPECT_EQ(tree_checks::shape(root), want);
        } else {
          want = tree_checks::shape(root);
        }
      }
    }
  }
}

TEST_F(Store, StoredCopiesOfTheLargestIntAreRemovable) {
  insert_all({2147483647, 1, 2147483647});
  EXPECT_TRUE(remove(nodes, root, 2147483647));
  EXPECT_EQ(verify(root), (std::vector<int32_t>{1, 2147483647}));
  EXPECT_TRUE(remove(nodes, root, 2147483647));
  EXPECT_FALSE(remove(nodes, root, 2147483647));
  EXPECT_EQ(verify(root), std::vector<int32_t>{1});
}

// Each insert takes two nodes; those a remove frees serve the next insert
// before any fresh slot does.
TEST_F(Store, RemovedNodesServeLaterInsertsFirst) {
  insert_all({3, 1, 4, 1, 5});
  EXPECT_EQ(nodes.pool_used(), 1u + 2u * 5u);
  EXPECT_TRUE(remove(nodes, root, 1));
  EXPECT_TRUE(remove(nodes, root, 4));
  insert_all({9, 2});
  EXPECT_EQ(nodes.pool_used(), 1u + 2u * 5u);
  insert_all({7});
  EXPECT_EQ(nodes.pool_used(), 1u + 2u * 6u);
  EXPECT_EQ(verify(root), (std::vector<int32_t>{1, 2, 3, 5, 7, 9}));
}

// A store holds exactly its run's capacity, whatever the capacity its
// memory was reserved for: the tests' own, and smaller ones set on the same
// reservation.
TEST_F(Store, InsertBeyondTheCapacityIsRefusedAndChangesNothing) {
  for (int64_t capacity : {int64_t{1}, int64_t{2}, int64_t{5}, int64_t{1000}, test_capacity}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    capacity_for_the_test limit(capacity);
    root = nodes.fresh_store();
    std::mt19937 rng(7);
    for (int64_t i = 0; i < capacity; ++i) {
      ASSERT_TRUE(insert(nodes, root, static_cast<int32_t>(rng())));
    }
    EXPECT_EQ(nodes.pool_used(), pool_size(capacity));
    int32_t before = root->size;
    EXPECT_FALSE(insert(nodes, root, 0));
    EXPECT_EQ(root->size, before);
    EXPECT_EQ(nodes.pm, nodes.pool + pool_slots(capacity));
    // One remove makes room for exactly one insert, in the freed nodes.
    int32_t smallest = kth(root, 1);
    EXPECT_TRUE(remove(nodes, root, smallest));
    EXPECT_TRUE(insert(nodes, root, smallest - 1));
    EXPECT_EQ(nodes.pm, nodes.pool + pool_slots(capacity));
    EXPECT_FALSE(insert(nodes, root, 0));
    EXPECT_EQ(static_cast<int64_t>(verify(root).size()), capacity);
  }
}

// The pool bounds the values stored at once, not the inserts of a run: a
// store that fills, drains and fills again many times over takes an insert
// exactly when it holds fewer values than its capacity, never uses a slot
// past the pool's end, and keeps the reference's values throughout.
TEST_F(Store, CapacityCountsTheValuesStoredAtOnce) {
  std::mt19937 rng(11);
  // The reference: how many copies of each value 0..999 are stored.
  std::vector<int64_t> copies(1000);
  int64_t stored = 0, inserts = 0, refused = 0;
  auto expected = [&] {
    std::vector<int32_t> v;
    for (int32_t x = 0; x < 1000; ++x) v.insert(v.end(), copies[x], x);
    return v;
  };
  auto remove_one = [&] {
    int32_t y = static_cast<int32_t>(rng() % 1000);
    ASSERT_EQ(remove(nodes, root, y), copies[y] > 0);
    if (copies[y] > 0) --copies[y], --stored;
  };
  for (int round = 0; round < 6; ++round) {
    // Fill past the capacity with removes between, then drain most.
    while (stored < test_capacity || refused < 3 * (round + 1)) {
      int32_t x = static_cast<int32_t>(rng() % 1000);
      bool fits = stored < test_capacity;
      ASSERT_EQ(insert(nodes, root, x), fits) << "with " << stored << " values stored";
      if (fits) {
        ++copies[x], ++stored, ++inserts;
      } else {
        ++refused;
      }
      if (rng() % 4 == 0) remove_one();
      ASSERT_LE(nodes.pm, nodes.pool + pool_slots(test_capacity));
    }
    ASSERT_EQ(verify(root), expected());
    while (stored > test_capacity / 4) remove_one();
    ASSERT_EQ(verify(root), expected());
  }
  EXPECT_GT(inserts, 3 * test_capacity);
  EXPECT_EQ(nodes.pool_used(), pool_size(test_capacity));
}

// A store that churns through many inserts and removes while holding a few
// values keeps its tree in the first slots of the pool, where the cache
// keeps them, rather than spreading it over the whole pool.
TEST_F(Store, AChurningStoreStaysCompact) {
  for (int32_t i = 0; i < 50000; ++i) {
    ASSERT_TRUE(insert(nodes, root, i));
    if (i >= 8) {
      ASSERT_TRUE(remove(nodes, root, i - 8));
    }
  }
  EXPECT_EQ(verify(root).size(), 8u);
  std::vector<const node*> stack{root};
  while (!stack.empty()) {
    const node* t = stack.back();
    stack.pop_back();
    ASSERT_LT(reinterpret_cast<const sibling_pair*>(t) - nodes.pool, 32) << "a tree of 17 nodes spread over the pool";
    if (!is_leaf(t)) {
      stack.push_back(t->child[0]);
      stack.push_back(t->child[1]);
    }
  }
}

// Randomized runs: every operation is applied to the tree and to the
// reference, answers are compared, and the whole tree is verified after each
// step. The value ranges force duplicates, absent removes and the extremes.
// Some runs update through the recursive forms, which serve a search path
// too deep to record: the path handed over is empty.
struct RandomRun {
  const char* name;
  uint32_t seed;
  int ops;
  int32_t lo, hi;  // value range for operands
  bool unrecorded_paths = false;
};

void PrintTo(const RandomRun& c, std::ostream* os) { *os << c.name; }

class RandomizedAgainstReference : public Store, public ::testing::WithParamInterface<RandomRun> {};

TEST_P(RandomizedAgainstReference, AnswersAndInvariantsMatchAfterEveryStep) {
  const RandomRun& run = GetParam();
  std::mt19937 rng(run.seed);
  std::uniform_int_distribution<int32_t> value(run.lo, run.hi);
  std::uniform_int_distribution<int> op(1, 6);
  Reference ref;
  for (int i = 0; i < run.ops; ++i) {
    int32_t x = value(rng);
    int code = op(rng);
    if (code == 4) x = std::uniform_int_distribution<int32_t>(-1, static_cast<int32_t>(ref.v.size()) + 2)(rng);
    switch (code) {
      case 1:
        ASSERT_TRUE(run.unrecorded_paths ? insert_along(nodes, root, search_path{}, x) : insert(nodes, root, x));
        ref.insert(x);
        break;
      case 2: {
        bool stored = std::binary_search(ref.v.begin(), ref.v.end(), x);
        bool removed = run.unrecorded_paths ? remove_along(nodes, root, search_path{}, x) : remove(nodes, root, x);
        ASSERT_EQ(removed, stored) << "remove " << x << " at step " << i;
        ref.remove(x);
        break;
      }
      case 3: ASSERT_EQ(rank(root, x), ref.rank(x)) << "rank " << x << " at step " << i; break;
      case 4: ASSERT_EQ(kth(root, x), ref.kth(x)) << "kth " << x << " at step " << i; break;
      case 5: ASSERT_EQ(kth(root, rank(root, x) - 1), ref.predecessor(x)) << "pred " << x; break;
      case 6: {
        int32_t next = static_cast<int32_t>(static_cast<uint32_t>(x) + 1u);
        ASSERT_EQ(kth(root, rank(root, next)), ref.successor(x)) << "succ " << x;
        break;
      }
    }
    ASSERT_EQ(verify(root), ref.v) << "after step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RandomizedAgainstReference,
    ::testing::Values(RandomRun{"narrow_range_many_duplicates", 1, 4000, -5, 5},
                      RandomRun{"medium_range", 2, 4000, -1000, 1000},
                      RandomRun{"extremes_of_int32", 3, 4000, -2147483647 - 1, -2147483647 + 3},
                      RandomRun{"top_of_int32", 4, 4000, 2147483647 - 4, 2147483647},
                      RandomRun{"full_range", 5, 4000, -2147483647 - 1, 2147483647},
                      RandomRun{"recursive_updates_narrow_range", 6, 4000, -5, 5, true},
                      RandomRun{"recursive_updates_top_of_int32", 7, 4000, 2147483647 - 4, 2147483647, true},
                      RandomRun{"recursive_updates_full_range", 8, 4000, -2147483647 - 1, 2147483647, true}),
    name_of_case());

}  // namespace

}  // namespace rankset

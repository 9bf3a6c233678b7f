// Tests of the weight-balance step: the exact tree shapes that single and
// double rotations produce, the height of a tree built from sorted input,
// and long adversarial insert/remove orders checked against a sorted-vector
// reference, with the balance condition verified after every operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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
using tree_checks::shape;
using tree_checks::verify;
using tree_checks::verify_balance;

namespace {

struct ShapeCase {
  const char* name;
  std::vector<int32_t> inserts;
  const char* tree;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, InsertsReachTheExpectedTree) {
  node_pool& nodes = test_nodes();
  node* root = nodes.fresh_store();
  for (int32_t x : GetParam().inserts) ASSERT_TRUE(insert(nodes, root, x));
  EXPECT_EQ(shape(root), GetParam().tree);
  EXPECT_EQ(root, &nodes.pool[0].left) << "the root node must keep its identity";
  EXPECT_LE(height(root), height_bound(root->size));
  verify(root);
}

INSTANTIATE_TEST_SUITE_P(Rotations, Shapes,
                         ::testing::Values(ShapeCase{"two_leaves_are_balanced", {1}, "(1, S)"},
                                           // The root's left child holds exactly a quarter of 4 leaves: balanced.
                                           ShapeCase{"quarter_share_is_balanced", {1, 2, 3}, "(1, (2, (3, S)))"},
                                           ShapeCase{"single_rotation", {1, 2, 3, 4}, "((1, 2), (3, (4, S)))"},
                                           ShapeCase{"double_rotation", {1, 4, 2, 3}, "((1, 2), ((3, 4), S))"},
                                           ShapeCase{"mirror_single_rotation", {4, 3, 2, 1}, "(((1, 2), 3), (4, S))"}),
                         name_of_case());

TEST(Rotate, KeepsTheTopNodeAndTheLeafOrder) {
  for (int d : {0, 1}) {
    node_pool& nodes = test_nodes();
    node* root = nodes.fresh_store();
    for (int32_t x : {10, 20, 30, 40, 50, 60}) ASSERT_TRUE(insert(nodes, root, x));
    std::vector<int32_t> before = verify(root);
    node* t = root->child[1 - d]->child[0] ? root : nullptr;
    ASSERT_NE(t, nullptr);
    if (is_leaf(t->child[1 - d])) continue;
    rotate(t, d);
    EXPECT_EQ(t, &nodes.pool[0].left);
    EXPECT_EQ(verify(root), before);
  }
}

TEST(Balance, AscendingInsertsGiveHeight22) {
  node_pool& nodes = test_nodes();
  node* root = nodes.fresh_store();
  for (int32_t x = 1; x <= 100000; ++x) ASSERT_TRUE(insert(nodes, root, x));
  EXPECT_EQ(nodes.pool_used(), 200001u);
  EXPECT_EQ(height(root), 22);
  EXPECT_LE(height(root), height_bound(root->size));
  EXPECT_EQ(tree_checks::unbalanced_node(root), nullptr);
  EXPECT_EQ(kth(root, 77777), 77777);
}

// The search path's capacity rests on height_bound, so it must not be
// lower than a balanced tree can grow: a left side of exactly a quarter at
// every level reaches it.
TEST(Balance, TheHeightBoundIsReached) {
  node_pool& nodes = test_nodes();
  node* root = nodes.fresh_store();
  for (int32_t x : {1, 2, 3}) ASSERT_TRUE(insert(nodes, root, x));
  EXPECT_EQ(tree_checks::unbalanced_node(root), nullptr);
  EXPECT_EQ(height(root), height_bound(root->size));
}

// One adversarial order: `next` produces the i-th operation as (op, value),
// op 1 insert, 2 remove.
struct Order {
  const char* name;
  int steps;
  std::function<std::pair<int, int32_t>(int, std::mt19937&, const Reference&)> next;
};

void PrintTo(const Order& o, std::ostream* os) { *os << o.name; }

class AdversarialOrders : public ::testing::TestWithParam<Order> {};

TEST_P(AdversarialOrders, StayBalancedAndMatchTheReference) {
  const Order& order = GetParam();
  std::mt19937 rng(12345);
  node_pool& nodes = test_nodes();
  node* root = nodes.fresh_store();
  Reference ref;
  for (int i = 0; i < order.steps; ++i) {
    auto [op, x] = order.next(i, rng, ref);
    if (op == 1) {
      ASSERT_TRUE(insert(nodes, root, x));
      ref.insert(x);
    } else {
      bool stored = std::binary_search(ref.v.begin(), ref.v.end(), x);
      ASSERT_EQ(remove(nodes, root, x), stored);
      ref.remove(x);
    }
    ASSERT_EQ(verify(root), ref.v) << "after step " << i;
    verify_balance(root);
    if (::testing::Test::HasFailure()) FAIL() << "after step " << i;
    int32_t probe = static_cast<int32_t>(rng() % 2000) - 1000;
    ASSERT_EQ(rank(root, probe), ref.rank(probe));
    ASSERT_EQ(kth(root, rank(root, probe)), ref.kth(ref.rank(probe)));
  }
}

// Removes the value at a rank near the middle, so the collapsing node sits
// close to the root.
int32_t middle_value(const Reference& ref) { return ref.v[ref.v.size() / 2]; }

INSTANTIATE_TEST_SUITE_P(Orders, AdversarialOrders,
                         ::testing::Values(Order{"ascending", 3000,
                                                 [](int i, std::mt19937&, const Reference&) {
                                                   return std::pair{1, i};
                                                 }},
                                           Order{"descending", 3000,
                                                 [](int i, std::mt19937&, const Reference&) {
                                                   return std::pair{1, -i};
                                                 }},
                                           Order{"zig_zag", 3000,
                                                 [](int i, std::mt19937&, const Reference&) {
                                                   return std::pair{1, i % 2 ? i : -i};
                                                 }},
                                           Order{"many_duplicates", 3000,
                                                 [](int, std::mt19937& rng, const Reference& ref) {
                                                   int op = ref.v.size() > 10 && rng() % 3 == 0 ? 2 : 1;
                                                   return std::pair{op, static_cast<int32_t>(rng() % 4)};
                                                 }},
                                           Order{"ascending_then_removes_near_the_root", 3000,
                                                 [](int i, std::mt19937&, const Reference& ref) {
                                                   return i < 1500 ? std::pair{1, i} : std::pair{2, middle_value(ref)};
                                                 }},
                                           Order{"removes_from_the_left_end", 3000,
                                                 [](int i, std::mt19937&, const Reference& ref) {
                                                   return i < 1500 ? std::pair{1, i * 3} : std::pair{2, ref.v.front()};
                                                 }},
                                           Order{"random_churn", 4000,
                                                 [](int, std::mt19937& rng, const Reference& ref) {
                                                   if (!ref.v.empty() && rng() % 2)
                                                     return std::pair{2, ref.v[rng() % ref.v.size()]};
                                                   return std::pair{1, static_cast<int32_t>(rng())};
                                                 }}),
                         name_of_case());

// has_light_side against maintain's two tests, for every split of every
// node up to 700 leaves and for the sizes near the largest tree a pool can
// hold, where 4 * left - s spans the most of 32 bits.
TEST(LightSide, AgreesWithMaintainsTwoTests) {
  auto plain = [](int64_t s, int64_t left) { return 4 * left < s || 4 * (s - left) < s; };
  for (int32_t s = 2; s <= 700; ++s) {
    for (int32_t left = 1; left < s; ++left) {
      ASSERT_EQ(has_light_side(s, left), plain(s, left)) << "s " << s << ", left " << left;
    }
  }
  const int32_t largest = static_cast<int32_t>((int64_t{1} << 30) - 1);
  for (int32_t s : {largest, largest - 1, largest - 2, largest - 3, 1 << 29, (1 << 29) + 1}) {
    for (int32_t left : {1, s / 4 - 1, s / 4, s / 4 + 1, s / 2, s - s / 4 - 1, s - s / 4, s - s / 4 + 1, s - 1}) {
      ASSERT_EQ(has_light_side(s, left), plain(s, left)) << "s " << s << ", left " << left;
    }
  }
}

// The plain refresh of an update's path: pushup and maintain on every node
// above the changed leaf, bottom-up, as insert_along and remove_along must
// do with their fast forms (pushup_one and maintain_on_path).
void refresh_plainly(const search_path& p, int32_t from) {
  for (int32_t i = from; i >= 0; --i) {
    pushup(p.at[i]);
    maintain(p.at[i]);
  }
}

bool insert_plainly(node* root, int32_t x) {
  search_path p;
  find_path(root, x, p);
  if (p.length < 1) return false;
  split_leaf(test_nodes(), p.at[p.length - 1], x);
  refresh_plainly(p, p.length - 2);
  return true;
}

bool remove_plainly(node* root, int32_t x) {
  if (x == sentinel_value && kth(root, root->size - 1) != sentinel_value) return false;
  search_path p;
  find_path(root, x, p);
  if (p.length < 2 || p.at[p.length - 1]->value != x) return false;
  remove_leaf(test_nodes(), p.at[p.length - 2], p.at[p.length - 1]);
  refresh_plainly(p, p.length - 3);
  return true;
}

// A run of updates: inserts of `inserts` values in their order, then
// removes of `removes` in theirs, a copy at a time.
struct UpdateRun {
  const char* name;
  std::vector<int32_t> inserts;
  std::vector<int32_t> removes;
};

void PrintTo(const UpdateRun& c, std::ostream* os) { *os << c.name; }

std::vector<int32_t> sequence(int32_t n, const std::function<int32_t(int32_t)>& f) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < n; ++i) v.push_back(f(i));
  return v;
}

// The tree after each update of the run, made by the product's updates or
// by the plain ones.
std::vector<std::string> shapes_after_each(const UpdateRun& run, bool plainly) {
  node_pool& nodes = test_nodes();
  node* root = nodes.fresh_store();
  std::vector<std::string> shapes;
  for (int32_t x : run.inserts) {
    EXPECT_TRUE(plainly ? insert_plainly(root, x) : insert(nodes, root, x));
    shapes.push_back(shape(root));
  }
  for (int32_t x : run.removes) {
    bool removed = plainly ? remove_plainly(root, x) : remove(nodes, root, x);
    shapes.push_back(shape(root) + (removed ? "" : " (not stored)"));
  }
  verify(root);
  return shapes;
}

class FastRefresh : public ::testing::TestWithParam<UpdateRun> {};

// Every tree along the run, and so every rotation, is the one the plain
// refresh gives.
TEST_P(FastRefresh, GivesThePlainRefreshsTrees) {
  std::vector<std::string> fast = shapes_after_each(GetParam(), false);
  std::vector<std::string> plain = shapes_after_each(GetParam(), true);
  ASSERT_EQ(fast.size(), plain.size());
  for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_EQ(fast[i], plain[i]) << "after update " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FastRefresh,
    ::testing::Values(
        UpdateRun{"ascending_then_from_the_left", sequence(300, [](int32_t i) { return i; }),
                  sequence(300, [](int32_t i) { return i; })},
        UpdateRun{"descending_then_from_the_right", sequence(300, [](int32_t i) { return -i; }),
                  sequence(300, [](int32_t i) { return -i; })},
        // The largest value goes first, so the nodes above it take a new
        // largest value at every level.
        UpdateRun{"ascending_then_from_the_right", sequence(300, [](int32_t i) { return i; }),
                  sequence(300, [](int32_t i) { return 299 - i; })},
        UpdateRun{"zig_zag_then_from_the_middle", sequence(300, [](int32_t i) { return i % 2 ? i : -i; }),
                  sequence(300, [](int32_t i) { return i % 2 ? 150 - i / 2 : i / 2 - 150; })},
        // Copies of one value: the removed copy is the leftmost, and the
        // nodes above hold that value as their largest.
        UpdateRun{"duplicates", sequence(400, [](int32_t i) { return i * 7 % 3; }),
                  sequence(400, [](int32_t i) { return 2 - i % 3; })},
        UpdateRun{"random_with_misses", sequence(400, [](int32_t i) { return static_cast<int32_t>(i * 2654435761u % 1000); }),
                  sequence(500, [](int32_t i) { return static_cast<int32_t>(i * 40503u % 1100); })},
        UpdateRun{"extreme_values",
                  {sentinel_value, INT32_MIN, sentinel_value, 0, INT32_MIN, sentinel_value - 1, -1, sentinel_value},
                  {sentinel_value, INT32_MIN, 0, sentinel_value, sentinel_value - 1, -1, INT32_MIN, sentinel_value}}),
    name_of_case());

}  // namespace

}  // namespace rankset

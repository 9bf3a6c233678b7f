// Tests of the weight-balance step: the exact tree shapes that single and
// double rotations produce, the height of a tree built from sorted input,
// and long adversarial insert/remove orders checked against a sorted-vector
// reference, with the balance condition verified after every operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "multiset/leafy_tree.h"
#include "tests/support/name_of_case.h"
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
  node* root = nodes.fresh_store();
  for (int32_t x : GetParam().inserts) ASSERT_TRUE(insert(root, x));
  EXPECT_EQ(shape(root), GetParam().tree);
  EXPECT_EQ(root, &pool[0].left) << "the root node must keep its identity";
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
    node* root = nodes.fresh_store();
    for (int32_t x : {10, 20, 30, 40, 50, 60}) ASSERT_TRUE(insert(root, x));
    std::vector<int32_t> before = verify(root);
    node* t = root->child[1 - d]->child[0] ? root : nullptr;
    ASSERT_NE(t, nullptr);
    if (is_leaf(t->child[1 - d])) continue;
    rotate(t, d);
    EXPECT_EQ(t, &pool[0].left);
    EXPECT_EQ(verify(root), before);
  }
}

TEST(Balance, AscendingInsertsGiveHeight22) {
  node* root = nodes.fresh_store();
  for (int32_t x = 1; x <= 100000; ++x) ASSERT_TRUE(insert(root, x));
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
  node* root = nodes.fresh_store();
  for (int32_t x : {1, 2, 3}) ASSERT_TRUE(insert(root, x));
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
  node* root = nodes.fresh_store();
  Reference ref;
  for (int i = 0; i < order.steps; ++i) {
    auto [op, x] = order.next(i, rng, ref);
    if (op == 1) {
      ASSERT_TRUE(insert(root, x));
      ref.insert(x);
    } else {
      bool stored = std::binary_search(ref.v.begin(), ref.v.end(), x);
      ASSERT_EQ(remove(root, x), stored);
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

}  // namespace

}  // namespace rankset

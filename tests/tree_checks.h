// Test helpers for the leafy tree: `verify` checks every structural
// invariant and returns the stored values in leaf order, and `Reference` is
// the sorted-vector model the tree is compared against.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdint>
#include <vector>

#include "leafy_tree.h"

namespace tree_checks {

struct Walk {
  std::vector<int32_t> leaves;  // left to right, sentinel included
  bool ok = true;
};

inline void walk(const node* t, Walk& w) {
  if (!w.ok) return;
  if (t < pool || t >= pm) {
    ADD_FAILURE() << "node outside the used part of the pool";
    w.ok = false;
    return;
  }
  if (is_leaf(t)) {
    if (t->child[1] != nullptr || t->size != 1) {
      ADD_FAILURE() << "leaf with a right child or size " << t->size;
      w.ok = false;
      return;
    }
    w.leaves.push_back(t->value);
    return;
  }
  if (t->child[1] == nullptr) {
    ADD_FAILURE() << "internal node with one child";
    w.ok = false;
    return;
  }
  walk(t->child[0], w);
  walk(t->child[1], w);
  if (!w.ok) return;
  if (t->size != t->child[0]->size + t->child[1]->size || t->value != t->child[1]->value) {
    ADD_FAILURE() << "internal node's size or value is stale";
    w.ok = false;
  }
}

// Checks the tree's invariants: leaves in non-decreasing order ending with
// the sentinel, every internal node's size and value derived from its
// children, and the root's size one more than the stored values. Returns the
// stored values in order (without the sentinel).
inline std::vector<int32_t> verify(const node* root) {
  Walk w;
  walk(root, w);
  if (!w.ok) return {};
  EXPECT_TRUE(std::is_sorted(w.leaves.begin(), w.leaves.end())) << "leaves out of order";
  EXPECT_EQ(w.leaves.back(), sentinel_value) << "rightmost leaf is not the sentinel";
  EXPECT_EQ(root->size, static_cast<int32_t>(w.leaves.size()));
  w.leaves.pop_back();
  return w.leaves;
}

// Edges (number of links) on the longest root-to-leaf path.
inline int height(const node* t) {
  if (is_leaf(t)) return 0;
  return 1 + std::max(height(t->child[0]), height(t->child[1]));
}

// The first internal node (in preorder) whose smaller child holds less than
// a quarter of its leaves, or null when every node is balanced.
inline const node* unbalanced_node(const node* t) {
  if (is_leaf(t)) return nullptr;
  int64_t smaller = std::min(t->child[0]->size, t->child[1]->size);
  if (4 * smaller < t->size) return t;
  if (const node* u = unbalanced_node(t->child[0])) return u;
  return unbalanced_node(t->child[1]);
}

// Checks the weight condition at every node, and the height bound it
// implies: no child holds more than 3/4 of its parent's leaves, so a tree
// of s leaves is at most log(s) / log(4/3) edges high.
inline void verify_balance(const node* root) {
  const node* u = unbalanced_node(root);
  EXPECT_EQ(u, nullptr) << "node of size " << u->size << " has children of sizes "
                        << u->child[0]->size << " and " << u->child[1]->size;
  double bound = std::log(static_cast<double>(root->size)) / std::log(4.0 / 3.0);
  EXPECT_LE(height(root), std::floor(bound + 1e-9));
}

// The tree written out: a leaf as its value (S for the sentinel), an
// internal node as (left, right).
inline std::string shape(const node* t) {
  if (is_leaf(t)) return t->value == sentinel_value ? "S" : std::to_string(t->value);
  std::string s = "(";
  s += shape(t->child[0]);
  s += ", ";
  s += shape(t->child[1]);
  s += ")";
  return s;
}

// The multiset as a sorted vector, with the filter's documented answers.
struct Reference {
  std::vector<int32_t> v;

  void insert(int32_t x) { v.insert(std::upper_bound(v.begin(), v.end(), x), x); }
  void remove(int32_t x) {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    if (it != v.end() && *it == x) v.erase(it);
  }
  int32_t rank(int32_t x) const {
    return 1 + static_cast<int32_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
  }
  int32_t kth(int32_t k) const {
    if (v.empty()) return sentinel_value;
    if (k <= 0) return v.front();
    if (k > static_cast<int32_t>(v.size())) return sentinel_value;
    return v[static_cast<std::size_t>(k) - 1];
  }
  // Largest value below x; the smallest stored value when none is below.
  int32_t predecessor(int32_t x) const {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    if (it != v.begin()) return *(it - 1);
    return v.empty() ? sentinel_value : v.front();
  }
  // Smallest value above x; 2147483647 wraps to a search from the bottom.
  int32_t successor(int32_t x) const {
    if (x == sentinel_value) return v.empty() ? sentinel_value : v.front();
    auto it = std::upper_bound(v.begin(), v.end(), x);
    return it == v.end() ? sentinel_value : *it;
  }
};

}  // namespace tree_checks

// Test helpers for the leafy tree: `verify` checks every structural
// invariant and returns the stored values in leaf order; `Reference`, the
// sorted-vector model the tree is compared against, comes from
// reference_model.h.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "multiset/leafy_tree.h"
#include "tests/support/reference_model.h"
#include "tests/support/test_store.h"

namespace rankset {

namespace tree_checks {

struct Walk {
  std::vector<int32_t> leaves;  // left to right, sentinel included
  bool ok = true;
};

inline void walk(const node_pool& nodes, const node* t, Walk& w) {
  if (!w.ok) return;
  const auto* at = reinterpret_cast<const unsigned char*>(t);
  if (at < reinterpret_cast<const unsigned char*>(nodes.pool) || at >= reinterpret_cast<const unsigned char*>(nodes.pm)) {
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
  // Siblings share a slot: the left child is a slot's left node and the
  // right child the same slot's right node.
  const sibling_pair* slot = slot_of(t->child[0]);
  if (t->child[0] != &slot->left || t->child[1] != &slot->right) {
    ADD_FAILURE() << "internal node whose children are not the two nodes of one slot";
    w.ok = false;
    return;
  }
  walk(nodes, t->child[0], w);
  walk(nodes, t->child[1], w);
  if (!w.ok) return;
  if (t->size != t->child[0]->size + t->child[1]->size || t->value != t->child[1]->value) {
    ADD_FAILURE() << "internal node's size or value is stale";
    w.ok = false;
  }
}

// Checks the tree's invariants: leaves in non-decreasing order ending with
// the sentinel, every internal node's size and value derived from its
// children, every node in the used part of the tests' pool and every pair
// of siblings in one slot, and the root's size one more than the stored
// values. Returns the stored values in order (without the sentinel).
inline std::vector<int32_t> verify(const node* root) {
  Walk w;
  walk(test_nodes(), root, w);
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
// implies, which the search path's capacity rests on: no child holds more
// than 3/4 of its parent's leaves, so a tree of s leaves is at most
// height_bound(s) edges high, about log(s) / log(4/3).
inline void verify_balance(const node* root) {
  const node* u = unbalanced_node(root);
  EXPECT_EQ(u, nullptr) << "node of size " << u->size << " has children of sizes " << u->child[0]->size << " and "
                        << u->child[1]->size;
  EXPECT_LE(height(root), height_bound(root->size));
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

// The sorted-vector model of the multiset, kept apart from the tree.
using reference::Reference;

}  // namespace tree_checks

}  // namespace rankset

// The ordered multiset: a leafy binary tree over the node pool.
//
// Values live only in leaves. Every internal node has two children and keeps
// the number of leaves below it (`size`) and the largest value below it
// (`value`, a copy of its right child's). The rightmost leaf is a sentinel
// holding 2147483647, so every search finds a leaf whose value is at least
// the key. The root node keeps its identity for the whole run because every
// update rewrites nodes in place.
//
// Search rule: at an internal node go right when the left child's value is
// below the key, else left. Ties go left, so a descent ends at the leftmost
// leaf whose value is at least the key.
#pragma once

#include <cstdint>

#include "node_pool.h"
#include "weight_balance.h"

inline int32_t kth(const node* t, int32_t k);

// Updates branch on the search rule's direction. A wrong guess costs less
// than waiting on each level's loads, which a computed index would make the
// walk do; queries, which can be overlapped, take the other way.

// Adds one copy of x below t; the store must have two free nodes.
inline void insert_below(node* t, int32_t x) {
  if (t->size == 1) {
    // The search rule guarantees x <= t->value, so x becomes the left leaf:
    // the new value takes the lower pool slot and the old one the next.
    int32_t v = t->value;
    t->child[0] = newnode(x);
    t->child[1] = newnode(v);
    t->size = 2;  // what pushup gives; the value stays v, the larger leaf's
  } else {
    if (t->child[0]->value < x) {
      insert_below(t->child[1], x);
    } else {
      insert_below(t->child[0], x);
    }
    // What pushup gives: one more leaf, and the same largest value, since x
    // went in below a leaf at least as large.
    ++t->size;
  }
  assert(t->size == t->child[0]->size + t->child[1]->size && t->value == t->child[1]->value);
  maintain(t);
}

// Adds one copy of x. Returns false, changing nothing, when the pool cannot
// hold another insert.
inline bool insert(node* root, int32_t x) {
  if (pool_size - pool_used() < 2) return false;
  insert_below(root, x);
  return true;
}

// Removes the leftmost copy of x below the internal node t, if the search
// reaches one. Returns whether a leaf was removed.
inline bool remove_below(node* t, int32_t x) {
  int d = 0;
  node* c = t->child[0];
  if (c->value < x) {
    d = 1;
    c = t->child[1];
  }
  if (!is_leaf(c)) {
    if (!remove_below(c, x)) return false;
    pushup(t);
    maintain(t);
    return true;
  }
  if (c->value != x) return false;
  // t takes over its other child's whole record; the leaf and the sibling
  // drop out of the tree, and their slots wait for the next insert. t itself
  // is refreshed by its parent on the way up.
  node* sibling = t->child[1 - d];
  *t = *sibling;
  drop(c);
  drop(sibling);
  return true;
}

// Removes one copy of x if it is stored; otherwise changes nothing. A search
// for 2147483647 ends at the sentinel unless a copy is stored, so that key
// first checks that the largest stored value is a copy.
inline bool remove(node* root, int32_t x) {
  if (is_leaf(root)) return false;
  if (x == sentinel_value && kth(root, root->size - 1) != sentinel_value) return false;
  return remove_below(root, x);
}

// 1 + the number of stored values strictly below x.
inline int32_t rank(const node* t, int32_t x) {
  int32_t r = 1;
  while (t->size != 1) {
    if (t->child[0]->value < x) {
      r += t->child[0]->size;
      t = t->child[1];
    } else {
      t = t->child[0];
    }
  }
  return r;
}

// The value of the k-th leaf from the left: the k-th smallest stored value
// for 1 <= k <= count, the leftmost leaf for k <= 0, and the sentinel
// (2147483647) for any k beyond the stored values.
inline int32_t kth(const node* t, int32_t k) {
  while (t->size != 1) {
    if (t->child[0]->size < k) {
      k -= t->child[0]->size;
      t = t->child[1];
    } else {
      t = t->child[0];
    }
  }
  return t->value;
}

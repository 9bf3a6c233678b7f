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

#include "multiset/descent.h"
#include "multiset/node_pool.h"
#include "multiset/tuning.h"  // search_path_capacity, from the configuration
#include "multiset/weight_balance.h"

namespace rankset {

// The k-th leaf from the left, 1 <= k <= the leaves below t: a walk by
// leaf counts.
inline const node* leaf_at(const node* t, int32_t k) {
  descent::walk<descent::walk_kind::count> w{t, k};
  descent::walk_alone<descent::choice::branch>(w);
  return w.t;
}

// An update first records its search path, then refreshes that path bottom
// up. The search is a walk like a query's, so the store can run it in step
// with the queries read before the update, and the refresh then walks a
// known path with no direction to guess. The updates take the node pool the
// tree's nodes come from by reference.
//
// The recursive forms below do the same in one pass. They serve a path
// longer than `search_path` holds, which the weight balance keeps from
// happening (`longest_search`), so no tree shape can overrun the path.

// One level of the search for x, by the search rule, without a branch.
inline node* search_step(const node* t, int32_t x) { return t->child[t->child[0]->value < x]; }

// Turns the leaf t into the internal node above two new sibling leaves: x
// on the left, t's own value on the right. The search rule guarantees
// x <= t->value, so x always goes left.
inline void split_leaf(node_pool& nodes, node* t, int32_t x) {
  sibling_pair* p = nodes.new_pair(x, t->value);
  t->child[0] = &p->left;
  t->child[1] = &p->right;
  pushup_one<+1>(t);
}

// Removes the leaf child c of t: t takes over its other child's whole
// record, and the pair of them drops out of the tree, its slot waiting for
// the next insert. t itself is refreshed by its parent on the way up.
inline void remove_leaf(node_pool& nodes, node* t, const node* c) {
  sibling_pair* pair = slot_of(t->child[0]);
  *t = *t->child[t->child[0] == c];
  nodes.drop(pair);
}

// Adds one copy of x below t; the store must have two free nodes.
inline void insert_below(node_pool& nodes, node* t, int32_t x) {
  if (t->size == 1) {
    split_leaf(nodes, t, x);
  } else {
    if (t->child[0]->value < x) {
      insert_below(nodes, t->child[1], x);
    } else {
      insert_below(nodes, t->child[0], x);
    }
    pushup_one<+1>(t);
  }
  maintain(t);
}

// Removes the leftmost copy of x below the internal node t, if the search
// reaches one. Returns whether a leaf was removed.
inline bool remove_below(node_pool& nodes, node* t, int32_t x) {
  node* c = search_step(t, x);
  if (!is_leaf(c)) {
    if (!remove_below(nodes, c, x)) return false;
    pushup(t);
    maintain(t);
    return true;
  }
  if (c->value != x) return false;
  remove_leaf(nodes, t, c);
  return true;
}

// The nodes a search passes in the largest tree a pool can hold, the root
// and the leaf included: one more than the levels the weight condition
// allows over its leaves, the stored values' and the sentinel's.
inline constexpr int32_t longest_search = height_bound(largest_capacity + 1) + 1;

// The nodes a search for x passes, the root first and the leaf it reaches
// last, at most search_path_capacity of them (multiset/tuning.h). The
// default covers every tree of every capacity a store can be reserved for;
// a build that makes the path shorter sends the deeper updates to the
// recursive forms.
static_assert(default_search_path_capacity >= longest_search,
              "the default search path must hold every search the largest pool allows");
struct search_path {
  static constexpr int32_t capacity = search_path_capacity;
  static_assert(capacity >= 2, "a path holds at least the root and a leaf");
  node* at[capacity];
  int32_t length = 0;  // 0 when the search went deeper than capacity
};

// The search on its own branches on the direction (descent::choice).
// record_path goes on with a search that has recorded the n nodes above t:
// from t down, as find_path does from the root.
inline void record_path(node* t, int32_t n, int32_t x, search_path& p) {
  descent::recording<search_path>::finish(p, n, descent::search(t, x));
}

inline void find_path(node* root, int32_t x, search_path& p) { record_path(root, 0, x, p); }

// Whether the store below `root` holds as many values as the run's
// capacity allows. At the capacity its 2s + 1 nodes leave no two free in
// the pool for another insert.
inline bool store_full(const node_pool& nodes, const node* root) { return root->size - 1 >= nodes.capacity; }

// Adds one copy of x, given the search path of x. Returns false, changing
// nothing, when the store is full.
inline bool insert_along(node_pool& nodes, node* root, const search_path& p, int32_t x) {
  if (store_full(nodes, root)) return false;
  if (p.length == 0) {
    insert_below(nodes, root, x);
    return true;
  }
  node* t = p.at[p.length - 1];
  split_leaf(nodes, t, x);
  for (int32_t i = p.length - 2; i >= 0; --i) {
    t = p.at[i];
    pushup_one<+1>(t);
    maintain_on_path(t);
  }
  return true;
}

// Removes one copy of x, given the search path of x, if it is stored;
// otherwise changes nothing. A search for 2147483647 ends at the sentinel
// unless a copy is stored, so that key first checks that the largest stored
// value is a copy.
inline bool remove_along(node_pool& nodes, node* root, const search_path& p, int32_t x) {
  if (is_leaf(root)) return false;
  if (x == sentinel_value && leaf_at(root, root->size - 1)->value != sentinel_value) return false;
  if (p.length == 0) return remove_below(nodes, root, x);
  node* c = p.at[p.length - 1];
  if (c->value != x) return false;
  // The leaf's parent takes over its sibling, and every node above has one
  // leaf fewer. The largest values change only as far up as the path came
  // through right children: from the first node it leaves on the left, the
  // removed leaf was never the largest below. A rotation keeps a node's
  // leaves, so its largest value too, and rewrites records in place, so
  // the path's nodes stay where they were.
  node* t = p.at[p.length - 2];
  bool largest_removed = t->child[1] == c;
  remove_leaf(nodes, t, c);
  int32_t i = p.length - 3;
  for (; largest_removed && i >= 0 && p.at[i]->child[1] == p.at[i + 1]; --i) {
    t = p.at[i];
    pushup_one<-1>(t);
    maintain_on_path(t);
  }
  for (; i >= 0; --i) {
    t = p.at[i];
    pushup_one_fewer_same_largest(t);
    maintain_on_path(t);
  }
  return true;
}

// Adds one copy of x. Returns false, changing nothing, when the store is
// full.
inline bool insert(node_pool& nodes, node* root, int32_t x) {
  search_path p;
  find_path(root, x, p);
  return insert_along(nodes, root, p, x);
}

// Removes one copy of x if it is stored; otherwise changes nothing.
inline bool remove(node_pool& nodes, node* root, int32_t x) {
  search_path p;
  find_path(root, x, p);
  return remove_along(nodes, root, p, x);
}

}  // namespace rankset

// The node record of the leafy tree and the fixed pool it comes from.
//
// The pool bounds the values stored at once, not the inserts of a run: a
// tree of s values has 2s + 1 nodes (the sentinel leaf and two per value),
// so a pool of 1 + 2 x capacity nodes holds `store_capacity` values. The two
// nodes a remove drops out of the tree are kept on the `dropped` list, and
// the next nodes handed out take their slots first; `pm`, the next slot
// never yet used, advances only when that list is empty. Reused slots were
// in use a moment ago and are still in the cache, so a store that churns
// keeps its tree compact, and `pm` never passes the pool's end.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#ifndef RANKSET_CAPACITY
#define RANKSET_CAPACITY 100002
#endif

struct node {
  node* child[2];  // both null in a leaf, both set in an internal node
  int32_t value;   // leaf: the stored value; internal: the subtree's largest
  int32_t size;    // number of leaves in the subtree
};

inline constexpr int32_t sentinel_value = 2147483647;

// Values the store can hold at once: the sentinel takes one node, each
// stored value two.
inline constexpr int64_t store_capacity = RANKSET_CAPACITY;
static_assert(store_capacity >= 1, "the capacity must be positive");
static_assert(1 + 2 * store_capacity <= 2147483647,
              "subtree sizes must fit a signed 32-bit value");
inline constexpr std::size_t pool_size = 1 + 2 * static_cast<std::size_t>(store_capacity);

extern node pool[pool_size];
extern node* pm;
extern node* dropped;  // slots of nodes removes dropped, linked by child[1]

inline bool is_leaf(const node* t) { return t->child[0] == nullptr; }

// Pool slots ever handed out: the high-water mark of the store's nodes.
inline std::size_t pool_used() { return static_cast<std::size_t>(pm - pool); }

inline node* newnode(int32_t x) {
  node* t = dropped;
  if (t != nullptr) {
    dropped = t->child[1];
  } else {
    assert(pm < pool + pool_size && "node pool exhausted");
    t = pm++;
  }
  t->child[0] = t->child[1] = nullptr;
  t->value = x;
  t->size = 1;
  return t;
}

// Starts an empty store: the whole pool is free again and the returned
// sentinel leaf is the root for the rest of the run.
inline node* fresh_store() {
  pm = pool;
  dropped = nullptr;
  return newnode(sentinel_value);
}

// Keeps the slot of a node that has left the tree for a later newnode.
inline void drop(node* t) {
  t->child[1] = dropped;
  dropped = t;
}

inline void pushup(node* t) {
  if (is_leaf(t)) return;
  t->size = t->child[0]->size + t->child[1]->size;
  t->value = t->child[1]->value;
}


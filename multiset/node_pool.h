// The node record of the leafy tree and the fixed pool it comes from.
//
// `pm` counts the nodes handed out, in pool slots: the sentinel takes one
// and every insert two, whatever the removes, so the pool's length fixes the
// inserts allowed in one run and `pm` never passes its end. The two nodes a
// remove drops out of the tree are kept on the `dropped` list, and the next
// nodes handed out take their slots while there are any: slots that were in
// use a moment ago are still in the cache, where fresh ones are not, so a
// store that churns keeps its tree compact. The slot `pm` passes over then
// stays unused.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#ifndef RANKSET_INSERT_LIMIT
#define RANKSET_INSERT_LIMIT 100002
#endif

struct node {
  node* child[2];  // both null in a leaf, both set in an internal node
  int32_t value;   // leaf: the stored value; internal: the subtree's largest
  int32_t size;    // number of leaves in the subtree
};

inline constexpr int32_t sentinel_value = 2147483647;

// Inserts allowed in one run: the sentinel takes one node, each insert two.
inline constexpr int64_t insert_limit = RANKSET_INSERT_LIMIT;
static_assert(insert_limit >= 1, "the insert limit must be positive");
static_assert(1 + 2 * insert_limit <= 2147483647,
              "subtree sizes must fit a signed 32-bit value");
inline constexpr std::size_t pool_size = 1 + 2 * static_cast<std::size_t>(insert_limit);

extern node pool[pool_size];
extern node* pm;
extern node* dropped;  // slots of nodes removes dropped, linked by child[1]

inline bool is_leaf(const node* t) { return t->child[0] == nullptr; }

inline std::size_t pool_used() { return static_cast<std::size_t>(pm - pool); }

inline node* newnode(int32_t x) {
  assert(pm < pool + pool_size && "node pool exhausted");
  node* t = pm++;
  if (dropped != nullptr) {
    t = dropped;
    dropped = t->child[1];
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


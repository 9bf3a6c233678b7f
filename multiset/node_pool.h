// The node record of the leafy tree and the fixed pool it comes from.
//
// The two children of an internal node are siblings for as long as they
// are in the tree, so the pool hands them out together: each slot of the
// pool holds a pair of sibling nodes, `left` and `right`, and every
// internal node's children are the two nodes of one slot. A walk down the
// tree then finds the left child it compares with and the child it goes to
// side by side, in one cache line or two adjacent ones. Slot 0 holds the
// sentinel leaf, the root, alone.
//
// The pool bounds the values stored at once, not the inserts of a run: a
// tree of s values has 2s + 1 nodes (the sentinel leaf and one pair per
// value), so a pool of 1 + 2 x capacity nodes, in 1 + capacity slots,
// holds `capacity` values. The pool is one array, placed in the store's
// block of memory before the first run (engine/store.h, place); no
// operation grows it or gives it back. The pair a remove drops out of the
// tree goes on the pool's `dropped` list, and the next pair handed out
// takes its slot first; `pm`, the next slot never yet used, advances only
// when that list is empty. Reused slots were in use a moment ago and are
// still in the cache, so a store that churns keeps its tree compact, and
// `pm` never passes the pool's end. The pool is part of the store, and the
// tree code is handed it by reference.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace rankset {

// One node of the leafy tree: a leaf holding a stored value, or an internal
// node over two children.
struct node {
  node* child[2];  // both null in a leaf, both set in an internal node
  int32_t value;   // leaf: the stored value; internal: the subtree's largest
  int32_t size;    // number of leaves in the subtree
};

inline constexpr int32_t sentinel_value = 2147483647;

// The most values a store can be reserved for. The sentinel takes one node
// and each stored value two, and subtree sizes are signed 32-bit; the weight
// balance's arithmetic bounds it a little further (weight_balance.h).
inline constexpr int64_t largest_capacity = 1073741822;
static_assert(1 + 2 * largest_capacity <= 2147483647, "subtree sizes must fit a signed 32-bit value");

// Two sibling nodes in one 48-byte slot: an internal node's child[0] is a
// slot's `left` and its child[1] the same slot's `right`. Half the slots
// straddle two cache lines; giving each a whole 64-byte line spares that,
// but measured no faster on stores of 10^3 to 10^7 values, whatever the
// capacity, for a third more memory (bench/results/pair_slots.md).
struct alignas(16) sibling_pair {
  node left;
  node right;
};
// Nodes the pool holds for a capacity, and the slots they take: the
// sentinel's and one per stored value.
inline constexpr std::size_t pool_size(int64_t capacity) { return 1 + 2 * static_cast<std::size_t>(capacity); }
inline constexpr std::size_t pool_slots(int64_t capacity) { return 1 + static_cast<std::size_t>(capacity); }

inline bool is_leaf(const node* t) { return t->child[0] == nullptr; }

// The slot whose left node is t. A slot and its first member share their
// address.
inline sibling_pair* slot_of(node* left) { return reinterpret_cast<sibling_pair*>(left); }

inline void make_leaf(node* t, int32_t x) {
  t->child[0] = t->child[1] = nullptr;
  t->value = x;
  t->size = 1;
}

// The node pool: its slots, which of them are free (those from `pm` on,
// never yet used, and those on the `dropped` list) and how many values the
// run may store.
struct node_pool {
  sibling_pair* pool = nullptr;     // the pool's first slot: null until the store is placed
  sibling_pair* pm = nullptr;       // the next slot never yet handed out
  sibling_pair* dropped = nullptr;  // slots of pairs removes dropped, linked by left.child[1]
  // The run's limit on the values stored at once. The pool has at least
  // pool_slots(capacity) slots.
  int64_t capacity = 0;

  // Starts an empty store: the whole pool is free again and the returned
  // sentinel leaf, alone in slot 0, is the root for the rest of the run.
  node* fresh_store() {
    assert(pool != nullptr && "the store is placed before its first run");
    pm = pool + 1;
    dropped = nullptr;
    make_leaf(&pool[0].left, sentinel_value);
    make_leaf(&pool[0].right, 0);
    return &pool[0].left;
  }

  // Two new sibling leaves, holding x and y: a freed slot if there is one,
  // else the next fresh one.
  sibling_pair* new_pair(int32_t x, int32_t y) {
    sibling_pair* p = dropped;
    if (p != nullptr) {
      dropped = p->left.child[1] == nullptr ? nullptr : slot_of(p->left.child[1]);
    } else {
      assert(pm < pool + pool_slots(capacity) && "node pool exhausted");
      p = pm++;
    }
    make_leaf(&p->left, x);
    make_leaf(&p->right, y);
    return p;
  }

  // Keeps the slot of a pair that has left the tree for a later new_pair.
  void drop(sibling_pair* p) {
    p->left.child[1] = dropped == nullptr ? nullptr : &dropped->left;
    dropped = p;
  }

  // Nodes' worth of the slots ever handed out since fresh_store, the
  // sentinel's counting one: the high-water mark of the store's nodes.
  std::size_t pool_used() const {
    assert(pm > pool && "a store has been started");
    return 2 * static_cast<std::size_t>(pm - pool) - 1;
  }
};

// Refreshes the internal node t from its children: its size and largest
// value. The plain form, for any change below t.
inline void pushup(node* t) {
  assert(!is_leaf(t) && "only an internal node has children to refresh it from");
  t->size = t->child[0]->size + t->child[1]->size;
  t->value = t->child[1]->value;
}

// What pushup gives an update's path, from t's own record: one leaf more
// (change +1) or one fewer (change -1) below t, and its largest value. An
// insert keeps the largest value, since it goes in below a leaf at least as
// large; a remove may have taken the right side's, so that one is read
// again. Turning a leaf into a node over two is an insert too: its size
// goes from 1 to 2, and its value is already the larger leaf's.
template <int32_t change>
inline void pushup_one(node* t) {
  static_assert(change == 1 || change == -1, "an update adds or removes one leaf");
  t->size += change;
  if constexpr (change < 0) t->value = t->child[1]->value;
  assert(t->size == t->child[0]->size + t->child[1]->size && t->value == t->child[1]->value);
}

// What pushup gives a node above a removed leaf that was not its largest:
// one leaf fewer, and the largest value it has.
inline void pushup_one_fewer_same_largest(node* t) {
  --t->size;
  assert(t->size == t->child[0]->size + t->child[1]->size && t->value == t->child[1]->value);
}

}  // namespace rankset

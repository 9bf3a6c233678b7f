// The weight-balance step of the leafy tree.
//
// Each child of an internal node must hold at least a quarter of its leaves
// (alpha = 1/4). An update refreshes every node of its search path,
// bottom-up, and then has `maintain_on_path` look at it: one unsigned
// comparison (`has_light_side`) tells whether either side has become
// light, and only then does `maintain` run its two exact tests and repair
// the light side with one or two in-place rotations. The recursive forms of
// the updates call `maintain` itself on every node they refresh. Either way
// the height stays logarithmic whatever the order of the input
// (`height_bound`), and the root node keeps its identity.
//
// maintain's tests are done in exact 64-bit integer arithmetic:
//   light side:       4 * child size < size         (size * alpha > child)
//   double rotation:  3 * inner size >= 2 * heavy   (inner >= heavy * 2/3)
// Sizes are at most the largest pool's length, below 2^31, so the products
// cannot overflow. A rotation moves node records between the two slots it
// touches rather than relinking them, so that siblings stay in one slot.
#pragma once

#include <cassert>
#include <cstdint>

#include "multiset/node_pool.h"
#include "multiset/tuning.h"  // keeps_balance, from the configuration

namespace rankset {

// The most levels below the root of a tree of `leaves` leaves in which every
// internal node meets the weight condition. A child of a node of s leaves
// holds at least s / 4 (4 * child >= s), so the larger child holds at most
// 3s / 4, and being a whole number, at most floor(3s / 4). The height of a
// tree of s leaves is then at most one more than that of one of
// floor(3s / 4), and a single leaf has none: about log_{4/3} of the leaves.
inline constexpr int32_t height_bound(int64_t leaves) {
  int32_t h = 0;
  for (; leaves > 1; leaves = leaves * 3 / 4) ++h;
  return h;
}

// Single rotation at t that moves leaves from the heavy child
// t->child[1 - d] towards the light side d. t stays the subtree's top node
// and the heavy child's node H becomes the new child on side d:
//   d = 0: (L, H(a, b))  becomes  (H(L, a), b)
//   d = 1: (H(a, b), L)  becomes  (a, H(b, L))
// Siblings share a slot, so the rotation moves records rather than links:
// t's slot, which held L and H, takes H and the outer grandchild; H's slot,
// which held a and b, takes L and the inner grandchild. t's own links stay
// as they are, and so do those inside every record moved, which point to
// slots that do not move.
inline void rotate(node* t, int d) {
  node* h = t->child[1 - d];
  assert(!is_leaf(h));
  sibling_pair* below = slot_of(h->child[0]);  // H's children, a and b
  node* side[2] = {&below->left, &below->right};
  node light = *t->child[d];
  node inner = *h->child[d];
  node outer = *h->child[1 - d];
  node* top = t->child[d];  // where H goes: the light side of t's slot
  *t->child[1 - d] = outer;
  *side[d] = light;
  *side[1 - d] = inner;
  top->child[0] = side[0];
  top->child[1] = side[1];
  pushup(top);
  pushup(t);
}

// Restores the weight condition at the internal node t, whose size and
// value are fresh. The left side is tested first; both tests are strict.
// The benchmarks' unbalanced build (keeps_balance false) never rotates.
inline void maintain(node* t) {
  assert(!is_leaf(t) && "only an internal node has sides to balance");
  if constexpr (!keeps_balance) return;
  int64_t s = t->size;
  // pushup has just refreshed t, so the right child holds s - left leaves.
  int64_t left = t->child[0]->size;
  assert(left + t->child[1]->size == s);
  int d;
  if (4 * left < s) {
    d = 0;
  } else if (4 * (s - left) < s) {
    d = 1;
  } else {
    return;
  }
  node* heavy = t->child[1 - d];
  node* inner = heavy->child[d];
  // When the inner grandchild holds at least 2/3 of the heavy child, a
  // single rotation would only move the imbalance; lift it first.
  if (3 * int64_t{inner->size} >= 2 * int64_t{heavy->size}) rotate(heavy, 1 - d);
  rotate(t, d);
}

// Whether maintain's tests find a light side at a node of s leaves whose
// left child holds `left`: 4 * left < s or 4 * (s - left) < s. Both at once
// in one unsigned comparison: 4 * left - s lies in [0, 2s] exactly when
// neither holds. A tree has fewer than 2^30 leaves, so 4 * left - s, from
// -s to 3s, stays apart modulo 2^32, and below 0 it wraps to more than 2s.
static_assert(4 * (largest_capacity + 1) < (int64_t{1} << 32), "4 * size must fit 32 unsigned bits");
inline bool has_light_side(int32_t s, int32_t left) {
  uint32_t size = static_cast<uint32_t>(s);
  return 4 * static_cast<uint32_t>(left) - size > 2 * size;
}

// maintain for the nodes of an update's path, which must agree with it:
// the one comparison of has_light_side, and maintain itself, with its two
// tests, only where that finds a light side. Elsewhere maintain would
// return without rotating. t is internal.
inline void maintain_on_path(node* t) {
  assert(!is_leaf(t));
  if (has_light_side(t->size, t->child[0]->size)) [[unlikely]]
    maintain(t);
}

}  // namespace rankset

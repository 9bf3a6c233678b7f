// A sorted copy of the tree's leaves, for long runs of queries.
//
// Between two updates the leaves do not change, so a long run of queries
// can be answered from an array of the leaf values in order (the sentinel
// last) instead of from the tree. Rank, predecessor and successor become one
// binary search over a compact array, whose upper levels stay in the cache,
// and the k-th value becomes one index. The answers are exactly the tree
// walks': the search finds the leftmost leaf whose value is at least the
// key, as the tree's search rule does, and the index of that leaf is the
// number of leaves passed on the left.
//
// Taking the copy costs one pass over the tree, so the driver takes it only
// once the queries since the last update are at least as many as the stored
// values (`worth_capturing`); a run of updates then pays at most about one
// copied leaf per query answered.
#pragma once

#include <cassert>
#include <cstdint>

#include "leafy_tree.h"
#include "order_queries.h"

struct sorted_leaves {
  // Every insert adds one leaf to the sentinel's.
  static constexpr int64_t capacity = store_capacity + 1;

  int32_t count = 0;  // leaves copied, the sentinel included; 0 when stale
  int32_t v[capacity];
};

// Whether a run of `queries_in_run` queries since the last update makes a
// copy of the tree below `root` pay for itself. An empty store's walks end
// at the root, which no copy can beat.
inline bool worth_capturing(const node* root, int64_t queries_in_run) {
  return queries_in_run >= root->size && !is_leaf(root);
}

namespace sorted_leaves_detail {

inline int32_t* copy_leaves(const node* t, int32_t* out) {
  // The tree's height is logarithmic, so the recursion stays shallow.
  while (!is_leaf(t)) {
    out = copy_leaves(t->child[0], out);
    t = t->child[1];
  }
  *out++ = t->value;
  return out;
}

}  // namespace sorted_leaves_detail

// Copies the leaves below root, in order, into s.
inline void capture(sorted_leaves& s, const node* root) {
  int32_t* end = sorted_leaves_detail::copy_leaves(root, s.v);
  s.count = static_cast<int32_t>(end - s.v);
  assert(s.count == root->size && s.v[s.count - 1] == sentinel_value);
}

// Answers qs[0..count) into answers[0..count) from a fresh copy.
//
// The searches run sixteen at a time in lockstep. Every search over the
// same array takes the same number of halving steps, so the lanes stay in
// step to the end, and their loads are independent of one another, which
// keeps several cache misses in flight on large stores. The kinds come in
// random order, so nothing branches on them: a k-th query searches too,
// for nothing, and each answer is picked with masks.
inline void answer_from_leaves(const sorted_leaves& s, const query* qs, int32_t count,
                               int32_t* answers) {
  assert(s.count >= 1);
  const int32_t* a = s.v;
  const int32_t n = s.count;
  constexpr int32_t lanes = 16;
  int32_t key[lanes], at[lanes];
  for (int32_t base = 0; base < count; base += lanes) {
    const int32_t m = count - base < lanes ? count - base : lanes;
    const query* q = qs + base;
    for (int32_t j = 0; j < m; ++j) {
      key[j] = search_key(q[j]);
      at[j] = 0;
    }
    // Leftmost position whose value is at least the key; the sentinel
    // guarantees one. Each step keeps the half that must hold it.
    for (int32_t len = n; len > 1;) {
      int32_t half = len / 2;
      for (int32_t j = 0; j < m; ++j) at[j] += a[at[j] + half] < key[j] ? half : 0;
      len -= half;
    }
    for (int32_t j = 0; j < m; ++j) {
      int32_t p = at[j] + (a[at[j]] < key[j]);  // leaves below the key
      int32_t kind = q[j].kind;
      // k-th: the k-th leaf, k clamped to the leaves; predecessor: the leaf
      // before p, or the first; successor: the leaf at p.
      int32_t k = q[j].x < 1 ? 1 : (q[j].x > n ? n : q[j].x);
      int32_t i = pick(mask_of(kind == query_predecessor), p - (p > 0), p);
      i = pick(mask_of(kind == query_kth), k - 1, i);
      answers[base + j] = pick(mask_of(kind == query_rank), p + 1, a[i]);
    }
  }
}

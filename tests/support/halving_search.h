// The plain binary search over the sorted copy of the leaves, for the
// tests: the path that answer_from_leaves's search levels must agree with.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/order_queries.h"
#include "engine/sorted_leaves.h"

namespace rankset {

// The same answers by plain binary search over the copy, sixteen searches
// in lockstep: the path the search levels must agree with.
inline void answer_from_leaves_by_halving(const sorted_leaves& s, const query* qs, int32_t count, int32_t* answers) {
  using namespace sorted_leaves_detail;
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
      answers[base + j] = pick(mask_of(q[j].kind == query_kth), kth_leaf(s, q[j].x), answer_at(a, q[j], p));
    }
  }
}

}  // namespace rankset

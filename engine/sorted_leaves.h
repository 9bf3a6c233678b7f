// A sorted copy of the tree's leaves, for long runs of queries.
//
// Between two updates the leaves do not change, so a long run of queries
// can be answered from an array of the leaf values in order (the sentinel
// last) instead of from the tree. The k-th value becomes one index, and
// rank, predecessor and successor one search for the leftmost leaf whose
// value is at least the key, as the tree's search rule finds it; its index
// is the number of leaves passed on the left.
//
// The search runs over a static search tree laid over the copy. The copy
// is cut into blocks of 16 values, one cache line each. Each level above
// holds one block per group of 17 blocks of the level below: the largest
// values of the group's first 16 members. A search reads one line per
// level, about log17 of the leaves deep (5 lines for 10^5 leaves, where a
// binary search reads 17 values far apart), and picks the member by
// counting the values below the key, with no branch. A plain binary search
// over the copy gives the same answers; tests compare the two
// (tests/support/halving_search.h).
//
// Taking the copy costs one pass over the tree, so the store takes it only
// once the queries since the last update are at least a quarter as many as
// the stored values (`worth_capturing`), and drops it at the next update.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/order_queries.h"
#include "multiset/leafy_tree.h"

namespace rankset {

namespace sorted_leaves_detail {

inline constexpr int32_t block = 16;          // values per block: one cache line
inline constexpr int32_t fanout = block + 1;  // members of a block's group below

inline constexpr int64_t blocks_for(int64_t values, int64_t per) { return (values + per - 1) / per; }

// Blocks of all the levels above a level of `below` blocks, up to the one
// root block, and the number of those levels.
inline constexpr int64_t upper_blocks(int64_t below) {
  int64_t blocks = 0;
  for (; below > 1; below = blocks_for(below, fanout)) blocks += blocks_for(below, fanout);
  return blocks;
}
inline constexpr int32_t upper_levels(int64_t below) {  // not run: evaluated at compile time
  int32_t levels = 0;
  for (; below > 1; below = blocks_for(below, fanout)) ++levels;
  return levels;
}

// The leaves a copy holds for a store of `capacity` values: every stored
// value has a leaf, and so does the sentinel. The bottom level pads them to
// whole blocks.
inline constexpr int64_t leaves_for(int64_t capacity) { return capacity + 1; }
inline constexpr int64_t bottom_blocks(int64_t capacity) { return blocks_for(leaves_for(capacity), block); }

}  // namespace sorted_leaves_detail

// The copy's two arrays, in the store's block of memory, sized by the
// capacity it was placed for (`bottom_values` and `upper_values`); the rest
// is small and lives in the store object itself.
struct sorted_leaves {
  static constexpr int32_t max_levels = 12;

  int32_t count = 0;   // leaves copied, the sentinel included; 0 when stale
  int32_t levels = 0;  // levels above the bottom
  // The levels above the bottom, the root's first, are each a run of
  // blocks; level i from the root starts at block start[i] of `upper`.
  int32_t start[max_levels] = {};
  // The copy, padded with 2147483647 to whole blocks: the bottom level.
  int32_t* v = nullptr;
  int32_t* upper = nullptr;
  int64_t room = 0;  // the leaves v holds, padding aside

  // The values of the two arrays for a store of `capacity` values.
  static constexpr std::size_t bottom_values(int64_t capacity) {
    return static_cast<std::size_t>(sorted_leaves_detail::bottom_blocks(capacity)) * sorted_leaves_detail::block;
  }
  static constexpr std::size_t upper_values(int64_t capacity) {
    using namespace sorted_leaves_detail;
    return static_cast<std::size_t>(upper_blocks(bottom_blocks(capacity)) + 1) * block;
  }
};

// Leaf positions, the copy's indexes and its levels must serve the largest
// store: its positions and the bottom level's indexes are signed 32-bit,
// and its levels fit `start`.
static_assert(sorted_leaves::bottom_values(largest_capacity) <= 2147483647,
              "the copy's positions must fit a signed 32-bit value");
static_assert(sorted_leaves_detail::upper_levels(sorted_leaves_detail::bottom_blocks(largest_capacity)) <=
                  sorted_leaves::max_levels,
              "the search levels over the largest copy must fit its start table");

// Whether a run of `queries_in_run` queries since the last update makes a
// copy of the tree below `root` pay for itself: once the run holds a
// quarter as many queries as the tree has leaves. A query answered from
// the copy costs a fraction of a walk, so the copy pays long before the run
// is as long as the tree is large; and runs that stop just past the mark
// pay at most about four copied leaves per query answered. An empty
// store's walks end at the root, which no copy can beat.
inline bool worth_capturing(const node* root, int64_t queries_in_run) {
  return queries_in_run * capture_share >= root->size && !is_leaf(root);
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

// The number of the 16 values at p that are below key: the plain count,
// which count_below must agree with.
inline int32_t count_below_plain(const int32_t* p, int32_t key) {
  int32_t c = 0;
  for (int32_t j = 0; j < block; ++j) c += p[j] < key;
  return c;
}

// The same count without a branch. A block is sorted, so the values below
// key are a prefix of it: with SSE2 (the x86-64 baseline) the sixteen
// compares are packed to one bit each, in order, and the count is the
// number of trailing ones. Elsewhere the plain loop.
#if defined(__SSE2__)
inline int32_t count_below(const int32_t* p, int32_t key) {
  const __m128i k = _mm_set1_epi32(key);
  auto below = [&](int32_t j) { return _mm_cmplt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j)), k); };
  const __m128i low = _mm_packs_epi32(below(0), below(4));
  const __m128i high = _mm_packs_epi32(below(8), below(12));
  const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
  assert((bits & (bits + 1)) == 0 && "the values below key are a prefix of a sorted block");
  return std::countr_one(bits);
}
#else
inline int32_t count_below(const int32_t* p, int32_t key) { return count_below_plain(p, key); }
#endif

// Lays the levels above the bottom over the copy in s.
inline void build_levels(sorted_leaves& s) {
  // Blocks per level, the bottom first.
  int64_t blocks[sorted_leaves::max_levels + 1];
  int32_t above = 0;
  blocks[0] = blocks_for(s.count, block);
  while (blocks[above] > 1) {
    blocks[above + 1] = blocks_for(blocks[above], fanout);
    ++above;
  }
  assert(above <= sorted_leaves::max_levels);
  s.levels = above;
  // Level h above the bottom is level above - h from the root.
  int64_t at = 0;
  for (int32_t h = above; h >= 1; --h) {
    s.start[above - h] = static_cast<int32_t>(at);
    at += blocks[h];
  }
  // The largest value below block b of level h (the bottom is 0) is the
  // largest of its last member; the last block of the bottom ends with the
  // sentinel or its padding, both 2147483647.
  auto largest = [&](int32_t h, int64_t b) {
    for (; h > 0; --h) {
      int64_t last = b * fanout + block;
      b = last < blocks[h - 1] ? last : blocks[h - 1] - 1;
    }
    return s.v[b * block + block - 1];
  };
  for (int32_t h = 1; h <= above; ++h) {
    int32_t* level = s.upper + int64_t{s.start[above - h]} * block;
    for (int64_t b = 0; b < blocks[h]; ++b) {
      for (int32_t j = 0; j < block; ++j) {
        int64_t member = b * fanout + j;
        level[b * block + j] = member < blocks[h - 1] ? largest(h - 1, member) : sentinel_value;
      }
    }
  }
}

// The answer of query q, given p, the number of leaves below its key.
inline int32_t answer_at(const int32_t* v, const query& q, int32_t p) {
  // predecessor: the leaf before p, or the first; successor: the leaf at p.
  int32_t i = pick(mask_of(q.kind == query_predecessor), p - (p > 0), p);
  return pick(mask_of(q.kind == query_rank), p + 1, v[i]);
}

// The k-th leaf, k clamped to the leaves.
inline int32_t kth_leaf(const sorted_leaves& s, int32_t k) { return s.v[(k < 1 ? 1 : (k > s.count ? s.count : k)) - 1]; }

}  // namespace sorted_leaves_detail

// Copies the leaves below root, in order, into s and lays the search levels
// over them. The copy must have room for every leaf: a tree of m leaves
// takes 2m - 1 nodes, so a copy sized by the store's capacity holds every
// leaf of its full pool.
inline void capture(sorted_leaves& s, const node* root) {
  using namespace sorted_leaves_detail;
  assert(root->size <= s.room && "the copy holds every leaf of the store");
  int32_t* end = copy_leaves(root, s.v);
  s.count = static_cast<int32_t>(end - s.v);
  assert(s.count == root->size && s.v[s.count - 1] == sentinel_value);
  for (int64_t i = s.count; i < blocks_for(s.count, block) * block; ++i) s.v[i] = sentinel_value;
  build_levels(s);
}

// Answers qs[0..count) into answers[0..count) from a fresh copy.
//
// The k-th queries are answered by index at once; the others search,
// copy_search_lanes at a time in lockstep. Every search over the same copy takes the same
// number of levels, so the lanes stay in step to the end, and their loads
// are independent of one another, which keeps several cache misses in
// flight on large stores; each lane also prefetches the line it reads
// next. The kinds come in random order, so the split and the answers are
// made with masks, not branches.
inline void answer_from_leaves(const sorted_leaves& s, const query* qs, int32_t count, int32_t* answers) {
  using namespace sorted_leaves_detail;
  assert(s.count >= 1);
  constexpr int32_t chunk = lane_chunk;
  constexpr int32_t lanes = copy_search_lanes;
  int32_t searching[chunk + 1], indexing[chunk + 1];
  for (int32_t base = 0; base < count; base += chunk) {
    const int32_t end = count - base < chunk ? count : base + chunk;
    int32_t ns = 0, nk = 0;
    for (int32_t i = base; i < end; ++i) {
      bool kth = qs[i].kind == query_kth;
      searching[ns] = i;
      indexing[nk] = i;
      ns += !kth;
      nk += kth;
    }
    for (int32_t j = 0; j < nk; ++j) answers[indexing[j]] = kth_leaf(s, qs[indexing[j]].x);
    for (int32_t first = 0; first < ns; first += lanes) {
      const int32_t m = ns - first < lanes ? ns - first : lanes;
      const int32_t* picked = searching + first;
      int32_t key[lanes];
      int64_t at[lanes];  // block of the level being searched
      for (int32_t j = 0; j < m; ++j) {
        key[j] = search_key(qs[picked[j]]);
        at[j] = 0;
      }
      for (int32_t l = 0; l < s.levels; ++l) {
        const int32_t* level = s.upper + int64_t{s.start[l]} * block;
        const int32_t* next = l + 1 < s.levels ? s.upper + int64_t{s.start[l + 1]} * block : s.v;
        for (int32_t j = 0; j < m; ++j) {
          at[j] = at[j] * fanout + count_below(level + at[j] * block, key[j]);
          descent::prefetch(next + at[j] * block);
        }
      }
      for (int32_t j = 0; j < m; ++j) {
        int32_t p = static_cast<int32_t>(at[j] * block) + count_below(s.v + at[j] * block, key[j]);
        assert(p < s.count);
        answers[picked[j]] = answer_at(s.v, qs[picked[j]], p);
      }
    }
  }
}

}  // namespace rankset

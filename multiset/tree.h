// A store's state at the head of its block of memory, and the way in to it
// for the code inside the project that works on the tree directly: the
// filter's engine, which walks many searches at once, and the tests.
//
// The block of a store of capacity c is laid out as
//   [ tree: 64 bytes ][ the node pool's 1 + c slots, on whole cache lines ]
// and rankset::multiset holds only a pointer to its head, so that the
// public header names no type of the implementation and a move is a
// pointer's. The filter's engine places more after it, in the same block.
#pragma once

#include <cstddef>
#include <cstdint>

#include <new>

#include "multiset/node_pool.h"
#include "multiset/tuning.h"  // large_pages_from
#include "rankset/multiset.h"
#include "streams/large_pages.h"
#include "streams/reserved_memory.h"

namespace rankset {

namespace detail {

struct tree {
  node_pool nodes;
  std::size_t bytes = 0;  // the block's length
  bool owned = false;     // reserved by the store, which gives it back

  // The root: the sentinel's slot, the pool's first, holds it for the
  // store's whole life.
  node* root() const { return &nodes.pool[0].left; }
  int64_t stored() const { return root()->size - 1; }
};

inline constexpr std::size_t head_bytes = 64;
static_assert(sizeof(tree) <= head_bytes, "the state fits the head of the block");

inline constexpr std::size_t whole_lines(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

// The bytes of the block of a store of `capacity` values, 1 to
// largest_capacity: the head and the pool's slots.
inline constexpr std::size_t tree_bytes(int64_t capacity) {
  return head_bytes + whole_lines(pool_slots(capacity) * sizeof(sibling_pair));
}

// Starts an empty store of `capacity` values in `block`, of `bytes` bytes,
// at least tree_bytes(capacity), aligned to a cache line.
inline tree* start_tree(void* block, std::size_t bytes, int64_t capacity, bool owned) {
  tree* t = new (block) tree;
  t->nodes.pool = reinterpret_cast<sibling_pair*>(static_cast<unsigned char*>(block) + head_bytes);
  t->nodes.capacity = capacity;
  t->bytes = bytes;
  t->owned = owned;
  t->nodes.fresh_store();
  return t;
}

// Asks for large pages for the pool's slots from large_pages_from bytes
// into the block on (multiset/tuning.h), of a pool of `capacity` values. The
// block, reserved by reserve_memory_for_large_pages with that offset,
// starts them on a large page; the small pages before it serve small
// stores, which would fill only part of a large page.
inline void advise_large_slots(const tree& t, int64_t capacity) noexcept {
  unsigned char* block = reinterpret_cast<unsigned char*>(t.nodes.pool) - head_bytes;
  std::size_t pool_end = head_bytes + pool_slots(capacity) * sizeof(sibling_pair);
  if (pool_end <= large_pages_from) return;
  advise_large_pages(block + large_pages_from, pool_end - large_pages_from);
}

// Gives back the block of a store that reserved its own.
inline void release_tree(tree* t) noexcept {
  if (t != nullptr && t->owned) release_memory(t, t->bytes);
}

struct tree_access {
  static tree* of(const multiset& s) { return s.tree_; }
  // Makes s the empty store of `capacity` values in `block`, which it
  // never frees, without the checks of the public constructor: for the
  // filter's engine, which lays out its own block.
  static void place(multiset& s, void* block, std::size_t bytes, int64_t capacity) noexcept;
};

}  // namespace detail

}  // namespace rankset

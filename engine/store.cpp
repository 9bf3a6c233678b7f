// The store's parts kept out of the driver's loop: its block of memory and
// where its parts lie in it, the searches an update runs alone, the insert,
// and the walks for the cache of the operations read ahead.
#include "engine/store.h"

#include <cerrno>

#include "streams/reserved_memory.h"

namespace rankset {

namespace {

// Where the parts of a store for a capacity lie in its block of memory,
// in bytes from its start: the container's first, then the sorted copy and
// its search levels, each on a cache line of its own.
struct store_layout {
  std::size_t copy, upper, bytes;
};

constexpr store_layout layout_for(int64_t capacity) {
  using detail::whole_lines;
  store_layout l{};
  l.copy = detail::tree_bytes(capacity);
  l.upper = l.copy + whole_lines(sorted_leaves::bottom_values(capacity) * sizeof(int32_t));
  l.bytes = l.upper + sorted_leaves::upper_values(capacity) * sizeof(int32_t);
  return l;
}

}  // namespace

std::size_t store_bytes(int64_t capacity) { return layout_for(capacity).bytes; }

int store::reserve(int64_t capacity) {
  if (capacity < 1 || capacity > largest_capacity) return EINVAL;
  if (capacity > placed_) {
    int error = 0;
    void* block = reserve_memory_for_large_pages(store_bytes(capacity), large_pages_from, error);
    if (block == nullptr) return error;
    give_back();
    place(block, capacity);
    limit(capacity);
    detail::advise_large_slots(*detail::tree_access::of(tree_), capacity);
    return 0;
  }
  limit(capacity);
  return 0;
}

void store::give_back() noexcept {
  if (block_ == nullptr) return;
  tree_ = multiset();
  release_memory(block_, store_bytes(placed_));
  block_ = nullptr;
  placed_ = 0;
}

void store::place(void* block, int64_t capacity) {
  assert(capacity >= 1 && capacity <= largest_capacity);
  const store_layout l = layout_for(capacity);
  auto* bytes = static_cast<unsigned char*>(block);
  block_ = block;
  leaves_.v = reinterpret_cast<int32_t*>(bytes + l.copy);
  leaves_.upper = reinterpret_cast<int32_t*>(bytes + l.upper);
  leaves_.room = sorted_leaves_detail::leaves_for(capacity);
  placed_ = capacity;
}

// A new container over the same block: its state is rewritten, and the
// pool's slots are all free again.
void store::limit(int64_t capacity) {
  assert(capacity >= 1 && capacity <= placed_ && "the limit fits the block");
  detail::tree_access::place(tree_, block_, detail::tree_bytes(placed_), capacity);
  root_ = nodes().fresh_store();
  tree_changes();
}

void store::search_alone(int32_t x) { find_path(root_, x, path_); }

bool store::insert_along_out_of_loop(int32_t x) { return insert_along(nodes(), root_, path_, x); }

// The searches read_ahead chooses, walked in step.
void store::warm_paths(const query* ops, int32_t count) {
  query walks[largest_group];
  int32_t m = ahead_.choice.choose(ops, count, walks);
  if (m == 0) return;
  ahead_.walked ^= walk_for_the_cache(root_, walks, m);
}

}  // namespace rankset

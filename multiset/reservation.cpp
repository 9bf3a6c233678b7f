// The constructors of rankset::multiset that check their arguments and
// reserve memory, and so may throw: the capacity's range, the caller's
// block, the reservation from the system and the copy. Apart from the
// rest of the container (multiset.cpp), so that a program that places its
// store itself, as the filter does, links no exception machinery.
#include <cstring>
#include <new>
#include <stdexcept>

#include "multiset/tree.h"
#include "rankset/multiset.h"
#include "streams/reserved_memory.h"

namespace rankset {

using detail::tree;

namespace {

void check_capacity(std::size_t capacity) {
  if (capacity < 1 || capacity > multiset::max_capacity) {
    throw std::length_error("rankset::multiset: capacity must be from 1 to 1073741822");
  }
}

// A block the store reserves itself, with the large-page advice the
// filter's takes too.
tree* reserve_tree(int64_t capacity) {
  std::size_t bytes = detail::tree_bytes(capacity);
  int error = 0;
  void* block = reserve_memory_for_large_pages(bytes, large_pages_from, error);
  if (block == nullptr) throw std::bad_alloc();
  tree* t = detail::start_tree(block, bytes, capacity, true);
  detail::advise_large_slots(*t, capacity);
  return t;
}

// Moves a pointer into `from`'s pool to the same place in `to`'s.
node* relocated(node* p, const sibling_pair* from, sibling_pair* to) {
  if (p == nullptr) return nullptr;
  auto offset = reinterpret_cast<const unsigned char*>(p) - reinterpret_cast<const unsigned char*>(from);
  return reinterpret_cast<node*>(reinterpret_cast<unsigned char*>(to) + offset);
}

}  // namespace

multiset::size_type multiset::bytes_for(size_type capacity) {
  check_capacity(capacity);
  return detail::tree_bytes(static_cast<int64_t>(capacity));
}

multiset::multiset(size_type capacity) {
  check_capacity(capacity);
  tree_ = reserve_tree(static_cast<int64_t>(capacity));
}

multiset::multiset(void* block, size_type bytes, size_type capacity) {
  size_type needed = bytes_for(capacity);
  if (block == nullptr) throw std::invalid_argument("rankset::multiset: the block is null");
  if (reinterpret_cast<std::uintptr_t>(block) % 64 != 0) {
    throw std::invalid_argument("rankset::multiset: the block is not aligned to 64 bytes");
  }
  if (bytes < needed) throw std::invalid_argument("rankset::multiset: the block is shorter than bytes_for(capacity)");
  tree_ = detail::start_tree(block, bytes, static_cast<int64_t>(capacity), false);
}

// The copy takes the source's slots as they are, the tree's and the free
// ones, and moves every link to the same place in its own pool: the same
// shape, in time linear in the slots ever used.
multiset::multiset(const multiset& other) {
  const tree* from = other.tree_;
  if (from == nullptr) return;
  tree* to = reserve_tree(from->nodes.capacity);
  const sibling_pair* old_pool = from->nodes.pool;
  sibling_pair* pool = to->nodes.pool;
  std::size_t used = static_cast<std::size_t>(from->nodes.pm - old_pool);
  std::memcpy(static_cast<void*>(pool), old_pool, used * sizeof(sibling_pair));
  for (std::size_t i = 0; i < used; ++i) {
    for (node* n : {&pool[i].left, &pool[i].right}) {
      n->child[0] = relocated(n->child[0], old_pool, pool);
      n->child[1] = relocated(n->child[1], old_pool, pool);
    }
  }
  to->nodes.pm = pool + used;
  to->nodes.dropped = from->nodes.dropped == nullptr ? nullptr : pool + (from->nodes.dropped - old_pool);
  tree_ = to;
}

multiset& multiset::operator=(const multiset& other) {
  if (this != &other) {
    multiset copy(other);
    swap(copy);
  }
  return *this;
}

}  // namespace rankset

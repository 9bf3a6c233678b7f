// rankset::multiset: an ordered multiset of 32-bit signed integers that
// answers rank, k-th smallest, count, predecessor and successor in
// O(log n), and holds true duplicates.
//
// The store is a weight-balanced leafy binary tree whose nodes come from
// one fixed block of memory, reserved at construction for the store's
// capacity: after construction nothing allocates, so nothing fails but a
// full store, which `insert` reports by returning false.
//
//   rankset::multiset s(1000000);          // room for a million values
//   s.insert(30); s.insert(10); s.insert(10);
//   s.rank(30);            // 2: values below 30
//   s.kth(0);              // 10: the smallest (0-based)
//   s.count(10);           // 2
//   s.successor(10);       // 30
//   s.predecessor(10);     // std::nullopt: nothing below 10
//   for (int v : s) ...    // 10 10 30
//
// Memory. `multiset(capacity)` reserves bytes_for(capacity) bytes of
// address space from the system at once; pages are touched only as values
// arrive, so a store reserved for a billion values that holds a thousand
// uses little more than a thousand values' memory. `multiset(block, bytes,
// capacity)` works in a block the caller owns instead and never frees it.
// A store holds at most capacity() values at once; a removed value frees
// its room.
//
// Errors. Only bytes_for, the constructors and the copy throw:
// std::length_error for a capacity outside 1..max_capacity, std::invalid_argument for a block
// that is null, not aligned to 64 bytes or shorter than bytes_for(capacity),
// std::bad_alloc when the system refuses the memory. Every other member is
// noexcept; the preconditions (kth's k < size(), equal span lengths) are
// checked by assertions in a debug build of the library.
//
// Threads. The const members of one store may be called at once from
// several threads, the batch forms included: no const member writes
// anything. A call that changes a store (insert, erase, clear, assignment,
// swap) must not overlap any other call on that store. Different stores
// are independent of each other.
//
// Iterators walk the values in ascending order, copies included. They
// model std::forward_iterator; `*it` gives the value itself, not a
// reference into the store, so to the older iterator categories they are
// input iterators. Any change to the store invalidates every iterator into
// it. Incrementing is amortised O(1), so a walk over all n values costs
// O(n).
//
// Extremes. INT32_MIN and INT32_MAX are values like any other: they can be
// stored, counted, found and iterated. An answer of "none" (std::nullopt)
// comes from where the search ended in the tree, never from a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

#if defined(_WIN32) || defined(__CYGWIN__)
#define RANKSET_API
#else
// The library's shared form is built with hidden symbols; this class is
// what it exports.
#define RANKSET_API __attribute__((visibility("default")))
#endif

namespace rankset {

struct node;  // the tree's node record: the implementation's own

namespace detail {
struct tree;         // a store's state, at the head of its block of memory
struct tree_access;  // the implementation's way in, for the filter's engine
}  // namespace detail

class RANKSET_API multiset {
 public:
  using value_type = std::int32_t;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type;
  using const_reference = value_type;
  class const_iterator;
  using iterator = const_iterator;

  // The most values a store can hold: the tree's sizes are signed 32-bit.
  static constexpr size_type max_capacity = 1073741822;

  // The bytes of memory a store of `capacity` values takes, its block's
  // length. Throws std::length_error outside 1..max_capacity. About 48
  // bytes per value of the capacity.
  static size_type bytes_for(size_type capacity);

  // A store of capacity 0: it holds nothing, every insert returns false,
  // and it reserves nothing.
  multiset() noexcept = default;

  // A store for at most `capacity` values, in memory it reserves from the
  // system and gives back when destroyed. Throws std::length_error for a
  // capacity outside 1..max_capacity and std::bad_alloc when the system
  // refuses.
  explicit multiset(size_type capacity);

  // A store for at most `capacity` values in the caller's `block` of
  // `bytes` bytes, aligned to 64 bytes and at least bytes_for(capacity)
  // long; what it holds does not matter, and the store never frees it. The
  // block must outlive the store and its copies' sources. Throws
  // std::length_error for a capacity outside 1..max_capacity and
  // std::invalid_argument for a null, misaligned or short block. Allocates
  // nothing.
  multiset(void* block, size_type bytes, size_type capacity);

  // A copy is an independent store of the same capacity and values, in
  // memory of its own that it reserves (std::bad_alloc when refused), in
  // time linear in the most values the source has held at once since it
  // was made or cleared.
  multiset(const multiset& other);
  multiset& operator=(const multiset& other);

  // A moved-from store has capacity 0 and holds nothing.
  multiset(multiset&& other) noexcept;
  multiset& operator=(multiset&& other) noexcept;

  ~multiset();

  void swap(multiset& other) noexcept;
  friend void swap(multiset& a, multiset& b) noexcept { a.swap(b); }

  // The same values with the same counts, whatever the capacities. O(n).
  friend RANKSET_API bool operator==(const multiset& a, const multiset& b) noexcept;

  // --- Size

  size_type size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  size_type capacity() const noexcept;

  // Removes every value in O(1); the capacity stays, and so do the pages
  // the store has touched.
  void clear() noexcept;

  // --- Changes, each O(log n)

  // Adds one copy of x. Returns false, changing nothing, when size() ==
  // capacity().
  bool insert(value_type x) noexcept;

  // As insert, and returns the new copy's 0-based index in ascending
  // order: the number of values <= x before it (copies of x already stored
  // come first). std::nullopt, changing nothing, when full. One descent,
  // as insert.
  std::optional<size_type> insert_ranked(value_type x) noexcept;

  // Removes one copy of x. Returns false when there is none.
  bool erase_one(value_type x) noexcept;

  // Removes every copy of x and returns how many there were. O(log n) for
  // each copy removed, and O(log n) when there is none.
  size_type erase_all(value_type x) noexcept;

  // --- Queries, each O(log n)

  // The copies of x stored.
  size_type count(value_type x) const noexcept;
  bool contains(value_type x) const noexcept { return count(x) != 0; }

  // The values below x.
  size_type rank(value_type x) const noexcept;

  // The values v with lo <= v <= hi; 0 when lo > hi.
  size_type count_between(value_type lo, value_type hi) const noexcept;

  // The value at 0-based index k in ascending order. Requires k < size().
  value_type kth(size_type k) const noexcept;

  // The largest value below x, or std::nullopt when there is none.
  std::optional<value_type> predecessor(value_type x) const noexcept;

  // The smallest value above x, or std::nullopt when there is none.
  std::optional<value_type> successor(value_type x) const noexcept;

  // --- Iteration

  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  const_iterator lower_bound(value_type x) const noexcept;  // the first v >= x
  const_iterator upper_bound(value_type x) const noexcept;  // the first v > x

  // --- Batches
  //
  // Each answers xs[i] (or ks[i]) into out[i] exactly as the single call
  // does, for spans of equal length. The walks of a batch go down the tree
  // together in lockstep, so that their cache misses overlap: on a store
  // far larger than the cache a batch costs a fraction of the same calls
  // one at a time. Nothing is allocated and nothing written but `out`.

  void rank(std::span<const value_type> xs, std::span<size_type> out) const noexcept;
  void count(std::span<const value_type> xs, std::span<size_type> out) const noexcept;
  void kth(std::span<const size_type> ks, std::span<value_type> out) const noexcept;  // every k < size()
  void predecessor(std::span<const value_type> xs, std::span<std::optional<value_type>> out) const noexcept;
  void successor(std::span<const value_type> xs, std::span<std::optional<value_type>> out) const noexcept;

  // --- Checking

  // Whether every invariant of the store holds: the values in order, every
  // node's size and largest value, the weight balance, and the accounting
  // of the memory's slots (those in the tree and those free add up). Time
  // linear in the most values held at once, no memory. True for a store of
  // capacity 0.
  bool check() const noexcept;

 private:
  friend struct detail::tree_access;

  detail::tree* tree_ = nullptr;  // null for capacity 0
};

// An iterator over a store's values in ascending order. It keeps the
// right subtrees still to visit on the way to the current value (up to
// max_depth node pointers, so it is some 670 bytes), and the value itself.
class RANKSET_API multiset::const_iterator {
 public:
  using iterator_category = std::input_iterator_tag;  // *it is a value, not a reference
  using iterator_concept = std::forward_iterator_tag;
  using value_type = multiset::value_type;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = value_type;

  const_iterator() noexcept = default;

  value_type operator*() const noexcept { return value_; }

  const_iterator& operator++() noexcept;
  const_iterator operator++(int) noexcept {
    const_iterator before = *this;
    ++*this;
    return before;
  }

  // Iterators into one store are equal when they are at the same index.
  friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept { return a.index_ == b.index_; }

  // The index of the value it is at; size() at the end.
  size_type index() const noexcept { return index_; }

  // The most subtrees an iterator keeps: more than the levels of any tree
  // of max_capacity values (the implementation checks it).
  static constexpr int max_depth = 80;

 private:
  friend class multiset;

  value_type value_ = 0;
  size_type index_ = 0;
  size_type end_ = 0;  // the store's size: the index of the end
  int depth_ = 0;      // right subtrees waiting in pending_
  const node* pending_[max_depth] = {};
};

}  // namespace rankset

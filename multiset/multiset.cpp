// rankset::multiset over the leafy tree: its memory and lifetime, its
// single calls in the container's own terms (0-based ranks and indexes,
// std::nullopt for "none"), its iterators, its batches and its check.
//
// The tree code is the filter's own (leafy_tree.h, weight_balance.h,
// descent.h); only the conventions differ, and they are all here. The
// sentinel leaf that ends the tree holds 2147483647, which may be stored
// too, so an answer of "none" is read from a walk's position (the leaves it
// passed on the left), never from the value it reached.
#include <algorithm>
#include <cassert>
#include <limits>

#include "multiset/descent.h"
#include "multiset/leafy_tree.h"
#include "multiset/tree.h"
#include "multiset/tuning.h"
#include "multiset/weight_balance.h"
#include "rankset/multiset.h"

namespace rankset {

using detail::tree;

static_assert(multiset::max_capacity == static_cast<std::size_t>(largest_capacity));
static_assert(longest_search <= multiset::const_iterator::max_depth + 1,
              "an iterator holds the right subtrees of the deepest search");

namespace {

constexpr int32_t int_max = std::numeric_limits<int32_t>::max();

// One walk of a single call, from the root. On a tree that fits the
// caches its direction is picked with masks, which no mispredicted branch
// then stalls: 0.75 of the branching walk's time at 10^5 values. On a
// larger one the branch wins, as the guessed direction's loads start
// before the comparison that decides it: a guess is right half the time,
// and a load is then under way a level early. The branching walk is the
// plain form; the low-thresholds tests take it from 32 leaves on.
template <descent::walk_kind k>
void walk_single(descent::walk<k>& w) {
  if (w.t->size < large_min_size) {
    descent::walk_alone<descent::choice::masks>(w);
  } else {
    descent::walk_alone<descent::choice::branch>(w);
  }
}

// The values below x: the leaves a search for x passes on the left.
int32_t values_below(const node* root, int32_t x) {
  descent::walk<descent::walk_kind::rank> w{root, x};
  walk_single(w);
  return w.passed;
}

// The values at most x.
int32_t values_up_to(const node* root, int32_t x) { return x == int_max ? root->size - 1 : values_below(root, x + 1); }

}  // namespace

// --- Lifetime
//
// The constructors that reserve memory or check their arguments, and so
// may throw, are in reservation.cpp: a program that places its store
// itself, as the filter does, then links no exception machinery.

void detail::tree_access::place(multiset& s, void* block, std::size_t bytes, int64_t capacity) noexcept {
  s = multiset();
  s.tree_ = detail::start_tree(block, bytes, capacity, false);
}

multiset::multiset(multiset&& other) noexcept : tree_(other.tree_) { other.tree_ = nullptr; }

multiset& multiset::operator=(multiset&& other) noexcept {
  if (this != &other) {
    detail::release_tree(tree_);
    tree_ = other.tree_;
    other.tree_ = nullptr;
  }
  return *this;
}

multiset::~multiset() { detail::release_tree(tree_); }

void multiset::swap(multiset& other) noexcept {
  tree* t = tree_;
  tree_ = other.tree_;
  other.tree_ = t;
}

bool operator==(const multiset& a, const multiset& b) noexcept {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(), end = a.end(); i != end; ++i, ++j) {
    if (*i != *j) return false;
  }
  return true;
}

// --- Size

multiset::size_type multiset::size() const noexcept { return tree_ == nullptr ? 0 : static_cast<size_type>(tree_->stored()); }

multiset::size_type multiset::capacity() const noexcept {
  return tree_ == nullptr ? 0 : static_cast<size_type>(tree_->nodes.capacity);
}

void multiset::clear() noexcept {
  if (tree_ != nullptr) tree_->nodes.fresh_store();
}

// --- Changes

bool multiset::insert(value_type x) noexcept {
  if (tree_ == nullptr) return false;
  return rankset::insert(tree_->nodes, tree_->root(), x);
}

// The new copy goes in after the copies of x already stored: the search is
// for the leftmost leaf above x, and x takes its place on the left of that
// leaf. Its index is the leaves the search passed on the left, summed from
// its recorded path. Every stored value is at most 2147483647, so that x
// takes the index of the size wherever among its copies it goes in: its
// search is the plain insert's.
std::optional<multiset::size_type> multiset::insert_ranked(value_type x) noexcept {
  if (tree_ == nullptr) return std::nullopt;
  node* root = tree_->root();
  if (store_full(tree_->nodes, root)) return std::nullopt;
  search_path p;
  find_path(root, x == int_max ? x : x + 1, p);
  size_type passed = x == int_max ? static_cast<size_type>(root->size - 1) : 0;
  if (p.length == 0) {
    if (x != int_max) passed = static_cast<size_type>(values_up_to(root, x));
    insert_below(tree_->nodes, root, x);
    return passed;
  }
  if (x != int_max) {
    for (int32_t i = 0; i + 1 < p.length; ++i) {
      if (p.at[i + 1] == p.at[i]->child[1]) passed += static_cast<size_type>(p.at[i]->child[0]->size);
    }
  }
  insert_along(tree_->nodes, root, p, x);
  return passed;
}

bool multiset::erase_one(value_type x) noexcept {
  if (tree_ == nullptr) return false;
  return rankset::remove(tree_->nodes, tree_->root(), x);
}

multiset::size_type multiset::erase_all(value_type x) noexcept {
  size_type copies = count(x);
  for (size_type i = 0; i < copies; ++i) {
    [[maybe_unused]] bool removed = erase_one(x);
    assert(removed);
  }
  return copies;
}

// --- Queries

multiset::size_type multiset::count(value_type x) const noexcept {
  if (tree_ == nullptr) return 0;
  const node* root = tree_->root();
  return static_cast<size_type>(values_up_to(root, x) - values_below(root, x));
}

multiset::size_type multiset::rank(value_type x) const noexcept {
  return tree_ == nullptr ? 0 : static_cast<size_type>(values_below(tree_->root(), x));
}

multiset::size_type multiset::count_between(value_type lo, value_type hi) const noexcept {
  if (tree_ == nullptr || lo > hi) return 0;
  const node* root = tree_->root();
  return static_cast<size_type>(values_up_to(root, hi) - values_below(root, lo));
}

multiset::value_type multiset::kth(size_type k) const noexcept {
  assert(k < size() && "kth needs an index below size()");
  if (tree_ == nullptr) return 0;  // not run: a store of capacity 0 has no index below its size
  // By conditional choices at every size: the walk by count keeps its few
  // fields in registers, and measured 0.75 of the branching walk's time at
  // 10^6 values, and 0.89 of the walk with masks at 10^5.
  descent::walk<descent::walk_kind::count> w{tree_->root(), static_cast<int32_t>(k) + 1};
  descent::walk_alone<descent::choice::select>(w);
  return w.t->value;
}

std::optional<multiset::value_type> multiset::predecessor(value_type x) const noexcept {
  if (tree_ == nullptr) return std::nullopt;
  descent::walk<descent::walk_kind::predecessor> w{tree_->root(), x};
  walk_single(w);
  if (w.passed == 0) return std::nullopt;
  return w.last_left;
}

// The leaf a search for x + 1 reaches, unless it is the sentinel: the one
// leaf with every stored value on its left.
std::optional<multiset::value_type> multiset::successor(value_type x) const noexcept {
  if (tree_ == nullptr || x == int_max) return std::nullopt;
  const node* root = tree_->root();
  descent::walk<descent::walk_kind::rank> w{root, x + 1};
  walk_single(w);
  if (w.passed == root->size - 1) return std::nullopt;
  return w.t->value;
}

// --- Iteration
//
// An iterator at a leaf keeps the right children of the nodes above it
// where the walk to it went left: the subtrees still to visit, the nearest
// on top. The next value is the leftmost leaf of the top one.

namespace {

// Goes down the left edge from t, keeping each right child, and stops at
// the leftmost leaf.
const node* leftmost(const node* t, const node** pending, int& depth) {
  while (!is_leaf(t)) {
    assert(depth < multiset::const_iterator::max_depth);
    pending[depth++] = t->child[1];
    t = t->child[0];
  }
  return t;
}

}  // namespace

multiset::const_iterator& multiset::const_iterator::operator++() noexcept {
  assert(index_ < end_ && "incrementing the end");
  if (++index_ == end_) {
    depth_ = 0;
    return *this;
  }
  assert(depth_ > 0);
  const node* t = pending_[--depth_];
  value_ = leftmost(t, pending_, depth_)->value;
  return *this;
}

multiset::const_iterator multiset::end() const noexcept {
  const_iterator i;
  i.index_ = i.end_ = size();
  return i;
}

multiset::const_iterator multiset::begin() const noexcept {
  const_iterator i = end();
  if (i.end_ == 0) return i;
  i.index_ = 0;
  i.value_ = leftmost(tree_->root(), i.pending_, i.depth_)->value;
  return i;
}

// The search for x by the search rule, keeping the right child wherever it
// goes left: it ends at the leftmost leaf at least x, whose index is the
// leaves passed on the left.
multiset::const_iterator multiset::lower_bound(value_type x) const noexcept {
  const_iterator i = end();
  if (i.end_ == 0) return i;
  const node* t = tree_->root();
  size_type passed = 0;
  while (!is_leaf(t)) {
    const node* left = t->child[0];
    if (left->value < x) {
      passed += static_cast<size_type>(left->size);
      t = t->child[1];
    } else {
      assert(i.depth_ < const_iterator::max_depth);
      i.pending_[i.depth_++] = t->child[1];
      t = left;
    }
  }
  if (passed == i.end_) return end();
  i.index_ = passed;
  i.value_ = t->value;
  return i;
}

multiset::const_iterator multiset::upper_bound(value_type x) const noexcept {
  return x == int_max ? end() : lower_bound(x + 1);
}

// --- Batches
//
// Each batch runs its walks in lockstep lanes on a tree large enough that
// their loads miss the first-level cache, prefetching from
// prefetch_min_size leaves on, and one at a time on smaller ones, where a
// single walk wins; the answers are the single calls' either way, which
// are the plain path the tests compare them with.

namespace {

using descent::walk_kind;

// Walks start(i) for i in [0, n) and hands each, at its leaf, to end(i, w).
template <walk_kind K, class Start, class End>
void walk_batch(const node* root, std::size_t n, Start start, End end) {
  constexpr int32_t chunk = lane_chunk;
  if (root->size < lockstep_min_size) {
    for (std::size_t i = 0; i < n; ++i) {
      auto w = start(i);
      descent::walk_alone<descent::choice::masks>(w);  // a small tree's, as walk_single
      end(i, w);
    }
    return;
  }
  int32_t picks[chunk];
  for (int32_t j = 0; j < chunk; ++j) picks[j] = j;
  for (std::size_t base = 0; base < n; base += chunk) {
    auto m = static_cast<int32_t>(n - base < chunk ? n - base : chunk);
    auto at = [&](int32_t j) { return start(base + static_cast<std::size_t>(j)); };
    auto done = [&](int32_t j, const descent::walk<K>& w) { end(base + static_cast<std::size_t>(j), w); };
    if (root->size < prefetch_min_size) {
      descent::walk_in_lanes<K, false, lockstep_lanes>(picks, m, at, done);
    } else {
      descent::walk_in_lanes<K, true, lockstep_lanes>(picks, m, at, done);
    }
  }
}

}  // namespace

void multiset::rank(std::span<const value_type> xs, std::span<size_type> out) const noexcept {
  assert(xs.size() == out.size());
  if (tree_ == nullptr) return std::fill(out.begin(), out.end(), 0);
  walk_batch<walk_kind::rank>(
      tree_->root(), xs.size(),
      [&](std::size_t i) {
        return descent::walk<walk_kind::rank>{tree_->root(), xs[i]};
      },
      [&](std::size_t i, const descent::walk<walk_kind::rank>& w) { out[i] = static_cast<size_type>(w.passed); });
}

// The values up to x less those below it. The values up to 2147483647 are
// all of them, so those walks are by the rank of x alone.
void multiset::count(std::span<const value_type> xs, std::span<size_type> out) const noexcept {
  assert(xs.size() == out.size());
  rank(xs, out);
  if (tree_ == nullptr) return;
  const node* root = tree_->root();
  const auto stored = static_cast<size_type>(root->size - 1);
  walk_batch<walk_kind::rank>(
      root, xs.size(),
      [&](std::size_t i) {
        return descent::walk<walk_kind::rank>{root, xs[i] == int_max ? int_max : xs[i] + 1};
      },
      [&](std::size_t i, const descent::walk<walk_kind::rank>& w) {
        size_type up_to = xs[i] == int_max ? stored : static_cast<size_type>(w.passed);
        out[i] = up_to - out[i];
      });
}

void multiset::kth(std::span<const size_type> ks, std::span<value_type> out) const noexcept {
  assert(ks.size() == out.size());
  if (tree_ == nullptr) return;  // not run: no k is below the size of a store of capacity 0
  const node* root = tree_->root();
  walk_batch<walk_kind::count>(
      root, ks.size(),
      [&](std::size_t i) {
        assert(ks[i] < size() && "kth needs every index below size()");
        return descent::walk<walk_kind::count>{root, static_cast<int32_t>(ks[i]) + 1};
      },
      [&](std::size_t i, const descent::walk<walk_kind::count>& w) { out[i] = w.t->value; });
}

void multiset::predecessor(std::span<const value_type> xs, std::span<std::optional<value_type>> out) const noexcept {
  assert(xs.size() == out.size());
  if (tree_ == nullptr) return std::fill(out.begin(), out.end(), std::nullopt);
  const node* root = tree_->root();
  walk_batch<walk_kind::predecessor>(
      root, xs.size(),
      [&](std::size_t i) {
        return descent::walk<walk_kind::predecessor>{root, xs[i]};
      },
      [&](std::size_t i, const descent::walk<walk_kind::predecessor>& w) {
        out[i] = w.passed != 0 ? std::optional<value_type>(w.last_left) : std::nullopt;
      });
}

void multiset::successor(std::span<const value_type> xs, std::span<std::optional<value_type>> out) const noexcept {
  assert(xs.size() == out.size());
  if (tree_ == nullptr) return std::fill(out.begin(), out.end(), std::nullopt);
  const node* root = tree_->root();
  const int32_t stored = root->size - 1;
  walk_batch<walk_kind::rank>(
      root, xs.size(),
      [&](std::size_t i) {
        return descent::walk<walk_kind::rank>{root, xs[i] == int_max ? int_max : xs[i] + 1};
      },
      [&](std::size_t i, const descent::walk<walk_kind::rank>& w) {
        bool none = xs[i] == int_max || w.passed == stored;
        out[i] = none ? std::nullopt : std::optional<value_type>(w.t->value);
      });
}

// --- Checking

namespace {

struct checker {
  const node_pool& nodes;
  int64_t internal = 0;  // internal nodes met
  bool have_previous = false;
  int32_t previous = 0;  // the value of the last leaf met

  // Whether t is the left or right node of a slot handed out since the
  // store started, the root's slot 0 included.
  bool in_pool(const node* t) const {
    auto at = reinterpret_cast<std::uintptr_t>(t);
    auto first = reinterpret_cast<std::uintptr_t>(nodes.pool);
    auto end = reinterpret_cast<std::uintptr_t>(nodes.pm);
    return at >= first && at < end && (at - first) % sizeof(sibling_pair) % sizeof(node) == 0;
  }

  // Whether the subtree of t, `depth` levels below the root, keeps every
  // invariant of the tree.
  bool subtree(const node* t, int32_t depth) {
    if (depth >= longest_search || !in_pool(t)) return false;
    if (is_leaf(t)) {
      if (t->child[1] != nullptr || t->size != 1) return false;
      if (have_previous && t->value < previous) return false;
      have_previous = true;
      previous = t->value;
      return true;
    }
    const sibling_pair* slot = slot_of(t->child[0]);
    if (t->child[0] != &slot->left || t->child[1] != &slot->right || slot == nodes.pool) return false;
    ++internal;
    if (!subtree(t->child[0], depth + 1) || !subtree(t->child[1], depth + 1)) return false;
    int64_t left = t->child[0]->size, right = t->child[1]->size;
    if (t->size != left + right || t->value != t->child[1]->value) return false;
    return !keeps_balance || (4 * left >= t->size && 4 * right >= t->size);
  }
};

}  // namespace

bool multiset::check() const noexcept {
  if (tree_ == nullptr) return true;
  const node_pool& nodes = tree_->nodes;
  if (nodes.pool == nullptr || nodes.pm <= nodes.pool) return false;  // not run: a started store has handed out its root's slot
  auto handed_out = nodes.pm - nodes.pool;
  if (handed_out > static_cast<std::ptrdiff_t>(pool_slots(nodes.capacity))) return false;
  checker c{nodes};
  const node* root = tree_->root();
  if (!c.subtree(root, 0) || c.previous != int_max) return false;
  // The slots: the root's, one per internal node, and the free ones. A
  // tree of sound sizes has one internal node per stored value, so this
  // also bounds the values by the capacity.
  std::ptrdiff_t dropped = 0;
  for (const sibling_pair* p = nodes.dropped; p != nullptr;
       p = p->left.child[1] == nullptr ? nullptr : slot_of(p->left.child[1])) {
    if (p <= nodes.pool || p >= nodes.pm || ++dropped > handed_out) return false;
  }
  return 1 + c.internal + dropped == handed_out;
}

}  // namespace rankset

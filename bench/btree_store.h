// The btree peer's store: a counted B+tree, written the way a performance
// engineer would write an order-statistics store from first principles, as
// the strongest reference rankset is timed against. It is no part of
// rankset. The btree peer and the library benchmark both use it.
//
// Leaves are sorted arrays of 32 to 64 values, linked left to right; inner
// nodes hold 32 to 64 children with each child's leaf count and largest
// value. All leaves are at the same depth. A descent counts the entries
// below the key in each node (a loop the compiler turns into vector
// compares) rather than searching them, so that a node costs a few lines
// of cache and no mispredicted branch. The root may hold fewer entries.
#pragma once

#include <cstdint>
#include <cstring>

#include "bench/peer_store.h"

namespace rankset::btree_peer {
// Internal linkage, as when the store was the peer's own file: each program
// includes it once, and the compiler inlines its calls as it did there
// (callgrind counts the peers' instructions unchanged; external linkage
// added 1 to 2%).
namespace {

constexpr int32_t most = 64;   // entries a node holds at most
constexpr int32_t least = 32;  // entries every node but the root holds

struct Leaf {
  int32_t n = 0;
  Leaf* prev = nullptr;
  Leaf* next = nullptr;
  int32_t key[most];
};

struct Inner {
  int32_t n = 0;
  int32_t max[most];  // largest value below each child
  int32_t cnt[most];  // values below each child
  void* child[most];
};

// Entries of a[0..n) below x.
inline int32_t count_below(const int32_t* a, int32_t n, int32_t x) {
  int32_t c = 0;
  for (int32_t j = 0; j < n; ++j) c += a[j] < x;
  return c;
}

class BtreeStore {
 public:
  BtreeStore() : root_(new Leaf), head_(static_cast<Leaf*>(root_)) {}
  BtreeStore(const BtreeStore&) = delete;
  BtreeStore& operator=(const BtreeStore&) = delete;
  ~BtreeStore() { release(root_, height_); }

  void insert(int32_t x) {
    void* right = insert_into(root_, height_, x);
    if (right != nullptr) {
      // The root split: a new root above the two halves.
      Inner* r = new Inner;
      r->n = 2;
      r->child[0] = root_;
      r->child[1] = right;
      refresh(r, 0, height_);
      refresh(r, 1, height_);
      root_ = r;
      ++height_;
    }
    ++total_;
  }

  void remove(int32_t x) {
    if (!remove_from(root_, height_, x)) return;
    --total_;
    if (height_ > 0 && static_cast<Inner*>(root_)->n == 1) {
      Inner* r = static_cast<Inner*>(root_);
      root_ = r->child[0];
      --height_;
      delete r;
    }
  }

  int32_t rank(int32_t x) const {
    int32_t r = 1;
    const void* t = root_;
    for (int32_t h = height_; h > 0; --h) {
      const Inner* in = static_cast<const Inner*>(t);
      int32_t i = count_below(in->max, in->n, x);
      for (int32_t j = 0; j < i; ++j) r += in->cnt[j];
      if (i == in->n) return r;  // every value is below x
      t = in->child[i];
    }
    const Leaf* l = static_cast<const Leaf*>(t);
    return r + count_below(l->key, l->n, x);
  }

  int32_t count(int32_t x) const {
    int32_t above = x == INT32_MAX ? total_ + 1 : rank(x + 1);
    return above - rank(x);
  }

  int32_t kth(int32_t k) const {
    if (k <= 0) return smallest();
    if (k > total_) return no_answer;
    const void* t = root_;
    for (int32_t h = height_; h > 0; --h) {
      const Inner* in = static_cast<const Inner*>(t);
      int32_t i = 0;
      while (k > in->cnt[i]) k -= in->cnt[i++];
      t = in->child[i];
    }
    return static_cast<const Leaf*>(t)->key[k - 1];
  }

  int32_t predecessor(int32_t x) const {
    if (total_ == 0) return no_answer;
    int32_t at;
    const Leaf* l = lower_bound(x, at);
    if (l == nullptr) return largest();
    if (at > 0) return l->key[at - 1];
    if (l->prev != nullptr) return l->prev->key[l->prev->n - 1];
    return l->key[0];  // nothing below x: the smallest value
  }

  int32_t successor(int32_t x) const {
    if (x == INT32_MAX) return smallest();
    int32_t at;
    const Leaf* l = lower_bound(x + 1, at);
    return l == nullptr ? no_answer : l->key[at];
  }

 private:
  int32_t smallest() const { return total_ == 0 ? no_answer : head_->key[0]; }

  int32_t largest() const {
    const void* t = root_;
    for (int32_t h = height_; h > 0; --h) {
      const Inner* in = static_cast<const Inner*>(t);
      t = in->child[in->n - 1];
    }
    const Leaf* l = static_cast<const Leaf*>(t);
    return l->key[l->n - 1];
  }

  // The leaf holding the first value at least x and its position there, or
  // null when every value is below x.
  const Leaf* lower_bound(int32_t x, int32_t& at) const {
    const void* t = root_;
    for (int32_t h = height_; h > 0; --h) {
      const Inner* in = static_cast<const Inner*>(t);
      int32_t i = count_below(in->max, in->n, x);
      if (i == in->n) return nullptr;
      t = in->child[i];
    }
    const Leaf* l = static_cast<const Leaf*>(t);
    at = count_below(l->key, l->n, x);
    return at == l->n ? nullptr : l;
  }

  // Frees the node t at height h and every node below it.
  static void release(void* t, int32_t h) {
    if (h == 0) {
      delete static_cast<Leaf*>(t);
      return;
    }
    Inner* in = static_cast<Inner*>(t);
    for (int32_t j = 0; j < in->n; ++j) release(in->child[j], h - 1);
    delete in;
  }

  static int32_t count_of(const void* t, int32_t h) {
    if (h == 0) return static_cast<const Leaf*>(t)->n;
    const Inner* in = static_cast<const Inner*>(t);
    int32_t c = 0;
    for (int32_t j = 0; j < in->n; ++j) c += in->cnt[j];
    return c;
  }

  static int32_t max_of(const void* t, int32_t h) {
    if (h == 0) {
      const Leaf* l = static_cast<const Leaf*>(t);
      return l->key[l->n - 1];
    }
    const Inner* in = static_cast<const Inner*>(t);
    return in->max[in->n - 1];
  }

  static int32_t entries(const void* t, int32_t h) {
    return h == 0 ? static_cast<const Leaf*>(t)->n : static_cast<const Inner*>(t)->n;
  }

  // Recomputes the count and largest value of child i of p, whose children
  // are at height h.
  static void refresh(Inner* p, int32_t i, int32_t h) {
    p->cnt[i] = count_of(p->child[i], h);
    p->max[i] = max_of(p->child[i], h);
  }

  // Adds x below t at height h; returns the new right half if t split.
  void* insert_into(void* t, int32_t h, int32_t x) {
    if (h == 0) {
      Leaf* l = static_cast<Leaf*>(t);
      int32_t at = count_below(l->key, l->n, x);
      Leaf* target = l;
      Leaf* right = nullptr;
      if (l->n == most) {
        right = new Leaf;
        right->n = most - least;
        std::memcpy(right->key, l->key + least, sizeof(int32_t) * (most - least));
        l->n = least;
        right->prev = l;
        right->next = l->next;
        if (l->next != nullptr) l->next->prev = right;
        l->next = right;
        if (at > least) {
          target = right;
          at -= least;
        }
      }
      std::memmove(target->key + at + 1, target->key + at, sizeof(int32_t) * (target->n - at));
      target->key[at] = x;
      ++target->n;
      return right;
    }
    Inner* in = static_cast<Inner*>(t);
    int32_t i = count_below(in->max, in->n, x);
    if (i == in->n) i = in->n - 1;
    void* split = insert_into(in->child[i], h - 1, x);
    if (split == nullptr) {
      ++in->cnt[i];
      if (in->max[i] < x) in->max[i] = x;
      return nullptr;
    }
    refresh(in, i, h - 1);
    Inner* target = in;
    Inner* right = nullptr;
    int32_t at = i + 1;
    if (in->n == most) {
      right = new Inner;
      right->n = most - least;
      move_entries(right, 0, in, least, most - least);
      in->n = least;
      if (at > least) {
        target = right;
        at -= least;
      }
    }
    move_entries(target, at + 1, target, at, target->n - at);
    target->child[at] = split;
    refresh(target, at, h - 1);
    ++target->n;
    return right;
  }

  // Copies entries [from, from + n) of src to [to, to + n) of dst, which may
  // overlap.
  static void move_entries(Inner* dst, int32_t to, Inner* src, int32_t from, int32_t n) {
    std::memmove(dst->max + to, src->max + from, sizeof(int32_t) * n);
    std::memmove(dst->cnt + to, src->cnt + from, sizeof(int32_t) * n);
    std::memmove(dst->child + to, src->child + from, sizeof(void*) * n);
  }

  // Removes the first copy of x below t at height h, if it is stored.
  bool remove_from(void* t, int32_t h, int32_t x) {
    if (h == 0) {
      Leaf* l = static_cast<Leaf*>(t);
      int32_t at = count_below(l->key, l->n, x);
      if (at == l->n || l->key[at] != x) return false;
      std::memmove(l->key + at, l->key + at + 1, sizeof(int32_t) * (l->n - at - 1));
      --l->n;
      return true;
    }
    Inner* in = static_cast<Inner*>(t);
    int32_t i = count_below(in->max, in->n, x);
    if (i == in->n || !remove_from(in->child[i], h - 1, x)) return false;
    --in->cnt[i];
    if (entries(in->child[i], h - 1) < least) {
      rebalance(in, i, h - 1);
    } else {
      in->max[i] = max_of(in->child[i], h - 1);
    }
    return true;
  }

  // Child i of p, at height h, has fallen below `least` entries: it takes
  // entries from a neighbour, or merges with it when both fit in one node.
  void rebalance(Inner* p, int32_t i, int32_t h) {
    int32_t a = i + 1 < p->n ? i : i - 1;  // the left one of the pair
    void* left = p->child[a];
    void* right = p->child[a + 1];
    int32_t nl = entries(left, h), nr = entries(right, h);
    if (nl + nr <= most) {
      if (h == 0) {
        Leaf* l = static_cast<Leaf*>(left);
        Leaf* r = static_cast<Leaf*>(right);
        std::memcpy(l->key + nl, r->key, sizeof(int32_t) * nr);
        l->n = nl + nr;
        l->next = r->next;
        if (r->next != nullptr) r->next->prev = l;
        delete r;
      } else {
        Inner* l = static_cast<Inner*>(left);
        Inner* r = static_cast<Inner*>(right);
        move_entries(l, nl, r, 0, nr);
        l->n = nl + nr;
        delete r;
      }
      move_entries(p, a + 1, p, a + 2, p->n - a - 2);
      --p->n;
      refresh(p, a, h);
      return;
    }
    // Share the entries evenly: both halves then hold at least `least`.
    int32_t keep = (nl + nr) / 2;
    if (h == 0) {
      Leaf* l = static_cast<Leaf*>(left);
      Leaf* r = static_cast<Leaf*>(right);
      if (nl > keep) {
        int32_t move = nl - keep;
        std::memmove(r->key + move, r->key, sizeof(int32_t) * nr);
        std::memcpy(r->key, l->key + keep, sizeof(int32_t) * move);
      } else {
        int32_t move = keep - nl;
        std::memcpy(l->key + nl, r->key, sizeof(int32_t) * move);
        std::memmove(r->key, r->key + move, sizeof(int32_t) * (nr - move));
      }
      l->n = keep;
      r->n = nl + nr - keep;
    } else {
      Inner* l = static_cast<Inner*>(left);
      Inner* r = static_cast<Inner*>(right);
      if (nl > keep) {
        int32_t move = nl - keep;
        move_entries(r, move, r, 0, nr);
        move_entries(r, 0, l, keep, move);
      } else {
        int32_t move = keep - nl;
        move_entries(l, nl, r, 0, move);
        move_entries(r, 0, r, move, nr - move);
      }
      l->n = keep;
      r->n = nl + nr - keep;
    }
    refresh(p, a, h);
    refresh(p, a + 1, h);
  }

  void* root_;
  Leaf* head_;          // the leftmost leaf; splits and merges keep it leftmost
  int32_t height_ = 0;  // inner levels above the leaves
  int32_t total_ = 0;
};

}  // namespace
}  // namespace rankset::btree_peer

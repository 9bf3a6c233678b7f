// Order queries answered in one descent each, singly or many at a time.
//
// Every query is one walk from the root to a leaf:
//   rank         search for x, counting the leaves passed on the left
//   kth          walk by leaf counts
//   predecessor  search for x; the answer is the left child's value at the
//                last right turn, which is the largest value below x (with
//                no right turn, the leaf reached: the smallest stored value)
//   successor    search for x + 1 (wrapping); the answer is the leaf reached
// These give exactly kth(rank(x) - 1) and kth(rank(x + 1)).
//
// A large tree does not fit in the cache, so a single walk waits on memory
// at almost every level. `answer_queries` therefore runs up to `lanes`
// walks in lockstep, one level each per round, and prefetches the children
// of every node a walk arrives at; the round after, their lines are there.
// Nothing updates the tree during a batch, and answers keep input order.
#pragma once

#include <cstdint>

#include "leafy_tree.h"

enum query_kind : int32_t { query_rank = 3, query_kth = 4, query_predecessor = 5, query_successor = 6 };

struct query {
  int32_t kind;
  int32_t x;
};

namespace order_queries_detail {

inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// One walk in progress. For kth the key is the remaining k, compared with
// leaf counts; for the others it is the search value.
struct walk {
  const node* t;
  int32_t key;
  int32_t passed;       // leaves passed on the left
  int32_t last_left;    // left child's value at the last right turn
  bool by_count;        // kth
  bool turned;          // any right turn yet
  int32_t kind;
  int32_t index;        // position in the batch
};

inline walk start(const node* root, const query& q, int32_t index) {
  walk w{root, q.x, 0, 0, q.kind == query_kth, false, q.kind, index};
  if (q.kind == query_successor) w.key = static_cast<int32_t>(static_cast<uint32_t>(q.x) + 1u);
  return w;
}

// Moves one level down; branch-free, since the direction is a coin toss.
inline void step(walk& w) {
  const node* c0 = w.t->child[0];
  int32_t size = c0->size;
  int32_t value = c0->value;
  bool right = (w.by_count ? size : value) < w.key;
  w.passed += right ? size : 0;
  w.key -= (right && w.by_count) ? size : 0;
  w.last_left = right ? value : w.last_left;
  w.turned |= right;
  w.t = w.t->child[right];
}

inline int32_t answer(const walk& w) {
  switch (w.kind) {
    case query_rank:
      return w.passed + 1;
    case query_predecessor:
      return w.turned ? w.last_left : w.t->value;
    default:  // kth, successor
      return w.t->value;
  }
}

}  // namespace order_queries_detail

inline int32_t answer_query(const node* root, const query& q) {
  using namespace order_queries_detail;
  walk w = start(root, q, 0);
  while (w.t->size != 1) step(w);
  return answer(w);
}

inline int32_t predecessor(const node* root, int32_t x) { return answer_query(root, {query_predecessor, x}); }
inline int32_t successor(const node* root, int32_t x) { return answer_query(root, {query_successor, x}); }

// Trees with fewer leaves than this stay in the cache, where walking one
// query at a time is cheaper than keeping lanes.
inline constexpr int32_t lockstep_min_size = 1 << 14;

// Answers qs[0..count) into answers[0..count).
template <int lanes = 16>
void answer_queries(const node* root, const query* qs, int32_t count, int32_t* answers) {
  using namespace order_queries_detail;
  if (root->size < lockstep_min_size) {
    for (int32_t i = 0; i < count; ++i) answers[i] = answer_query(root, qs[i]);
    return;
  }
  walk w[lanes];
  int active = 0;
  int32_t next = 0;
  while (active < lanes && next < count) {
    w[active] = start(root, qs[next], next);
    ++active;
    ++next;
  }
  while (active > 0) {
    for (int j = 0; j < active;) {
      step(w[j]);
      const node* t = w[j].t;
      if (t->size != 1) {
        prefetch(t->child[0]);
        prefetch(t->child[1]);
        ++j;
        continue;
      }
      answers[w[j].index] = answer(w[j]);
      if (next < count) {
        w[j] = start(root, qs[next], next);
        ++next;
        ++j;
      } else {
        w[j] = w[--active];
      }
    }
  }
}

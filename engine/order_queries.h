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
// A single walk waits on its loads at every level. `answer_queries`
// therefore interleaves the walks of a batch: a few queries of any kinds
// step together, one level each per round; a larger batch on a tree that
// outgrows the first-level cache runs sixteen walks of one kind in
// lockstep, and on large trees prefetches the children of every node a walk
// arrives at, so that their lines are there the round after. Nothing
// updates the tree during a batch, and answers keep input order. The search
// of the update that ends a batch can take part in its rounds
// (`answer_queries_and_search`), since it only reads the tree too.
#pragma once

#include <cassert>
#include <cstdint>

#include "multiset/leafy_tree.h"
#include "multiset/tuning.h"  // the size thresholds, from the configuration

namespace rankset {

// The op codes of the input. A query's kind is its op code, so the driver
// hands queries on as it reads them. The type takes every 32-bit value: the
// driver also holds op codes it does not know, which do nothing.
enum op_code : int32_t {
  op_insert = 1,
  op_remove = 2,
  query_rank = 3,
  query_kth = 4,
  query_predecessor = 5,
  query_successor = 6,
};

// The query kinds, one after another: each has a lane of its own in a
// batch sorted by kind.
inline constexpr int32_t query_kinds = query_successor - query_rank + 1;
inline constexpr bool is_query(op_code kind) { return kind >= query_rank && kind <= query_successor; }

// The lane of a query kind, 0 to query_kinds - 1.
inline constexpr int32_t lane_of(op_code kind) {
  assert(is_query(kind) && "only queries have lanes");
  return kind - query_rank;
}

struct query {
  op_code kind;
  int32_t x;
};

// The key a query's search compares with the split values: x, or x + 1
// (wrapping) for a successor, which is the leaf a search for x + 1 reaches.
// The kinds come in random order, so this does not branch on them.
inline int32_t search_key(const query& q) {
  uint32_t successor = q.kind == query_successor;
  return static_cast<int32_t>(static_cast<uint32_t>(q.x) + successor);
}

// An all-ones mask when c holds, else zero.
inline int32_t mask_of(bool c) { return -static_cast<int32_t>(c); }

namespace order_queries_detail {

using descent::choice;
using descent::walk_kind;

// The walk of a query of any kind. For kth the key is k, compared with the
// leaves passed so far plus the left child's; for the others it is the
// search value. The kinds come in random order, so neither this nor
// `answer` branches on them: a branch would mispredict on every other
// query.
using walk = descent::walk<walk_kind::any>;

inline walk start(const node* root, const query& q) {
  walk w(root, search_key(q));
  w.count_mask = mask_of(q.kind == query_kth);
  w.kind = q.kind;
  return w;
}

// The walk's answer, picked with masks. A walk that passed no leaf on the
// left made no right turn.
inline int32_t answer(const walk& w) {
  int32_t leaf = w.t->value;  // kth, successor
  int32_t predecessor = pick(mask_of(w.passed > 0), w.last_left, leaf);
  int32_t result = pick(mask_of(w.kind == query_rank), w.passed + 1, leaf);
  return pick(mask_of(w.kind == query_predecessor), predecessor, result);
}

// The walk of a query of a kind known at compile time, which keeps only
// what its kind needs, and its answer.
inline constexpr walk_kind walk_kind_of(op_code kind) {  // not run: evaluated at compile time
  return kind == query_rank          ? walk_kind::rank
         : kind == query_kth         ? walk_kind::count
         : kind == query_predecessor ? walk_kind::predecessor
                                     : walk_kind::search;
}

template <op_code kind>
using walk_of = descent::walk<walk_kind_of(kind)>;

template <op_code kind>
inline walk_of<kind> start_of(const node* root, int32_t x) {
  if constexpr (kind == query_successor) x = static_cast<int32_t>(static_cast<uint32_t>(x) + 1u);
  return walk_of<kind>{root, x};
}

// A predecessor walk that made no right turn answers with the leaf it
// reached, the smallest stored value.
template <op_code kind>
inline int32_t answer_of(const walk_of<kind>& w) {
  if constexpr (kind == query_rank) {
    return w.passed + 1;
  } else if constexpr (kind == query_predecessor) {
    return w.passed != 0 ? w.last_left : w.t->value;
  } else {
    return w.t->value;
  }
}

}  // namespace order_queries_detail

// The filter's answers of rank and kth on their own, in the filter's
// terms (the container's are in multiset.cpp): 1 + the number of stored
// values strictly below x.
inline int32_t rank(const node* t, int32_t x) {
  descent::walk<descent::walk_kind::rank> w{t, x};
  descent::walk_alone<descent::choice::branch>(w);
  return w.passed + 1;
}

// The value of the k-th leaf from the left: the k-th smallest stored value
// for 1 <= k <= count, the leftmost leaf for k <= 0, and the sentinel
// (2147483647) for any k beyond the stored values.
inline int32_t kth(const node* t, int32_t k) {
  descent::walk<descent::walk_kind::count> w{t, k};
  descent::walk_alone<descent::choice::branch>(w);
  return w.t->value;
}

// One query on its own, walked with branch-free steps: the plain path of
// every other form of a query's walk.
inline int32_t answer_query(const node* root, const query& q) {
  using namespace order_queries_detail;
  walk w = start(root, q);
  descent::walk_alone<choice::select>(w);
  return answer(w);
}

inline int32_t predecessor(const node* root, int32_t x) { return answer_query(root, {query_predecessor, x}); }
inline int32_t successor(const node* root, int32_t x) { return answer_query(root, {query_successor, x}); }

// Up to `few_max` queries walk interleaved whatever their kinds. More are
// sorted by kind into lockstep lanes once the tree has lockstep_min_size
// leaves, and prefetch from prefetch_min_size on (multiset/tuning.h, which
// holds them all); below that, single walks win.
static_assert(lockstep_min_size >= 2, "lockstep walks start below an internal root");

namespace order_queries_detail {

// Lockstep walks of queries of one kind, so that each step does only what
// that kind needs: no kind test, no unused bookkeeping. Each of the lanes
// takes the next query of the kind as soon as its walk reaches a leaf.
// lockstep_lanes of them keep enough cache misses in flight.
template <op_code kind, bool fetch_ahead>
void answer_kind(const node* root, const query* qs, const int32_t* picks, int32_t count, int32_t* answers) {
  descent::walk_in_lanes<walk_kind_of(kind), fetch_ahead, lockstep_lanes>(
      picks, count, [root, qs](int32_t i) { return start_of<kind>(root, qs[i].x); },
      [answers](int32_t i, const walk_of<kind>& w) { answers[i] = answer_of<kind>(w); });
}

// Sorts the batch by kind (keeping positions) and walks each kind in lanes.
template <bool fetch_ahead>
void answer_in_lanes(const node* root, const query* qs, int32_t count, int32_t* answers) {
  constexpr int32_t chunk = lane_chunk;
  int32_t picks[query_kinds][chunk];
  for (int32_t base = 0; base < count; base += chunk) {
    int32_t end = count - base < chunk ? count : base + chunk;
    int32_t n[query_kinds] = {};
    for (int32_t i = base; i < end; ++i) {
      int32_t k = lane_of(qs[i].kind);
      picks[k][n[k]++] = i;
    }
    answer_kind<query_rank, fetch_ahead>(root, qs, picks[lane_of(query_rank)], n[lane_of(query_rank)], answers);
    answer_kind<query_kth, fetch_ahead>(root, qs, picks[lane_of(query_kth)], n[lane_of(query_kth)], answers);
    answer_kind<query_predecessor, fetch_ahead>(root, qs, picks[lane_of(query_predecessor)], n[lane_of(query_predecessor)],
                                                answers);
    answer_kind<query_successor, fetch_ahead>(root, qs, picks[lane_of(query_successor)], n[lane_of(query_successor)], answers);
  }
}

// A few walks of any kinds, interleaved one level each per round: between
// two updates there are often only a handful of queries, too few to sort by
// kind, but their loads still overlap. `rounds(w, m)` walks them. N >= 0
// fixes the number of queries at compile time, which lets their walks live
// in registers, where they step with conditional choices; N < 0 takes
// `count`, and the walks, kept in memory, step with masks.
template <int N>
inline constexpr choice choice_for = N >= 0 ? choice::select : choice::masks;

template <int N, class Rounds>
void walk_few(const node* root, const query* qs, int32_t count, int32_t* answers, Rounds rounds) {
  static_assert(N <= few_max, "at most few_max walks");
  const int32_t m = N >= 0 ? N : count;
  assert(m <= few_max);
  walk w[N > 0 ? N : few_max];
  for (int32_t i = 0; i < m; ++i) w[i] = start(root, qs[i]);
  rounds(w, m);
  for (int32_t i = 0; i < m; ++i) answers[i] = answer(w[i]);
}

// The few queries qs[0..count) alone.
template <int N>
void walk_together(const node* root, const query* qs, int32_t count, int32_t* answers) {
  walk_few<N>(root, qs, count, answers, [](walk* w, int32_t m) { descent::walk_in_rounds<choice_for<N>>(w, m); });
}

// The few queries and, taking part in their rounds, the search for the key
// x of the update that follows them, which records its path from root in p.
template <int N>
void walk_together_and_search(node* root, const query* qs, int32_t count, int32_t* answers, int32_t x, search_path& p) {
  walk_few<N>(root, qs, count, answers, [root, x, &p](walk* w, int32_t m) {
    descent::walk_in_rounds_and_search<choice_for<N>>(w, m, p, descent::search(root, x));
  });
}

}  // namespace order_queries_detail

// Walks the searches of qs[0..count) (at most cache_walks_max) in step, only
// for the lines they load: each walk, arriving at a node, prefetches both
// lines its children's slot may take, since half the slots straddle two,
// so that they are on their way while the other walks take their steps.
// The walks by value (all but kth) and the walks by leaf count (kth) step
// in loops of their own, each keeping only what picks its direction, so a
// step takes about half the instructions of a query's. It must reach the
// leaves each query's own walk (answer_query's) reaches, which is the plain
// path. Stores the leaf of each walk in reached[0..count), in the order of
// qs, when given, for the tests, and returns their values combined, which
// only keeps the walks from being optimised away.
inline int32_t walk_for_the_cache(const node* root, const query* qs, int32_t count, const node** reached = nullptr) {
  using namespace order_queries_detail;
  assert(count <= cache_walks_max);
  // order[i] is the walk of qs[i]: by_value[order[i]], or by_count[~order[i]].
  descent::walk<walk_kind::search> by_value[cache_walks_max];
  descent::walk<walk_kind::count> by_count[cache_walks_max];
  int32_t order[cache_walks_max];
  int32_t values = 0, counts = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (qs[i].kind == query_kth) {
      by_count[counts] = {root, qs[i].x};
      order[i] = ~counts++;
    } else {
      by_value[values] = {root, search_key(qs[i])};
      order[i] = values++;
    }
  }
  for (bool more = true; more;) {
    more = descent::step_each<choice::masks, true>(by_value, values);
    if (descent::step_each<choice::masks, true>(by_count, counts)) more = true;
  }
  int32_t leaves = 0;
  for (int32_t i = 0; i < count; ++i) {
    const node* leaf = order[i] >= 0 ? by_value[order[i]].t : by_count[~order[i]].t;
    leaves ^= leaf->value;
    if (reached != nullptr) reached[i] = leaf;
  }
  return leaves;
}

namespace order_queries_detail {

// The one query of a kind known at compile time walks with only what its
// kind needs, in step with the search for x, whose path it records in p.
// Returns the query's answer.
template <op_code kind>
int32_t answer_one_and_search(const node* root, int32_t qx, node* tree, int32_t x, search_path& p) {
  walk_of<kind> w = start_of<kind>(root, qx);
  descent::walk_beside<choice::masks>(w, p, descent::search(tree, x));
  return answer_of<kind>(w);
}

}  // namespace order_queries_detail

// What answer_queries_and_search does for the batch of one query that most
// often comes before an update: the query's kind is picked once, by a
// switch, and the query walks beside the update's search with the steps of
// its kind. walk_together_and_search<1>, the walk of any kind, is the plain
// path it must agree with: its steps cost more than the switch's
// mispredicts at every size of tree (bench/results/descent_kernel.md).
inline void answer_one_query_and_search(node* root, const query& q, int32_t* answer, int32_t x, search_path& p) {
  using namespace order_queries_detail;
  switch (q.kind) {
    case query_rank: *answer = answer_one_and_search<query_rank>(root, q.x, root, x, p); return;
    case query_kth: *answer = answer_one_and_search<query_kth>(root, q.x, root, x, p); return;
    case query_predecessor: *answer = answer_one_and_search<query_predecessor>(root, q.x, root, x, p); return;
    default: *answer = answer_one_and_search<query_successor>(root, q.x, root, x, p); return;
  }
}

}  // namespace rankset

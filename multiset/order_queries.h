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

// if_set where mask is all ones, if_clear where it is zero: a choice made
// with masks, for choices whose outcome a branch predictor could not guess.
inline int32_t pick(int32_t mask, int32_t if_set, int32_t if_clear) { return if_clear ^ ((if_clear ^ if_set) & mask); }

// An all-ones mask when c holds, else zero.
inline int32_t mask_of(bool c) { return -static_cast<int32_t>(c); }

namespace order_queries_detail {

inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// Both lines of the slot whose left node is `left`, or its one line twice.
// A leaf's null child gets the same harmless prefetches, so the address is
// worked out as an integer: no offset is applied to a null pointer.
inline void prefetch_slot(const node* left) {
  std::uintptr_t first = reinterpret_cast<std::uintptr_t>(left);
  prefetch(left);
  prefetch(reinterpret_cast<const void*>(first + sizeof(sibling_pair) - 1));
}

// One walk in progress, of any kind. For kth the key is k, compared with
// the leaves passed so far plus the left child's; for the others it is the
// search value.
struct walk {
  const node* t;
  int32_t key;
  int32_t passed;      // leaves passed on the left
  int32_t last_left;   // left child's value at the last right turn
  int32_t count_mask;  // all ones for kth, else 0
  int32_t kind;
};

// The kinds come in random order, so neither this nor `answer` branches on
// them: a branch would mispredict on every other query.
inline walk start(const node* root, const query& q) {
  return walk{root, search_key(q), 0, 0, mask_of(q.kind == query_kth), q.kind};
}

// Moves one level down. The direction is a coin toss, so no choice may
// branch on it: a branch would mispredict half the time. passed + size
// cannot overflow: it is at most the number of leaves.
//
// The plain form makes every choice with masks, which no compiler turns
// into a branch; it serves walks kept in memory, such as an array of them
// indexed at run time, where compilers were seen to branch on a
// conditional choice. `step`, which must agree with it, picks what the
// direction decides with conditional choices, which compilers make with
// conditional moves when the walk lives in registers: a few instructions
// fewer per level.
//
// Both start from next_turn: the left child's size and value, and the
// direction the walk takes below its node.
struct turn {
  int32_t size;   // of the left child
  int32_t value;  // of the left child
  int32_t right;  // 1 to go right, 0 to go left
};

inline turn next_turn(const walk& w) {
  const node* c0 = w.t->child[0];
  int32_t size = c0->size;
  int32_t value = c0->value;
  int32_t compared = pick(w.count_mask, w.passed + size, value);
  return {size, value, compared < w.key};
}

inline void step_with_masks(walk& w) {
  turn n = next_turn(w);
  int32_t right_mask = -n.right;
  w.passed += n.size & right_mask;
  w.last_left = pick(right_mask, n.value, w.last_left);
  w.t = w.t->child[n.right];
}

inline void step(walk& w) {
  turn n = next_turn(w);
  bool right = n.right != 0;
  w.passed = right ? w.passed + n.size : w.passed;
  w.last_left = right ? n.value : w.last_left;
  w.t = w.t->child[n.right];
}

// The walk's answer, picked with masks. A walk that passed no leaf on the
// left made no right turn.
inline int32_t answer(const walk& w) {
  int32_t leaf = w.t->value;  // kth, successor
  int32_t predecessor = pick(mask_of(w.passed > 0), w.last_left, leaf);
  int32_t result = pick(mask_of(w.kind == query_rank), w.passed + 1, leaf);
  return pick(mask_of(w.kind == query_predecessor), predecessor, result);
}

}  // namespace order_queries_detail

// One query on its own, walked with branch-free steps.
inline int32_t answer_query(const node* root, const query& q) {
  using namespace order_queries_detail;
  walk w = start(root, q);
  while (w.t->size != 1) step(w);
  return answer(w);
}

inline int32_t predecessor(const node* root, int32_t x) { return answer_query(root, {query_predecessor, x}); }
inline int32_t successor(const node* root, int32_t x) { return answer_query(root, {query_successor, x}); }

// Up to `few_max` queries walk interleaved whatever their kinds. More are
// sorted by kind into lockstep lanes once the tree has lockstep_min_size
// leaves, and prefetch from prefetch_min_size on (multiset/tuning.h, where
// the configuration sets them); below that, single walks win.
inline constexpr int32_t few_max = 16;
static_assert(lockstep_min_size >= 2, "lockstep walks start below an internal root");

namespace order_queries_detail {

// Lockstep walks of queries of one kind, so that each step does only what
// that kind needs: no kind test, no unused bookkeeping. Each of the lanes
// takes the next query of the kind as soon as its walk reaches a leaf.
// Sixteen lanes keep enough cache misses in flight; more gain nothing.
template <op_code kind, bool fetch_ahead>
void answer_kind(const node* root, const query* qs, const int32_t* picks, int32_t count, int32_t* answers) {
  constexpr int lanes = 16;
  constexpr bool counts = kind != query_successor;
  const node* t[lanes];
  int32_t key[lanes], passed[lanes], last_left[lanes], index[lanes];
  int active = 0;
  int32_t next = 0;
  auto start_lane = [&](int j) {
    int32_t i = picks[next++];
    t[j] = root;
    key[j] = qs[i].x;
    if constexpr (kind == query_successor) key[j] = static_cast<int32_t>(static_cast<uint32_t>(qs[i].x) + 1u);
    passed[j] = 0;
    last_left[j] = 0;
    index[j] = i;
  };
  while (active < lanes && next < count) start_lane(active++);
  while (active > 0) {
    for (int j = 0; j < active;) {
      // One level down, with masks rather than branches: the direction is
      // a coin toss. passed + size is at most the number of leaves.
      const node* n = t[j];
      const node* c0 = n->child[0];
      int32_t right;
      if constexpr (kind == query_kth) {
        int32_t size = c0->size;
        right = passed[j] + size < key[j];
        passed[j] += size & -right;
      } else {
        int32_t value = c0->value;
        right = value < key[j];
        if constexpr (counts) passed[j] += c0->size & -right;
        if constexpr (kind == query_predecessor) last_left[j] ^= (last_left[j] ^ value) & -right;
      }
      n = n->child[right];
      t[j] = n;
      if (n->size != 1) {
        if constexpr (fetch_ahead) {
          prefetch_slot(n->child[0]);  // the children's slot, both its lines
        }
        ++j;
        continue;
      }
      // A predecessor walk that passed no leaf on the left made no right
      // turn: the answer is the leaf it reached, the smallest stored value.
      int32_t result = n->value;
      if constexpr (kind == query_rank) result = passed[j] + 1;
      if constexpr (kind == query_predecessor) result = passed[j] > 0 ? last_left[j] : result;
      answers[index[j]] = result;
      if (next < count) {
        start_lane(j);
        ++j;
      } else {
        --active;
        t[j] = t[active];
        key[j] = key[active];
        passed[j] = passed[active];
        last_left[j] = last_left[active];
        index[j] = index[active];
      }
    }
  }
}

// Sorts the batch by kind (keeping positions) and walks each kind in lanes.
template <bool fetch_ahead>
void answer_in_lanes(const node* root, const query* qs, int32_t count, int32_t* answers) {
  constexpr int32_t chunk = 512;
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
// kind, but their loads still overlap. With `searching`, the search for the
// key x of the update that follows the queries takes part in the rounds and
// records its path from `tree`, the same root, in *p. N >= 0 fixes the
// number of queries at compile time, which lets their walks live in
// registers; N < 0 takes `count`.
template <int N, bool searching>
void walk_together(const node* root, const query* qs, int32_t count, int32_t* answers, node* tree, int32_t x, search_path* p) {
  static_assert(N <= few_max, "at most few_max walks");
  const int32_t m = N >= 0 ? N : count;
  assert(m <= few_max);
  walk w[N > 0 ? N : few_max];
  for (int32_t i = 0; i < m; ++i) w[i] = start(root, qs[i]);
  node* u = tree;
  int32_t depth = 0;
  bool deep = false;
  for (bool more = true; more;) {
    more = false;
    for (int32_t i = 0; i < m; ++i) {
      if (w[i].t->size != 1) {
        // A batch of a size fixed at compile time keeps its walks in
        // registers; one of any size keeps them in memory.
        if constexpr (N >= 0) {
          step(w[i]);
        } else {
          step_with_masks(w[i]);
        }
        more = true;
      }
    }
    if (searching && u->size != 1) {
      if (depth == search_path::capacity - 1) {
        deep = true;  // too deep to record: the update takes the recursive form
      } else {
        p->at[depth++] = u;
        u = search_step(u, x);
        more = true;
      }
    }
  }
  if (searching) {
    p->at[depth++] = u;
    p->length = deep ? 0 : depth;
  }
  for (int32_t i = 0; i < m; ++i) answers[i] = answer(w[i]);
}

// walk_together<1, true>, which it must agree with, for the batch of one
// query that most often comes before an update: the query's walk and the
// update's search step together while neither has reached a leaf, in one
// loop with no bookkeeping of which goes on, and then whichever is left
// finishes alone.
inline void walk_one_and_search(const node* root, const query& q, int32_t* answers, node* tree, int32_t x, search_path& p) {
  walk w = start(root, q);
  node* u = tree;
  int32_t depth = 0;
  while (w.t->size != 1 && u->size != 1 && depth != search_path::capacity - 1) {
    step(w);
    p.at[depth++] = u;
    u = search_step(u, x);
  }
  while (w.t->size != 1) step(w);
  answers[0] = answer(w);
  record_path(u, depth, x, p);
}

}  // namespace order_queries_detail

// Searches walk_for_the_cache takes at once: enough to keep many cache
// misses in flight.
inline constexpr int32_t cache_walks_max = 32;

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
  // By value from the front of the arrays, by count from the back.
  const node* t[cache_walks_max];
  int32_t key[cache_walks_max], passed[cache_walks_max], order[cache_walks_max];
  int32_t by_value = 0, by_count = count;
  for (int32_t i = 0; i < count; ++i) {
    int32_t j = qs[i].kind == query_kth ? --by_count : by_value++;
    t[j] = root;
    key[j] = search_key(qs[i]);
    passed[j] = 0;
    order[i] = j;
  }
  for (bool more = true; more;) {
    more = false;
    for (int32_t j = 0; j < by_value; ++j) {
      const node* n = t[j];
      if (n->size == 1) continue;
      n = n->child[n->child[0]->value < key[j]];
      t[j] = n;
      prefetch_slot(n->child[0]);
      more = true;
    }
    for (int32_t j = by_count; j < count; ++j) {
      const node* n = t[j];
      if (n->size == 1) continue;
      int32_t size = n->child[0]->size;
      int32_t right = passed[j] + size < key[j];
      passed[j] += size & -right;
      n = n->child[right];
      t[j] = n;
      prefetch_slot(n->child[0]);
      more = true;
    }
  }
  int32_t leaves = 0;
  for (int32_t i = 0; i < count; ++i) {
    const node* leaf = t[order[i]];
    leaves ^= leaf->value;
    if (reached != nullptr) reached[i] = leaf;
  }
  return leaves;
}

// Answers qs[0..count) into answers[0..count).
inline void answer_queries(const node* root, const query* qs, int32_t count, int32_t* answers) {
  using namespace order_queries_detail;
  if (count == 1) {
    answers[0] = answer_query(root, qs[0]);
  } else if (count <= few_max) {
    walk_together<-1, false>(root, qs, count, answers, nullptr, 0, nullptr);
  } else if (root->size < lockstep_min_size) {
    for (int32_t i = 0; i < count; ++i) answers[i] = answer_query(root, qs[i]);
  } else if (root->size < prefetch_min_size) {
    answer_in_lanes<false>(root, qs, count, answers);
  } else {
    answer_in_lanes<true>(root, qs, count, answers);
  }
}

namespace order_queries_detail {

// walk_together<1, true> for a query of a kind known at compile time: the
// one query walks with only what its kind needs, in step with the search
// for x, whose path it records in p, exactly as walk_together does. On a
// large tree a step of the query's general walk costs more than the kind's
// branch mispredicts. Returns the query's answer.
template <op_code kind>
int32_t answer_one_and_search(const node* root, int32_t qx, node* tree, int32_t x, search_path& p) {
  const node* t = root;
  int32_t key = qx;
  if constexpr (kind == query_successor) key = static_cast<int32_t>(static_cast<uint32_t>(qx) + 1u);
  int32_t passed = 0, last_left = 0;
  node* u = tree;
  int32_t depth = 0;
  bool deep = false;
  for (bool more = true; more;) {
    more = false;
    if (t->size != 1) {
      const node* c0 = t->child[0];
      int32_t right;
      if constexpr (kind == query_kth) {
        right = passed + c0->size < key;
        passed += c0->size & -right;
      } else {
        int32_t value = c0->value;
        right = value < key;
        if constexpr (kind == query_rank) passed += c0->size & -right;
        if constexpr (kind == query_predecessor) {
          passed |= right;  // only whether a right turn was made
          last_left ^= (last_left ^ value) & -right;
        }
      }
      t = t->child[right];
      more = true;
    }
    if (u->size != 1) {
      if (depth == search_path::capacity - 1) {
        deep = true;  // too deep to record: the update takes the recursive form
      } else {
        p.at[depth++] = u;
        u = search_step(u, x);
        more = true;
      }
    }
  }
  p.at[depth++] = u;
  p.length = deep ? 0 : depth;
  if constexpr (kind == query_rank) {
    return passed + 1;
  } else if constexpr (kind == query_predecessor) {
    return passed != 0 ? last_left : t->value;
  } else {
    return t->value;
  }
}

}  // namespace order_queries_detail

// What answer_queries_and_search does for one query on a large tree, with
// the query's kind picked once rather than masked at every level.
inline void answer_one_and_search_large(node* root, const query& q, int32_t* answer, int32_t x, search_path& p) {
  using namespace order_queries_detail;
  switch (q.kind) {
    case query_rank: *answer = answer_one_and_search<query_rank>(root, q.x, root, x, p); return;
    case query_kth: *answer = answer_one_and_search<query_kth>(root, q.x, root, x, p); return;
    case query_predecessor: *answer = answer_one_and_search<query_predecessor>(root, q.x, root, x, p); return;
    default: *answer = answer_one_and_search<query_successor>(root, q.x, root, x, p); return;
  }
}

// Answers qs[0..count) as answer_queries does and records in p the search
// path of x, the key of the update that follows them. When the queries are
// few, the search runs in step with their walks and its loads overlap
// theirs; the smallest batches, the most common between updates, have
// their own compiled forms. With no query to overlap, the search runs on
// its own.
inline void answer_queries_and_search(node* root, const query* qs, int32_t count, int32_t* answers, int32_t x, search_path& p) {
  using namespace order_queries_detail;
  switch (count) {
    case 0: return find_path(root, x, p);
    case 1:
      if (root->size >= large_min_size) return answer_one_and_search_large(root, qs[0], answers, x, p);
      return walk_one_and_search(root, qs[0], answers, root, x, p);
    case 2: return walk_together<2, true>(root, qs, count, answers, root, x, &p);
    case 3: return walk_together<3, true>(root, qs, count, answers, root, x, &p);
    case 4: return walk_together<4, true>(root, qs, count, answers, root, x, &p);
    case 5: return walk_together<5, true>(root, qs, count, answers, root, x, &p);
    case 6: return walk_together<6, true>(root, qs, count, answers, root, x, &p);
    default: break;
  }
  if (count <= few_max) return walk_together<-1, true>(root, qs, count, answers, root, x, &p);
  answer_queries(root, qs, count, answers);
  find_path(root, x, p);
}

}  // namespace rankset

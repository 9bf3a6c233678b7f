// The walk down the tree, written once: one level of a descent, the
// search that records its path, and the ways walks go down together.
//
// A walk is parameterised by what a step compares and what it keeps
// (`walk_kind`), how it makes the choice its direction decides (`choice`),
// and how many walks go down together (alone, in rounds, in lanes that
// take the next walk as one ends, with or without prefetching the slot of
// the children each arrives at). Each combination compiles to a loop that
// does only what it needs.
//
// Which form each descent of the filter's engine takes, with the plain
// path it must agree with, is mapped and chosen in one place:
// engine/batch_forms.h. The container's own descents (multiset.cpp) walk
// alone, or in lanes for its batches.
#pragma once

#include <cassert>
#include <cstdint>

#include "multiset/node_pool.h"

namespace rankset {

// if_set where mask is all ones, if_clear where it is zero: a choice made
// with masks, for choices whose outcome a branch predictor could not guess.
inline int32_t pick(int32_t mask, int32_t if_set, int32_t if_clear) { return if_clear ^ ((if_clear ^ if_set) & mask); }

namespace descent {

// What a step compares with the walk's key, and what the walk keeps:
//   search       the left child's value; nothing (a successor's walk, an
//                update's search, a walk for the cache by value)
//   rank         the left child's value; the leaves passed on the left
//   predecessor  the left child's value; the left child's value at the last
//                right turn, and whether there was one
//   count        the leaves passed on the left plus the left child's; the
//                leaves passed (kth)
//   any          either, picked per walk with a mask, and everything the
//                others keep: a walk of any query kind
enum class walk_kind { search, rank, predecessor, count, any };

// How a step makes the choices its direction decides. A search on its own
// branches: a wrong guess costs less than waiting on each level's loads,
// which a computed index would make it do. Walks in step with others take
// the computed index, since their direction is a coin toss: `masks` makes
// every choice with masks, which no compiler turns into a branch, for
// walks kept in memory (an array indexed at run time, where compilers were
// seen to branch on a conditional choice); `select` makes them with
// conditional choices, which compilers make with conditional moves when
// the walk lives in registers, a few instructions fewer per level.
enum class choice { branch, select, masks };

inline constexpr bool compares_counts(walk_kind k) { return k == walk_kind::count; }  // not run: evaluated at compile time
inline constexpr bool keeps_passed(walk_kind k) { return k != walk_kind::search; }    // not run: evaluated at compile time
inline constexpr bool keeps_last_left(walk_kind k) {                                  // not run: evaluated at compile time
  return k == walk_kind::predecessor || k == walk_kind::any;
}

// A field a walk of some kinds keeps and the others do without: the
// others' takes no room, so that walks of those kinds copy and start with
// nothing they do not use. The tag keeps two absent fields apart.
template <int tag>
struct absent {};
template <bool kept, int tag>
struct field_of {
  using type = int32_t;
};
template <int tag>
struct field_of<false, tag> {
  using type = absent<tag>;
};
template <bool kept, int tag>
using field = typename field_of<kept, tag>::type;

// One walk in progress: the node it is at and its key (for a walk by
// count the k, else the search value). Node is node for a search that
// records its path, which updates then write through.
template <walk_kind k, class Node = const node>
struct walk {
  Node* t;
  int32_t key;
  // Leaves passed on the left; for a predecessor walk, not zero after a
  // right turn.
  [[no_unique_address]] field<keeps_passed(k), 0> passed;
  [[no_unique_address]] field<keeps_last_left(k), 1> last_left;    // the left child's value at the last right turn
  [[no_unique_address]] field<k == walk_kind::any, 2> count_mask;  // all ones for a walk by count
  [[no_unique_address]] field<k == walk_kind::any, 3> kind;        // the query's op code, for its answer

  // Left unset, so that an array of walks costs nothing until its walks
  // start.
  walk() = default;
  // A walk from the node `from` that has passed nothing yet. A walk of any
  // kind also needs its count_mask and kind.
  walk(Node* from, int32_t k_or_x) : t(from), key(k_or_x) {
    if constexpr (keeps_passed(k)) passed = 0;
    if constexpr (keeps_last_left(k)) last_left = 0;
  }
};

// Whether w has reached its leaf.
template <walk_kind k, class Node>
inline bool at_leaf(const walk<k, Node>& w) {
  return w.t->size == 1;
}

// The same for a walk that branches, which then finds the left child it
// compares with already loaded.
template <choice c, walk_kind k, class Node>
inline bool ended(const walk<k, Node>& w) {
  if constexpr (c == choice::branch) {
    return is_leaf(w.t);
  } else {
    return at_leaf(w);
  }
}

// Moves w one level down by the search rule: right when what it compares
// is below the key, else left. passed + size cannot overflow: it is at most
// the number of leaves. The caller makes sure w is not at a leaf.
template <choice c, walk_kind k, class Node>
inline void step(walk<k, Node>& w) {
  // A predecessor walk keeps only whether it turned right; the others
  // that keep passed sum the leaves.
  constexpr bool sums = keeps_passed(k) && k != walk_kind::predecessor;
  const node* c0 = w.t->child[0];
  assert(c0 != nullptr && "a step starts at an internal node");
  int32_t size = 0, value = 0, compared;
  if constexpr (sums) size = c0->size;
  if constexpr (!compares_counts(k)) value = c0->value;
  if constexpr (k == walk_kind::any) {
    compared = pick(w.count_mask, w.passed + size, value);
  } else if constexpr (compares_counts(k)) {
    compared = w.passed + size;
  } else {
    compared = value;
  }
  if constexpr (c == choice::branch) {
    if (compared < w.key) {
      if constexpr (k == walk_kind::predecessor) w.passed = 1;
      if constexpr (sums) w.passed += size;
      if constexpr (keeps_last_left(k)) w.last_left = value;
      w.t = w.t->child[1];
    } else {
      w.t = w.t->child[0];
    }
    return;
  } else {
    int32_t right = compared < w.key;
    if constexpr (c == choice::select) {
      bool r = right != 0;
      if constexpr (k == walk_kind::predecessor) w.passed = r ? 1 : w.passed;
      if constexpr (sums) w.passed = r ? w.passed + size : w.passed;
      if constexpr (keeps_last_left(k)) w.last_left = r ? value : w.last_left;
    } else {
      int32_t mask = -right;
      if constexpr (k == walk_kind::predecessor) w.passed |= right;
      if constexpr (sums) w.passed += size & mask;
      if constexpr (keeps_last_left(k)) w.last_left = pick(mask, value, w.last_left);
    }
    w.t = w.t->child[right];
  }
}

// One walk on its own, down to its leaf.
template <choice c, walk_kind k, class Node>
inline void walk_alone(walk<k, Node>& w) {
  while (!ended<c>(w)) step<c>(w);
}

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

// One round of the walks w[0..n): each not yet at its leaf moves one level
// down and, with `fetch`, prefetches its children's slot, so that its lines
// are on their way while the others step. Returns whether any moved. With
// n fixed at compile time, the walks can live in registers.
template <choice c, bool fetch, walk_kind k>
inline bool step_each(walk<k>* w, int32_t n) {
  bool more = false;
  for (int32_t i = 0; i < n; ++i) {
    if (at_leaf(w[i])) continue;
    step<c>(w[i]);
    if constexpr (fetch) prefetch_slot(w[i].t->child[0]);
    more = true;
  }
  return more;
}

// A search for the key of an update, which records the nodes it passes,
// the root first and the leaf it reaches last, in a path of
// Path::capacity nodes: the only code that records a search path. A
// search that would go deeper than the path holds stops and leaves the
// path empty (length 0), and the update takes the recursive form. The
// search and the number of nodes recorded are the caller's locals, which
// compilers keep in registers, where they were seen to keep a struct's
// members in more.
using search = walk<walk_kind::search, node>;

template <class Path>
struct recording {
  // Whether a path of n nodes has room for one more and a node below it.
  static bool room(int32_t n) { return n != Path::capacity - 1; }

  // Records the node u is at as the n-th of the path and moves u one level
  // down.
  template <choice c>
  static void record_and_step(Path& p, int32_t& n, search& u) {
    p.at[n++] = u.t;
    step<c>(u);
  }

  // Ends the path with the node u stopped at, its n-th: the leaf, or, when
  // the search went too deep, the deepest node it holds, which leaves the
  // path empty.
  static void close(Path& p, int32_t n, const search& u, bool deep) {
    p.at[n++] = u.t;
    p.length = deep ? 0 : n;
  }

  // Goes on alone with the search u, which has recorded n nodes, branching
  // down to its leaf, and ends the path there.
  static void finish(Path& p, int32_t n, search u) {
    while (!ended<choice::branch>(u)) {
      if (!room(n)) {
        p.length = 0;
        return;
      }
      record_and_step<choice::branch>(p, n, u);
    }
    close(p, n, u, false);
  }
};

// The walks w[0..n) in rounds, one level each per round, each down to its
// own leaf.
template <choice c, walk_kind k>
inline void walk_in_rounds(walk<k>* w, int32_t n) {
  while (step_each<c, false>(w, n)) {
  }
}

// The same with the search u beside them, recording its path in p.
template <choice c, walk_kind k, class Path>
inline void walk_in_rounds_and_search(walk<k>* w, int32_t n, Path& p, search u) {
  using r = recording<Path>;
  int32_t depth = 0;
  bool deep = false;
  for (bool more = true; more;) {
    more = step_each<c, false>(w, n);
    if (!at_leaf(u)) {
      if (!r::room(depth)) {
        deep = true;
      } else {
        r::template record_and_step<choice::masks>(p, depth, u);
        more = true;
      }
    }
  }
  r::close(p, depth, u, deep);
}

// One walk and the search u step together while neither has reached its
// leaf, in one loop with no bookkeeping of which goes on; then whichever is
// left finishes alone, the search recording its path in p.
template <choice c, walk_kind k, class Path>
inline void walk_beside(walk<k>& w, Path& p, search u) {
  using r = recording<Path>;
  int32_t depth = 0;
  while (!at_leaf(w) && !at_leaf(u) && r::room(depth)) {
    step<c>(w);
    r::template record_and_step<choice::masks>(p, depth, u);
  }
  walk_alone<c>(w);
  r::finish(p, depth, u);
}

// Walks of one kind in `lanes` lanes with masks, the walks of picks[0..count)
// in turn: each lane takes the next one as soon as its walk reaches a leaf,
// so the lanes keep their cache misses in flight to the end. start(i) gives
// the walk of pick i, which must start at an internal node; end(i, w) takes
// the walk w of pick i at its leaf. With `fetch`, each walk prefetches the
// children's slot of every node it arrives at.
template <walk_kind k, bool fetch, int lanes, class Start, class End>
inline void walk_in_lanes(const int32_t* picks, int32_t count, Start start, End end) {
  static_assert(k != walk_kind::any, "lanes hold walks of one kind");
  // The lanes' walks, field by field, one array each: a lane's fields are
  // then found by its index alone, and a step writes back only what it
  // changes.
  const node* t[lanes];
  int32_t key[lanes], index[lanes];
  field<keeps_passed(k), 0> passed[lanes];
  field<keeps_last_left(k), 1> last_left[lanes];
  auto get = [&](int j) {
    walk<k> w{t[j], key[j]};
    if constexpr (keeps_passed(k)) w.passed = passed[j];
    if constexpr (keeps_last_left(k)) w.last_left = last_left[j];
    return w;
  };
  auto put_step = [&](int j, const walk<k>& w) {
    t[j] = w.t;
    if constexpr (keeps_passed(k)) passed[j] = w.passed;
    if constexpr (keeps_last_left(k)) last_left[j] = w.last_left;
  };
  auto put = [&](int j, const walk<k>& w) {
    put_step(j, w);
    key[j] = w.key;
  };
  int active = 0;
  int32_t next = 0;
  auto take = [&](int j) {
    index[j] = picks[next++];
    walk<k> w = start(index[j]);
    assert(!at_leaf(w) && "lanes start below an internal node");
    put(j, w);
  };
  while (active < lanes && next < count) take(active++);
  while (active > 0) {
    for (int j = 0; j < active;) {
      walk<k> w = get(j);
      step<choice::masks>(w);
      put_step(j, w);
      if (!at_leaf(w)) {
        if constexpr (fetch) prefetch_slot(w.t->child[0]);
        ++j;
        continue;
      }
      end(index[j], w);
      if (next < count) {
        take(j);
        ++j;
      } else {
        --active;
        put(j, get(active));
        index[j] = index[active];
      }
    }
  }
}

}  // namespace descent

}  // namespace rankset

// How the filter's engine answers a batch of queries, chosen here and
// nowhere else: from the sorted copy of the leaves or from the tree, and on
// the tree by the number of queries, the size of the tree and whether the
// search of an update takes part.
//
// Every descent of the tree, the kernel's instantiation it is (descent.h),
// and the plain path it must agree with (the tests compare the two over
// tables of cases):
//
//   descent                         kernel                                  plain path
//   answer_query, predecessor,      walk_alone<select>, any kind            the sorted-vector reference
//     successor
//   rank                            walk_alone<branch>, rank                the sorted-vector reference
//   kth                             walk_alone<branch>, count               the sorted-vector reference
//   record_path, find_path          recording::finish: step<branch> of a    the search of insert_below /
//                                   search                                  remove_below, which recurse
//   answer_queries: 2 to 16         walk_in_rounds<masks>, any kind         answer_query for each
//     queries (walk_together<-1>)
//   answer_queries: lanes           walk_in_lanes<masks>, one kind per      answer_query for each
//     (answer_kind)                 lane set; prefetching from
//                                   prefetch_min_size leaves
//   answer_queries_and_search:      walk_in_rounds_and_search<select> over  answer_query for each, and
//     2 to 6 queries                N walks fixed at compile time, any      find_path
//     (walk_together_and_search<N>) kind, and the search beside them
//   answer_queries_and_search:      walk_in_rounds_and_search<masks>, any   answer_query for each, and
//     7 to 16 queries               kind, and the search beside them        find_path
//   answer_queries_and_search:      walk_beside<masks> of the query's own   walk_together_and_search<1>,
//     1 query                       kind (picked once by a switch)          answer_query and find_path
//   walk_for_the_cache              step_each<masks, prefetch>, by value    the leaf of answer_query's
//     (the read-ahead, store.cpp)   (search) and by count, in rounds        walk
//   answer_batch, from the copy     none: answer_from_leaves searches the   the tree's forms above, and
//                                   copy's own levels (sorted_leaves.h)     the halving search of tests/
//
// Not a descent: the sorted copy's copy_leaves (sorted_leaves.h) visits
// every node in order; and the recursive updates insert_below and
// remove_below stay as they are, the plain path of every recorded search.
// The read-ahead's walks answer nothing: the store picks when to take them
// (wants_operations_ahead, warm_paths).
#pragma once

#include <cstdint>

#include "engine/order_queries.h"
#include "engine/sorted_leaves.h"
#include "multiset/leafy_tree.h"
#include "multiset/tuning.h"  // the size thresholds, from the configuration

namespace rankset {

// Answers qs[0..count) into answers[0..count).
inline void answer_queries(const node* root, const query* qs, int32_t count, int32_t* answers) {
  using namespace order_queries_detail;
  if (count == 1) {
    answers[0] = answer_query(root, qs[0]);
  } else if (count <= few_max) {
    walk_together<-1>(root, qs, count, answers);
  } else if (root->size < lockstep_min_size) {
    for (int32_t i = 0; i < count; ++i) answers[i] = answer_query(root, qs[i]);
  } else if (root->size < prefetch_min_size) {
    answer_in_lanes<false>(root, qs, count, answers);
  } else {
    answer_in_lanes<true>(root, qs, count, answers);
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
    case 1: return answer_one_query_and_search(root, qs[0], answers, x, p);
    case 2: return walk_together_and_search<2>(root, qs, count, answers, x, p);
    case 3: return walk_together_and_search<3>(root, qs, count, answers, x, p);
    case 4: return walk_together_and_search<4>(root, qs, count, answers, x, p);
    case 5: return walk_together_and_search<5>(root, qs, count, answers, x, p);
    case 6: return walk_together_and_search<6>(root, qs, count, answers, x, p);
    default: break;
  }
  if (count <= few_max) return walk_together_and_search<-1>(root, qs, count, answers, x, p);
  answer_queries(root, qs, count, answers);
  find_path(root, x, p);
}

// Answers qs[0..count) into answers[0..count), the batch of the store,
// `run` the queries answered since the last update, these among them:
// from the sorted copy, taken first when the run makes it pay, or from the
// tree.
inline void answer_batch(const node* root, sorted_leaves& copy, int64_t run, const query* qs, int32_t count, int32_t* answers) {
  if (copy.count == 0 && worth_capturing(root, run)) capture(copy, root);
  if (copy.count != 0) return answer_from_leaves(copy, qs, count, answers);
  answer_queries(root, qs, count, answers);
}

// The same, for a batch that ends with the update of x, and records the
// update's search path in p. A copy taken now would be dropped at once, so
// only one already taken is used; with no copy the search walks in step
// with the queries.
inline void answer_batch_and_search(node* root, const sorted_leaves& copy, const query* qs, int32_t count, int32_t* answers,
                                    int32_t x, search_path& p) {
  if (copy.count == 0) return answer_queries_and_search(root, qs, count, answers, x, p);
  answer_from_leaves(copy, qs, count, answers);
  find_path(root, x, p);
}

}  // namespace rankset

// The store: the multiset of a run and everything kept between two of its
// operations, in one object, with the one front the driver uses.
//
// The driver reads the operations and hands them over: a query waits in
// the store's batch, and the batch is answered when it is full, before an
// update, before a wait for input and at the end of the run; an update
// first has the batch answered together with its own search, then changes
// the tree along the path that search recorded. Answers always go to the
// driver's `print`, in input order, before the update after them is
// applied, so that a failed write stops the run there. On a tree too large
// for the cache the store asks for the operations after the current one,
// as many as are already in the input window, and walks their searches
// first, only to bring their paths into the cache.
//
// Behind the front the store makes every choice of how: the lockstep walks
// and the walks in step with an update's search (order_queries.h), the
// sorted copy of the leaves for long runs of queries, taken when it pays
// and dropped at the next update (sorted_leaves.h), the read-ahead's choice
// of the searches to walk (read_ahead.h), and the forms for large trees. The
// thresholds come from the build's tuning header (multiset/tuning.h).
//
// The tree is a rankset::multiset, the container the library ships, and
// the store its first client: it keeps the container's conventions out of
// the filter's answers (the 1-based rank, the k-th and predecessor answers
// at the edges, the successor's wrap at 2147483647, 2147483647 from an
// empty store are all the filter's, in order_queries.h and
// sorted_leaves.h), and walks the container's tree itself, many searches
// at a time.
//
// Memory: the container's block (its state and the node pool's slots) and
// the sorted copy's arrays lie in one block of store_bytes(capacity) bytes,
// which the store reserves from the system for the run's capacity
// (`reserve`) and gives back when it is destroyed. The object holds the
// rest, the batch among it: about 9 KiB, which the filter keeps on its
// stack. It is not copied: a copy would share the block.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "engine/batch_forms.h"
#include "engine/capacity.h"       // RANKSET_DEFAULT_CAPACITY and its texts, from the configuration
#include "engine/order_queries.h"  // op_code, query
#include "engine/read_ahead.h"
#include "engine/sorted_leaves.h"
#include "multiset/leafy_tree.h"
#include "multiset/node_pool.h"
#include "multiset/tree.h"
#include "multiset/tuning.h"
#include "rankset/multiset.h"

namespace rankset {

// The capacity of a run that asks for none: the configured default.
inline constexpr int64_t default_capacity = RANKSET_DEFAULT_CAPACITY;
static_assert(default_capacity >= 1 && default_capacity <= largest_capacity, "the default capacity is one a store can have");

// The bytes of the block a store for `capacity` values, from 1 to
// largest_capacity, takes: the container's (its state and the node pool's
// slots), the sorted copy of the leaves and its search levels, each part on
// whole cache lines.
std::size_t store_bytes(int64_t capacity);

// What an update came to.
enum class update_result {
  applied,  // done; a remove of a value not stored changes nothing and is done too
  stopped,  // not applied: `print` said to stop
  full,     // not applied: an insert into a store that holds its capacity
};

class store {
 public:
  // The most queries that wait for their answers, and the most operations
  // the store asks for at once, the current one among them.
  static constexpr int32_t batch_capacity = rankset::batch_capacity;
  static constexpr int32_t largest_group = read_ahead::largest_group;

  constexpr store() = default;
  store(const store&) = delete;
  store& operator=(const store&) = delete;
  ~store() { give_back(); }

  // --- Memory

  // Readies the store for runs of at most `capacity` values, from 1 to
  // largest_capacity, before the first run: one block of address space of
  // store_bytes(capacity) bytes whose pages the system provides as values
  // are stored, with the large-page advice for the pool's slots from
  // large_min_size on (multiset/tree.h). Returns 0, or
  // the errno-style code of the refusal (EINVAL for a capacity outside that
  // range), in which case nothing changes. Once reserved, a capacity that
  // fits in the block only sets the limit; a larger one, which only tests
  // ask for, reserves anew and gives back the old block.
  int reserve(int64_t capacity);

  // The block, null before the first reserve; the run's limit.
  void* block() const { return block_; }
  int64_t capacity() const { return nodes().capacity; }

  // --- A run

  // Starts a run on an empty store.
  void start_run() {
    root_ = nodes().fresh_store();
    tree_changes();
  }

  // Adds the query (kind, x) to the batch. A full batch is answered at
  // once and handed to `print`, which returns false to stop the run:
  // `print(answers, count)` is called with the answers in input order.
  // Returns false when it does.
  template <class Print>
  [[gnu::always_inline]] bool add_query(op_code kind, int32_t x, Print print) {
    assert(is_query(kind));
    batch_.q[batch_.count++] = {kind, x};
    return batch_.count != batch_capacity || answer_waiting(print);
  }

  // The queries waiting for their answers.
  int32_t waiting() const { return batch_.count; }

  // Answers the waiting queries, at least one, and hands them to `print`.
  // Returns what print returns.
  template <class Print>
  bool answer_waiting(Print print) {
    assert(batch_.count > 0);
    batch_.run += batch_.count;
    answer_batch(root_, leaves_, batch_.run, batch_.q, batch_.count, batch_.answers);
    return hand_over(print);
  }

  // Applies the insert or remove of x (op). The waiting queries are
  // answered first, together with the update's search, and handed to
  // `print`; the update is applied only when print returns true. With no
  // query waiting, print is called with none, to say whether to go on.
  template <class Print>
  [[gnu::always_inline]] update_result update(op_code op, int32_t x, Print print) {
    assert(op == op_insert || op == op_remove);
    if (batch_.count == 0) {
      search_alone(x);
      if (!print(batch_.answers, 0)) return update_result::stopped;
    } else if (!answer_with_search(x, print)) {
      return update_result::stopped;
    }
    tree_changes();
    if (op == op_remove) {
      remove_along(nodes(), root_, path_, x);
      return update_result::applied;
    }
    return insert_along_out_of_loop(x) ? update_result::applied : update_result::full;
  }

  // Whether the store wants the operations after the current one read
  // ahead and handed to warm_paths before they are applied: while the tree
  // outgrows the cache and no sorted copy answers the queries. The walks
  // are taken only for groups with an update in them: queries alone wait
  // for their batch, whose lockstep walks prefetch by themselves.
  bool wants_operations_ahead() const { return root_->size >= read_ahead_min_size && leaves_.count == 0; }

  // How many operations it then wants, the current one included, at most
  // (read_ahead.h).
  int32_t group_wanted() const { return ahead_.choice.group_wanted(root_->size); }

  // Walks the searches of ops[0..count), the operations read ahead in input
  // order, that read_ahead chooses when an update is among them, in step,
  // only to bring the lines of their paths into the cache. Nothing is
  // written by these walks; the operations are then applied in order
  // exactly as they come, and the updates among them change only the few
  // nodes along their paths, so the later walks' lines stay almost all
  // good. Out of line, as the driver's reading of the group is: inlined in
  // its loop, the walks cost the loop's reading 0.9% more instructions on
  // `dynamic` (callgrind).
  void warm_paths(const query* ops, int32_t count);

  // --- For tests and tools

  // The node pool, which the tests of the tree and the tools build their
  // trees in, and the container it belongs to.
  node_pool& nodes() const { return detail::tree_access::of(tree_)->nodes; }
  const multiset& container() const { return tree_; }

 private:
  // Queries read since the last update, answered together.
  struct query_batch {
    query q[batch_capacity] = {};
    int32_t answers[batch_capacity] = {};
    int32_t count = 0;
    int64_t run = 0;  // queries answered since the last update
  };

  // The read-ahead: which searches of a group to walk (read_ahead.h), and
  // the leaves the walks reached, combined: stored, so that the compiler
  // keeps the walks, whose only other effect is on the cache.
  struct read_ahead_state {
    read_ahead choice;
    int32_t walked = 0;
  };

  // Called before every update, once the queries read before it are out:
  // the run of queries starts again, and the copy is stale.
  void tree_changes() {
    batch_.run = 0;
    leaves_.count = 0;
  }

  // Hands the batch's answers to print and empties it.
  template <class Print>
  bool hand_over(Print& print) {
    int32_t count = batch_.count;
    batch_.count = 0;
    return print(batch_.answers, count);
  }

  // The search of an update that no query comes before. Kept out of the
  // driver's loop, whose reading of queries it would crowd.
  void search_alone(int32_t x);

  // The waiting queries answered with the search of the update of x, whose
  // path it records (batch_forms.h). Kept out of the loop as search_alone
  // is, with its frame and its loop over the answers.
  template <class Print>
  [[gnu::noinline]] bool answer_with_search(int32_t x, Print print) {
    answer_batch_and_search(root_, leaves_, batch_.q, batch_.count, batch_.answers, x, path_);
    return hand_over(print);
  }

  // insert_along, kept out of the loop: inlined there, it crowds the
  // registers of the loop's reading of queries.
  bool insert_along_out_of_loop(int32_t x);

  // Puts the container and the copy in `block`, store_bytes(capacity)
  // bytes from the system, for runs of at most `capacity` values.
  void place(void* block, int64_t capacity);
  // Sets the limit for the runs from here on, from 1 to placed_.
  void limit(int64_t capacity);
  void give_back() noexcept;

  multiset tree_;  // in the block: it never frees it
  void* block_ = nullptr;
  node* root_ = nullptr;   // the container's root, which keeps its identity
  search_path path_ = {};  // of the update being applied
  query_batch batch_;
  sorted_leaves leaves_;
  read_ahead_state ahead_;
  int64_t placed_ = 0;  // the capacity the block was placed for
};

}  // namespace rankset

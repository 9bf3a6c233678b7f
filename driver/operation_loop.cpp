// The operation loop and its error reporting.
//
// The life of an operation:
// - The scanner takes its op code and operand straight from the bytes in
//   the input window, both at once when they have the usual short shape,
//   refilling the window when a number runs past it.
// - On a tree too large for the cache, the operations that follow it in
//   the window are read too, as a group; if an update is among them, all
//   their searches walk the tree together first, only to bring the lines
//   of their paths into the cache. The group is then applied one by one.
// - A query joins the pending batch and waits there: the batch is answered
//   when it is full, before the next update, before a wait for input under
//   -u, and at the end of the run.
// - An update first has the batch answered; its own search walks in step
//   with the batch's walks (alone, when a sorted copy answers them) and
//   records its path. The leaf at the path's end changes (an insert splits
//   it in two, a remove has its parent take over its sibling), and the path
//   is walked back up: each node gets what pushup would give it, and
//   maintain restores its balance. A path too deep to record, which the
//   balance rules out, takes the recursive forms instead.
// - A long run of queries with no update between is answered from a sorted
//   copy of the leaves, taken once the run is long enough to pay for it
//   and dropped at the next update.
// - The answers go, in input order, into the output buffer, which is
//   written a block at a time, and what is left of it before a wait under
//   -u and at the end.
// The batch, the group read ahead, the update's path, the root and the
// output are one `loop_state`, which every step is handed.
//
// The store (the node pool and the sorted copy's arrays) is one block of
// memory, reserved for the run's capacity before the first run.
#include "driver/operation_loop.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "driver/messages.h"
#include "multiset/leafy_tree.h"
#include "multiset/order_queries.h"
#include "multiset/sorted_leaves.h"
#include "streams/error_text.h"
#include "streams/large_pages.h"
#include "streams/reserved_memory.h"

namespace rankset {

namespace {

// Whether message K is about the input as read (its end, a number in it,
// a failed read), which the name of the file being read may then prefix:
// all of the loop's messages but those of a full store and of the output.
constexpr bool is_about_input(message_kind k) { return k != message_kind::store_full && k != message_kind::write_error; }

// Ends the run with status 1 and message K.
template <message_kind K, class... Args>
void fail(run_result& r, Args... args) {
  r.status = 1;
  r.about_input = is_about_input(K);
  format_message<K>(r.message, sizeof r.message, args...);
}

// Whether the scanner stopped at the end of the input, not at a failed
// read or a number out of range.
bool input_ended(const Fr<Cg>& in) { return in.status == Fr<Cg>::ended && !in.P.failed(); }

// What the scanner was reading when it stopped.
enum class number_read { count, op_code, operand };

// Explains why the scanner stopped while reading `what` of operation `i`
// (none for the count) out of `n`.
void fail_scan(run_result& r, const Fr<Cg>& in, number_read what, int64_t i, int64_t n) {
  if (in.P.failed()) {
    const char* reason = describe_error(in.P.error);
    if (what == number_read::count) return fail<message_kind::read_error_in_count>(r, reason);
    return fail<message_kind::read_error_in_operation>(r, i, reason);
  }
  if (in.status == Fr<Cg>::out_of_range) {
    if (what == number_read::count) return fail<message_kind::count_out_of_range>(r);
    if (what == number_read::op_code) return fail<message_kind::op_code_out_of_range>(r, i);
    return fail<message_kind::operand_out_of_range>(r, i);
  }
  if (what == number_read::count) return fail<message_kind::count_missing>(r);
  fail<message_kind::ended_between_operations>(r, i - 1, n);
}

// Queries read since the last update, answered together and printed in
// input order before the next update is applied. A long run of queries is
// answered from a sorted copy of the leaves, taken once the run is long
// enough to pay for it and dropped at the next update.
struct pending_queries {
  static constexpr int32_t capacity = 512;
  query q[capacity];
  int32_t answers[capacity];
  int32_t count = 0;
  int64_t run = 0;  // queries answered since the last update
  sorted_leaves leaves;

  bool full() const { return count == capacity; }
  void add(op_code kind, int32_t x) { q[count++] = {kind, x}; }

  // Called before every update, once the queries read before it are out.
  void tree_changes() {
    run = 0;
    leaves.count = 0;
  }

  // Answers and prints them; false once the output has failed.
  bool flush(const node* root, Fw<Cp>& out) {
    run += count;
    if (leaves.count == 0 && worth_capturing(root, run)) capture(leaves, root);
    if (leaves.count != 0) {
      answer_from_leaves(leaves, q, count, answers);
    } else {
      answer_queries(root, q, count, answers);
    }
    return print(out);
  }

  // The same before an update of x, whose search path it also records. A
  // copy taken now would be dropped at once, so only one already taken is
  // used. With no query to answer, as before most updates, the search runs
  // here alone, as answer_queries_and_search would run it, and the rest,
  // with its frame and its loop over the answers, is not called.
  bool flush_before_update(node* root, int32_t x, search_path& path, Fw<Cp>& out) {
    if (count == 0) {
      search_alone(root, x, path);
      return !out.P.failed();
    }
    return answer_before_update(root, x, path, out);
  }

 private:
  // Kept out of the loop, whose reading of queries it would crowd.
  [[gnu::noinline]] static void search_alone(node* root, int32_t x, search_path& path) { find_path(root, x, path); }

  [[gnu::noinline]] bool answer_before_update(node* root, int32_t x, search_path& path, Fw<Cp>& out) {
    if (leaves.count != 0) {
      answer_from_leaves(leaves, q, count, answers);
      find_path(root, x, path);
    } else {
      answer_queries_and_search(root, q, count, answers, x, path);
    }
    return print(out);
  }

  bool print(Fw<Cp>& out) {
    out.print_lines(answers, count);
    count = 0;
    return !out.P.failed();
  }
};

// Operations read ahead of the one being applied, from the bytes already
// in the input window: reading them needs no read call and cannot fail, so
// the calls and the errors come exactly where they would without it. On a
// tree of read_ahead_min_size leaves or more, every operation of the group first
// walks its search once, all of them in step, and so brings the lines of
// its path into the cache together with the others' rather than one level
// at a time when it is applied. The updates of the group change only the
// few nodes along their paths, so the later walks' lines stay almost all
// good. Nothing is written by these walks; the group is then applied in
// order exactly as the operations come.
struct operations_ahead {
  static constexpr int32_t group = 16;
  // On a large tree the groups are twice as long, so that twice as many
  // cache misses are in flight together.
  static constexpr int32_t capacity = 32;
  static_assert(capacity <= cache_walks_max, "a group's searches walk at once");
  query q[capacity];  // op code and operand, in input order
  int32_t count = 0;
  int32_t updates = 0;  // inserts and removes among them
  // The leaves the walks reached, combined: stored, so that the compiler
  // keeps the walks, whose only other effect is on the cache.
  int32_t walked = 0;

  // The operation just read, then more while they are in the window, at
  // most `left` in all, and at most a group, or on a large tree `capacity`.
  // Kept out of the loop that reads and applies the operations: inlined, it
  // leaves that loop fewer registers and more instructions per operation,
  // even where no group is read.
  [[gnu::noinline]] void take(Fr<Cg>& in, const node* root, op_code op, int32_t x, int64_t left) {
    q[0] = {op, x};
    count = 1;
    int32_t most = root->size >= large_min_size ? capacity : group;
    for (int32_t code, operand; count < most && count < left && in.read_in_window(code, operand);) {
      q[count++] = {static_cast<op_code>(code), operand};
    }
    updates = 0;
    for (int32_t j = 0; j < count; ++j) updates += q[j].kind == op_insert || q[j].kind == op_remove;
  }

  // Worth it while the tree outgrows the cache and no sorted copy answers
  // the queries. The walks are taken only for groups with an update in
  // them: queries alone wait for their batch, whose lockstep walks
  // prefetch by themselves.
  static bool worth_reading(const node* root, const pending_queries& queries) {
    return root->size >= read_ahead_min_size && queries.leaves.count == 0;
  }

  // Walks each operation's search: an update's and a rank's by value, the
  // other queries' as they are. Other op codes walk nothing. A search
  // walked lately is left out: its lines are still in the cache. Looking
  // the searches up costs a few instructions each, so after a group in
  // which none was found, the next `unlooked` groups walk every search as
  // the plain path does; random keys almost never meet again, and then
  // only one group in 16 pays for looking. Kept out of the loop, as take
  // is: inlined there, it costs the loop's reading 0.9% more instructions
  // on `dynamic` (callgrind).
  [[gnu::noinline]] void walk(const node* root) {
    query walks[capacity];
    int32_t m = 0;
    if (unlooked > 0) {
      --unlooked;
      for (int32_t j = 0; j < count; ++j) {
        op_code op = q[j].kind;
        walks[m] = {op <= op_remove ? query_rank : op, q[j].x};
        m += op >= op_insert && op <= query_successor;
      }
    } else {
      int32_t found = 0;
      for (int32_t j = 0; j < count; ++j) {
        op_code op = q[j].kind;
        walks[m] = {op <= op_remove ? query_rank : op, q[j].x};
        bool walks_tree = op >= op_insert && op <= query_successor;
        bool walked_lately = walks_tree && lately.seen(walks[m]);
        found += walked_lately;
        m += walks_tree && !walked_lately;
      }
      if (found == 0) unlooked = groups_unlooked;
    }
    if (m == 0) return;
    walked ^= walk_for_the_cache(root, walks, m);
  }

  static constexpr int32_t groups_unlooked = 15;
  int32_t unlooked = 0;  // groups left that walk without looking
  recent_searches lately;
};

// Everything the loop works on between two operations. One lives in static
// storage: its batch is too large for the stack, and the sorted copy's
// arrays are the store's.
struct loop_state {
  pending_queries pending;
  operations_ahead ahead;
  search_path path;  // of the update being applied
  node* root = nullptr;
  Fw<Cp>* out = nullptr;
};

loop_state state;

// insert_along, kept out of the loop: inlined there, it crowds the
// registers of the loop's reading of queries.
[[gnu::noinline]] bool insert_along_out_of_loop(node* root, const search_path& p, int32_t x) {
  return insert_along(root, p, x);
}

// Applies operation i. Returns false when the run must stop there: the
// output failed, or the store is full, which `r` then reports.
[[gnu::always_inline]] inline bool apply(op_code op, int32_t x, int64_t i, loop_state& s, run_result& r) {
  if (is_query(op)) {
    s.pending.add(op, x);
    return !s.pending.full() || s.pending.flush(s.root, *s.out);
  }
  if (op == op_insert || op == op_remove) {
    if (!s.pending.flush_before_update(s.root, x, s.path, *s.out)) return false;
    s.pending.tree_changes();
    if (op == op_remove) {
      remove_along(s.root, s.path, x);
    } else if (!insert_along_out_of_loop(s.root, s.path, x)) {
      fail<message_kind::store_full>(r, i, capacity_words(nodes.capacity).text);
      return false;
    }
  }
  // Any other op code consumes its operand and does nothing.
  return true;
}

// The operation count of a run without one: no stream reaches it.
constexpr int64_t no_count = INT64_MAX;

// Reads and applies operations 1 to n. Without a count the end of the input
// between two operations ends the run.
void run_loop(Fr<Cg>& in, loop_state& s, run_result& r, int64_t n) {
  for (int64_t i = 1; i <= n;) {
    int32_t op, x;
    if (!in.read_short_operation(op, x)) {
      if (!in.read(op)) {
        if (n != no_count || !input_ended(in)) fail_scan(r, in, number_read::op_code, i, n);
        return;
      }
      if (!in.read(x)) {
        if (n != no_count || !input_ended(in)) return fail_scan(r, in, number_read::operand, i, n);
        return fail<message_kind::ended_inside_operation>(r, i);
      }
    }
    if (!s.ahead.worth_reading(s.root, s.pending)) {
      if (!apply(static_cast<op_code>(op), x, i, s, r)) return;
      r.completed = i++;
      continue;
    }
    s.ahead.take(in, s.root, static_cast<op_code>(op), x, n - i + 1);
    if (s.ahead.updates > 0) s.ahead.walk(s.root);
    for (int32_t j = 0; j < s.ahead.count; ++j, ++i) {
      if (!apply(s.ahead.q[j].kind, s.ahead.q[j].x, i, s, r)) return;
      r.completed = i;
    }
  }
}

// The operation count, or no_count without one.
bool read_count(Fr<Cg>& in, run_result& r, bool counted, int64_t& n) {
  if (!counted) {
    n = no_count;
    return true;
  }
  int32_t count = 0;
  if (!in.read(count)) {
    fail_scan(r, in, number_read::count, 0, 0);
    return false;
  }
  if (count < 0) {
    fail<message_kind::count_negative>(r, count);
    return false;
  }
  n = count;
  return true;
}

// The scanner's hook before a wait for input (-u), with the loop's state as
// its context: answers the queries read so far and writes all pending
// output. False once the output has failed: the input then ends, and so
// does the run.
bool answer_before_waiting(void* ctx) {
  auto& s = *static_cast<loop_state*>(ctx);
  if (s.pending.count > 0 && !s.pending.flush(s.root, *s.out)) return false;
  if (s.out->P.holds_bytes()) return s.out->P.flush();
  return !s.out->P.failed();
}

// Where the parts of a store for a capacity lie in its block of memory,
// in bytes from its start: the pool's slots first, then the sorted copy and
// its search levels, each on a cache line of its own.
struct store_layout {
  std::size_t copy, upper, bytes;
};

constexpr std::size_t whole_lines(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

constexpr store_layout layout_for(int64_t capacity) {
  store_layout l{};
  l.copy = whole_lines(pool_slots(capacity) * sizeof(sibling_pair));
  l.upper = l.copy + whole_lines(sorted_leaves::bottom_values(capacity) * sizeof(int32_t));
  l.bytes = l.upper + sorted_leaves::upper_values(capacity) * sizeof(int32_t);
  return l;
}

// The capacity the store's block was reserved for; 0 before.
int64_t reserved_capacity = 0;

// The pool's slots from large_min_size on are taken only once the store has
// held that many values at once: a tree that large is many times the cache,
// and its walks find their pages' translations faster on large pages. A
// smaller store touches none of them, and keeps its small pages.
void advise_large_pages_for_large_stores(int64_t capacity) {
  constexpr auto small_slots = static_cast<std::size_t>(large_min_size);
  if (pool_slots(capacity) <= small_slots) return;
  advise_large_pages(pool + small_slots, (pool_slots(capacity) - small_slots) * sizeof(sibling_pair));
}

}  // namespace

std::size_t store_bytes(int64_t capacity) { return layout_for(capacity).bytes; }

int reserve_store(int64_t capacity) {
  if (capacity < 1 || capacity > largest_capacity) return EINVAL;
  if (capacity > reserved_capacity) {
    const store_layout l = layout_for(capacity);
    int error = 0;
    auto* block = static_cast<unsigned char*>(reserve_memory(l.bytes, error));
    if (block == nullptr) return error;
    if (reserved_capacity != 0) release_memory(pool, layout_for(reserved_capacity).bytes);
    pool = reinterpret_cast<sibling_pair*>(block);
    sorted_leaves& copy = state.pending.leaves;
    copy.v = reinterpret_cast<int32_t*>(block + l.copy);
    copy.upper = reinterpret_cast<int32_t*>(block + l.upper);
    copy.room = sorted_leaves_detail::leaves_for(capacity);
    reserved_capacity = capacity;
    advise_large_pages_for_large_stores(capacity);
  }
  nodes.pm = pool;
  nodes.dropped = nullptr;
  nodes.capacity = capacity;
  return 0;
}

void format_reserve_failure(char* buffer, std::size_t size, int64_t capacity, int error) {
  char mib[32];
  std::snprintf(mib, sizeof mib, "%.1f MiB", static_cast<double>(store_bytes(capacity)) / (1024 * 1024));
  format_message<message_kind::reserve_failed>(buffer, size, capacity_words(capacity).text, mib, describe_error(error));
}

run_result run_operations(Fr<Cg>& in, Fw<Cp>& out, const run_options& options) {
  run_result r;
  loop_state& s = state;
  s.root = nodes.fresh_store();
  s.out = &out;
  s.pending.tree_changes();
  if (options.answer_before_waiting) in.P.on_wait(answer_before_waiting, &s);
  if (int64_t n = 0; read_count(in, r, options.counted, n)) run_loop(in, s, r, n);
  in.P.on_wait(nullptr, nullptr);
  // Whatever stopped the loop, the queries read before it are answered.
  if (s.pending.count > 0) s.pending.flush(s.root, out);
  if (!out.P.flush()) {
    // A write failure outranks any input error: it is why the run stopped.
    r.status = 1;
    r.message[0] = '\0';
    r.about_input = false;  // no message, or the write error's
    if (!is_broken_pipe(out.P.error)) fail<message_kind::write_error>(r, describe_error(out.P.error));
  }
  return r;
}

}  // namespace rankset

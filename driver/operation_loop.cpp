// The operation loop and its error reporting.
#include "operation_loop.h"

#include <cstdarg>
#include <cstdio>

#include "console.h"
#include "leafy_tree.h"
#include "order_queries.h"
#include "sorted_leaves.h"

namespace {

enum : int32_t { op_insert = 1, op_remove, op_rank, op_kth, op_predecessor, op_successor };

[[gnu::format(printf, 2, 3)]] void fail(RunResult& r, const char* format, ...) {
  r.status = 1;
  va_list args;
  va_start(args, format);
  std::vsnprintf(r.message, sizeof r.message, format, args);
  va_end(args);
}

// Explains why the scanner stopped while reading `what`.
void fail_scan(RunResult& r, const Fr<Cg>& in, const char* what, int32_t op_index, int32_t n) {
  if (in.P.failed()) {
    fail(r, "read error: %s", describe_error(in.P.error));
  } else if (in.status == Fr<Cg>::out_of_range) {
    if (op_index == 0) {
      fail(r, "%s is outside the signed 32-bit range", what);
    } else {
      fail(r, "%s of operation %d is outside the signed 32-bit range", what, op_index);
    }
  } else if (op_index == 0) {
    fail(r, "input ended before the operation count");
  } else {
    fail(r, "input ended after %d of %d operations", op_index - 1, n);
  }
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
  void add(int32_t kind, int32_t x) { q[count++] = {kind, x}; }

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
  // used.
  bool flush_before_update(node* root, int32_t x, search_path& path, Fw<Cp>& out) {
    if (leaves.count != 0) {
      answer_from_leaves(leaves, q, count, answers);
      find_path(root, x, path);
    } else {
      answer_queries_and_search(root, q, count, answers, x, path);
    }
    return print(out);
  }

 private:
  bool print(Fw<Cp>& out) {
    for (int32_t i = 0; i < count; ++i) {
      out.print(answers[i]);
      out.P('\n');
    }
    count = 0;
    return !out.P.failed();
  }
};

pending_queries pending;
search_path path;  // of the update being applied

}  // namespace

RunResult run_operations(Fr<Cg>& in, Fw<Cp>& out) {
  RunResult r;
  node* root = fresh_store();
  pending.tree_changes();
  int32_t n = 0;
  if (!in.read(n)) {
    fail_scan(r, in, "operation count", 0, 0);
  } else if (n < 0) {
    fail(r, "operation count is negative (%d)", n);
  } else {
    for (int32_t i = 1; i <= n; ++i) {
      int32_t op, x;
      if (!in.read(op)) {
        fail_scan(r, in, "op code", i, n);
        break;
      }
      if (!in.read(x)) {
        fail_scan(r, in, "operand", i, n);
        break;
      }
      if (op >= op_rank && op <= op_successor) {
        pending.add(op, x);
        if (pending.full() && !pending.flush(root, out)) break;
      } else if (op == op_insert || op == op_remove) {
        if (!pending.flush_before_update(root, x, path, out)) break;
        pending.tree_changes();
        if (op == op_remove) {
          remove_along(root, path, x);
        } else if (!insert_along(root, path, x)) {
          fail(r, "store full in operation %d: at most %lld %s stored at once", i,
               static_cast<long long>(store_capacity),
               store_capacity == 1 ? "value can be" : "values can be");
          break;
        }
      }
      // Any other op code consumes its operand and does nothing.
      r.completed = i;
    }
  }
  // Whatever stopped the loop, the queries read before it are answered.
  if (pending.count > 0) pending.flush(root, out);
  if (!out.P.flush()) {
    // A write failure outranks any input error: it is why the run stopped.
    r.status = 1;
    r.message[0] = '\0';
    if (!is_broken_pipe(out.P.error)) fail(r, "write error: %s", describe_error(out.P.error));
  }
  return r;
}

// The operation loop and its error reporting.
#include "operation_loop.h"

#include <cstdarg>
#include <cstdio>

#include "console.h"
#include "leafy_tree.h"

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

// x + 1 with 32-bit wrap-around: the successor of 2147483647 searches from
// -2147483648.
int32_t next_key(int32_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x) + 1u); }

// The answer of a query: op is one of op_rank to op_successor.
int32_t answer_query(const node* root, int32_t op, int32_t x) {
  switch (op) {
    case op_rank:
      return rank(root, x);
    case op_kth:
      return kth(root, x);
    case op_predecessor:
      return kth(root, rank(root, x) - 1);
    default:
      return kth(root, rank(root, next_key(x)));
  }
}

}  // namespace

RunResult run_operations(Fr<Cg>& in, Fw<Cp>& out) {
  RunResult r;
  node* root = fresh_store();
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
      if (op == op_insert) {
        if (!insert(root, x)) {
          fail(r, "insert limit reached in operation %d: at most %lld inserts per run", i,
               static_cast<long long>(insert_limit));
          break;
        }
      } else if (op == op_remove) {
        remove(root, x);
      } else if (op >= op_rank && op <= op_successor) {
        out, answer_query(root, op, x), '\n';
        if (out.P.failed()) break;
      }
      // Any other op code consumes its operand and does nothing.
      r.completed = i;
    }
  }
  if (!out.P.flush()) {
    // A write failure outranks any input error: it is why the run stopped.
    r.status = 1;
    r.message[0] = '\0';
    if (!is_broken_pipe(out.P.error)) fail(r, "write error: %s", describe_error(out.P.error));
  }
  return r;
}

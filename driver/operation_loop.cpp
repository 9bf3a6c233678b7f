// The operation loop and its error reporting.
//
// The life of an operation:
// - The scanner takes its op code and operand straight from the bytes in
//   the input window, both at once when they have the usual short shape,
//   refilling the window when a number runs past it.
// - When the store wants them (on a tree too large for the cache), the
//   operations that follow it in the window are read too, as a group, and
//   handed to the store before any is applied, so that it can bring their
//   paths into the cache; the group is then applied one by one.
// - A query goes to the store, which answers its batch when it is full,
//   before the next update, before a wait for input under -u, and at the
//   end of the run; the answers come back here in input order to be
//   printed.
// - An update goes to the store, which has the waiting queries answered
//   and printed here first, and applies it only if printing them went
//   well.
// - The answers go into the output buffer, which is written a block at a
//   time, and what is left of it before a wait under -u and at the end.
// The store, the program's own and reserved for the run's capacity before
// the run, is handed by reference to every step.
#include "driver/operation_loop.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "driver/messages.h"
#include "engine/store.h"
#include "streams/error_text.h"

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
  fail<message_kind::ended_between_operations>(r, i - 1, operation_words(n).text);
}

// The store's `print`: the answers go to `out`, one line each; false once
// the output has failed.
struct answer_printer {
  Fw<Cp>* out;
  bool operator()(const int32_t* answers, int32_t count) const {
    out->print_lines(answers, count);
    return !out->P.failed();
  }
};

// Applies operation i. Returns false when the run must stop there: the
// output failed, or the store is full, which `r` then reports.
[[gnu::always_inline]] inline bool apply(op_code op, int32_t x, int64_t i, store& s, answer_printer print, run_result& r) {
  if (is_query(op)) return s.add_query(op, x, print);
  if (op == op_insert || op == op_remove) {
    update_result u = s.update(op, x, print);
    if (u == update_result::applied) return true;
    if (u == update_result::full) fail<message_kind::store_full>(r, i, capacity_words(s.capacity()).text);
    return false;
  }
  // Any other op code consumes its operand and does nothing.
  return true;
}

// The operation just read into ops[0], then more while they are in the
// window, at most `left` in all, and at most as many as the store wants.
// Reading them needs no read call and cannot fail, so the calls and the
// errors come exactly where they would without it. Returns how many. Kept
// out of the loop that reads and applies the operations: inlined, it
// leaves that loop fewer registers and more instructions per operation,
// even where no group is read.
[[gnu::noinline]] int32_t take(Fr<Cg>& in, const store& s, query* ops, op_code op, int32_t x, int64_t left) {
  ops[0] = {op, x};
  int32_t count = 1;
  int32_t most = s.group_wanted();
  for (int32_t code, operand; count < most && count < left && in.read_in_window(code, operand);) {
    ops[count++] = {static_cast<op_code>(code), operand};
  }
  return count;
}

// The operation count of a run without one: no stream reaches it.
constexpr int64_t no_count = INT64_MAX;

// Reads and applies operations 1 to n. Without a count the end of the input
// between two operations ends the run.
void run_loop(Fr<Cg>& in, store& s, answer_printer print, run_result& r, int64_t n) {
  query group[store::largest_group];  // the operations read ahead, in input order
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
    if (!s.wants_operations_ahead()) {
      if (!apply(static_cast<op_code>(op), x, i, s, print, r)) return;
      r.completed = i++;
      continue;
    }
    int32_t count = take(in, s, group, static_cast<op_code>(op), x, n - i + 1);
    s.warm_paths(group, count);
    for (int32_t j = 0; j < count; ++j, ++i) {
      if (!apply(group[j].kind, group[j].x, i, s, print, r)) return;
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

// What the scanner's hook before a wait works on.
struct waiting_run {
  store* s;
  answer_printer print;
};

// The scanner's hook before a wait for input (-u), with the run as its
// context: answers the queries read so far and writes all pending output.
// False once the output has failed: the input then ends, and so does the
// run.
bool answer_before_waiting(void* ctx) {
  auto& w = *static_cast<waiting_run*>(ctx);
  if (w.s->waiting() > 0 && !w.s->answer_waiting(w.print)) return false;
  if (w.print.out->P.holds_bytes()) return w.print.out->P.flush();
  return !w.print.out->P.failed();
}

}  // namespace

void format_reserve_failure(char* buffer, std::size_t size, int64_t capacity, int error) {
  char mib[32];
  std::snprintf(mib, sizeof mib, "%.1f MiB", static_cast<double>(store_bytes(capacity)) / (1024 * 1024));
  format_message<message_kind::reserve_failed>(buffer, size, capacity_words(capacity).text, mib, describe_error(error));
}

run_result run_operations(store& s, Fr<Cg>& in, Fw<Cp>& out, const run_options& options) {
  run_result r;
  answer_printer print{&out};
  s.start_run();
  waiting_run w{&s, print};
  if (options.answer_before_waiting) in.P.on_wait(answer_before_waiting, &w);
  if (int64_t n = 0; read_count(in, r, options.counted, n)) run_loop(in, s, print, r, n);
  in.P.on_wait(nullptr, nullptr);
  // Whatever stopped the loop, the queries read before it are answered.
  if (s.waiting() > 0) s.answer_waiting(print);
  if (!out.P.flush()) {
    // A write failure outranks any input error: it is why the run stopped.
    fail<message_kind::write_error>(r, describe_error(out.P.error));
  }
  return r;
}

}  // namespace rankset

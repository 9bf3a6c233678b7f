// The operation loop: reads the operation count and the operations from a
// scanner (or, without a count, operations up to the end of the input),
// hands them to the store, prints one answer line per query and reports
// what stops the run. The executable runs it over the console streams;
// tests and the fuzz target run the very same loop over in-memory streams.
// The caller owns the store and reserves it for the run's capacity first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/store.h"  // store, default_capacity, largest_capacity
#include "streams/byte_sink.h"
#include "streams/byte_source.h"
#include "streams/printer.h"
#include "streams/scanner.h"

namespace rankset {

// How a run ended. `status` is the process exit status: 0 on success, 1 for
// bad input or an I/O failure. `message` says what went wrong, without the
// program-name prefix; it is empty on success.
struct run_result {
  int status = 0;
  int64_t completed = 0;  // operations fully applied
  // The message is about the input as read: its end, a number in it or a
  // failed read. The caller can then say which file was being read.
  bool about_input = false;
  char message[160] = {};
};

// How the filter reads its input.
struct run_options {
  // The input starts with the operation count. Without it (--no-count) the
  // input holds operations alone and is read to its end.
  bool counted = true;
  // Before a read that could wait for input (-u), every query read so far
  // is answered and all pending output is written: whoever sends the
  // operations then has every answer to what it has sent.
  bool answer_before_waiting = false;
};

// The message for a reservation of `capacity` values refused with `error`,
// without the program-name prefix, into `buffer` (cut to fit `size`).
void format_reserve_failure(char* buffer, std::size_t size, int64_t capacity, int error);

// Runs the whole filter on the store `s`, reserved (store::reserve). The
// answers computed before an error are always flushed to `out` before it
// returns.
run_result run_operations(store& s, Fr<Cg>& in, Fw<Cp>& out, const run_options& options = {});

}  // namespace rankset

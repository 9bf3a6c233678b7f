// The differential check behind the fuzz target and the corpus replay test:
// runs the filter's own operation loop, scanner and printer over in-memory
// streams on one input and compares everything it produces with the
// reference model of tests/support/reference_model.h.
//
// An input's first byte chooses how the streams behave, the rest is the
// operation text. Low four bits: the largest read the byte source gets (from
// 1 byte to a whole block), so block boundaries fall anywhere. High four
// bits: 3 and 7 make the read after the text fail with EIO instead of
// reporting a clean end; 4 and 7 make every block write fail with ENOSPC;
// 5 makes them fail with EPIPE, as when the reader has gone away (with
// SIGPIPE ignored); every
// other value leaves the streams sound. The high bit (bytes 0x80 and up)
// runs without a count (--no-count), picking the faults from the three bits
// below it in the same way; with sound writes it also answers before every
// read (-u), as if each read could wait. Printable seeds are therefore easy
// to write by hand: ' ' (0x20) means whole blocks, a count and sound
// streams.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/operation_loop.h"
#include "streams/memory_ends.h"
#include "tests/support/first_difference.h"
#include "tests/support/reference_model.h"

namespace rankset {

namespace differential {

// The store's capacity under the fuzz target: small, so that the fuzzer
// reaches the full store.
inline constexpr int64_t fuzz_capacity = 64;

struct Case {
  std::string_view text;
  std::size_t chunk = BSZ;
  reference::Conditions conditions;  // the count and the stream faults, as the model takes them
  run_options options;
};

inline Case decode(const uint8_t* data, std::size_t size) {
  Case c;
  if (size == 0) return c;
  static constexpr std::size_t chunks[16] = {BSZ, 1, 2, 3, 4, 5, 7, 8, 11, 16, 31, 64, 100, 255, 4096, BSZ - 1};
  c.chunk = chunks[data[0] & 15];
  int mode = data[0] >> 4 & 7;
  if (mode == 3 || mode == 7) c.conditions.read_error = EIO;
  if (mode == 4 || mode == 7) c.conditions.write_error = ENOSPC;
  if (mode == 5) c.conditions.write_error = EPIPE;
  if (c.conditions.write_error != 0) c.conditions.write_fail_at = 1;
  c.conditions.counted = data[0] < 0x80;
  c.options.counted = c.conditions.counted;
  c.options.answer_before_waiting = !c.options.counted && c.conditions.write_error == 0;
  c.text = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  return c;
}

// Runs one case through the filter, on the store s, reserved for a run's
// capacity of `capacity`, and through the model. Returns an empty string when they
// agree, else what differs.
inline std::string check(store& s, const Case& c, int64_t capacity) {
  // The streams hold whole blocks, so they live in static storage and are
  // rebuilt for every case; run_operations starts a fresh store itself.
  static std::optional<Fr<Cg>> in;
  static std::optional<Fw<Cp>> out;
  memory_input input{c.text, c.chunk, c.conditions.read_error};
  memory_output output;
  output.fail_at = c.conditions.write_fail_at;
  output.fail_with = c.conditions.write_error;
  in.emplace(memory_input::read, &input);
  out.emplace(memory_output::write, &output);
  run_result got = run_operations(s, *in, *out, c.options);
  reference::ExpectedRun want = reference::expected_run(c.text, capacity, c.conditions);

  std::string diff;
  if (output.text != want.out) diff += first_difference(output.text, want.out) + "\n";
  if (got.status != want.status) {
    diff += "status " + std::to_string(got.status) + ", want " + std::to_string(want.status) + "\n";
  }
  if (got.message != want.message) {
    diff += "message \"" + std::string(got.message) + "\", want \"" + want.message + "\"\n";
  }
  if (input.calls_after_end != 0) {
    diff += std::to_string(input.calls_after_end) + " reads after the end of the input\n";
  }
  if (got.completed != want.completed) {
    diff += "completed " + std::to_string(got.completed) + " operations, want " + std::to_string(want.completed) + "\n";
  }
  return diff;
}

}  // namespace differential

}  // namespace rankset

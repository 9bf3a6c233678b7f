// Fault injection under the console streams: the system and C library
// calls behind read_file, read_inputs and write_stdout are replaced by
// scripted ones (the seam in console.h) that come up short, are
// interrupted (EINTR), find a non-blocking stream not ready (EAGAIN), fail
// in a chosen block, find the writer of the input pausing or stand for
// several input files. Writes keep the C library's contract of
// a sticky error flag and errno, reads the system's. The whole filter runs
// over them, and its output, status, message and reads are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/operation_loop.h"
#include "streams/console.h"
#include "streams/memory_ends.h"
#include "tests/support/name_of_case.h"
#include "tests/support/query_texts.h"
#include "tests/support/reference_model.h"
#include "tests/support/test_store.h"

namespace rankset {

namespace {

// What one scripted call does: move at most `bytes` bytes, and when that is
// fewer than asked, fail with `error` as errno (`errno_untouched`: fail and
// leave errno as it is). A write sets the stream's error flag, as fwrite
// does. A read, like the system's, delivers the bytes it has and fails at
// once only with none: after some bytes the failure comes with the next
// read, before any byte. A read that comes up short without an error just
// returns what there is; with no input left it returns 0.
struct Step {
  std::size_t bytes;
  int error = 0;
};

constexpr int errno_untouched = -1;

// `done` is how many bytes the stream has moved before this call, so a
// script can aim at a block or at a byte offset.
using Script = std::function<Step(std::size_t done, std::size_t len)>;

struct Stream {
  Script script;
  std::size_t done = 0;
  bool error_flag = false;
  std::size_t calls = 0;
  std::size_t would_block = 0;      // calls that failed with EAGAIN
  std::size_t waits = 0;            // waits for the stream, each after such a call
  int pending_error = 0;            // what the next read fails with, before any byte
  bool ended = false;               // a read has returned 0
  std::size_t calls_after_end = 0;  // reads made after that
  int flush_error = 0;              // errno of a failing fflush; 0 succeeds
};

// Sets errno as the step asks.
void set_errno(int error) {
  if (error != errno_untouched) errno = error;
}

struct Scripted {
  std::string_view input;
  std::string output;
  Stream in, out;
  // Whether a read would return at once; null: whenever no EAGAIN is due.
  std::function<bool(std::size_t done)> input_ready;
};

Scripted* active = nullptr;

Stream& stream_of(std::FILE* f) { return f == stdin ? active->in : active->out; }

// One system read of standard input.
long scripted_read_some(int, void* buf, std::size_t len) {
  Stream& s = active->in;
  ++s.calls;
  if (s.ended) ++s.calls_after_end;
  int error = s.pending_error;
  s.pending_error = 0;
  std::size_t n = 0;
  if (error == 0) {
    std::size_t left = active->input.size() - s.done;
    if (left == 0) {
      s.ended = true;
      return 0;
    }
    Step step = s.script ? s.script(s.done, len) : Step{len};
    n = std::min({step.bytes, len, left});
    if (n < len && n < left) error = step.error;
    if (n > 0) {
      std::memcpy(buf, active->input.data() + s.done, n);
      s.done += n;
      s.pending_error = error;
      return static_cast<long>(n);
    }
    if (error == 0) {
      ADD_FAILURE() << "a script moved nothing without failing";  // defensive: a broken script
      return 0;
    }
  }
  set_errno(error);
  if (error == EAGAIN) ++s.would_block;
  return -1;
}

bool scripted_input_ready(int) {
  if (active->input_ready) return active->input_ready(active->in.done);
  return active->in.pending_error != EAGAIN;
}

void scripted_wait(std::FILE* f) {
  Stream& s = stream_of(f);
  ++s.waits;
  EXPECT_LE(s.waits, s.would_block) << "a wait without a transfer that would block";
}

std::size_t scripted_write(const void* buf, std::size_t len, std::FILE* f) {
  Stream& s = stream_of(f);
  ++s.calls;
  Step step = s.script ? s.script(s.done, len) : Step{len};
  std::size_t n = std::min(step.bytes, len);
  active->output.append(static_cast<const char*>(buf), n);
  s.done += n;
  if (n < len) {
    int error = step.error != 0 ? step.error : EIO;
    s.error_flag = true;
    set_errno(error);
    if (error == EAGAIN) ++s.would_block;
  }
  return n;
}

// The filter's options for a scripted run.
struct FilterOptions {
  bool unbuffered = false;  // -u: answers before each read that could wait
  bool counted = true;      // false: --no-count
};

// A scripted run: the scripts of the reads and the writes (null: every call
// moves all it is asked for), what a failing fflush leaves in errno (0: it
// succeeds), and -u.
struct ScriptedRun {
  Script read = nullptr;
  Script write = nullptr;
  int flush_error = 0;
  bool unbuffered = false;
};

class ScriptedConsole : public ::testing::Test {
 protected:
  console_calls saved = console_calls_for_testing();
  Scripted scripted;

  void SetUp() override {
    active = &scripted;
    console_calls& calls = console_calls_for_testing();
    calls.write = scripted_write;
    calls.flush = [](std::FILE* f) {
      Stream& s = stream_of(f);
      if (s.flush_error == 0) return 0;
      s.error_flag = true;
      set_errno(s.flush_error);
      return EOF;
    };
    calls.error = [](std::FILE* f) { return stream_of(f).error_flag ? 1 : 0; };
    calls.clear_error = [](std::FILE* f) { stream_of(f).error_flag = false; };
    calls.read_some = scripted_read_some;
    calls.input_ready = scripted_input_ready;
    calls.wait = scripted_wait;
  }
  void TearDown() override {
    console_calls_for_testing() = saved;
    active = nullptr;
  }

  // The sizes read_file returned, in order.
  static inline std::vector<long> blocks_read;
  static long counting_read(void* ctx, char* buf, std::size_t cap, int* err) {
    long got = read_file(ctx, buf, cap, err);
    blocks_read.push_back(got);
    return got;
  }

  // Runs the filter, with a count, on `text` through read_file and
  // write_stdout as the program does, with the system calls scripted as
  // `how` says.
  run_result run(const std::string& text, const ScriptedRun& how) {
    scripted = Scripted{};
    scripted.input = text;
    scripted.in.script = how.read;
    scripted.out.script = how.write;
    scripted.out.flush_error = how.flush_error;
    return run_scripted({.unbuffered = how.unbuffered});
  }

  // Runs the filter over `scripted` as it is set up. Once a read has met
  // the end of the input, no read may follow: on a terminal it would wait
  // for another end-of-file key.
  run_result run_scripted(const FilterOptions& filter) {
    blocks_read.clear();
    input_file state;
    auto in = std::make_unique<Fr<Cg>>(counting_read, &state);
    in->P.set_ready(file_ready);
    auto out = std::make_unique<Fw<Cp>>(write_stdout, nullptr);
    run_options options;
    options.counted = filter.counted;
    options.answer_before_waiting = filter.unbuffered;
    run_result r = run_operations(*in, *out, options);
    EXPECT_EQ(scripted.in.calls_after_end, 0u) << "a read was made after the end of the input";
    return r;
  }
};

// The queries after the inserts of spread values: with them, about 15
// blocks of input and 12 blocks of answers of every width.
constexpr int many_queries = 180000;
const std::string count_of_many = std::to_string(1000 + many_queries);

std::string many_answers() {
  std::string text = query_texts::counted(query_texts::spread_inserts(1000) + query_texts::queries(many_queries, "3456"));
  text.pop_back();  // no final line feed: the scanner meets the end of the input
  return text;
}

const std::string& text() {
  static const std::string t = many_answers();
  return t;
}

const reference::ExpectedRun& whole() {
  static const reference::ExpectedRun w = reference::expected_run(text(), test_capacity);
  return w;
}

// Scripts that interrupt or shorten calls, or find a non-blocking stream
// not ready, without losing anything. A stream that was not ready is
// waited for before the next read, never spun on; while the input is ready
// a read still fills its whole block.
struct Interruption {
  const char* name;
  Script script;
  bool would_block = false;
};

void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

const Interruption interruptions[] = {
    {"every_call_interrupted_before_any_byte",
     [calls = 0](std::size_t, std::size_t) mutable {
       return ++calls % 2 == 1 ? Step{0, EINTR} : Step{static_cast<std::size_t>(-1)};
     }},
    {"every_call_interrupted_after_a_third",
     [](std::size_t, std::size_t len) {
       return Step{len / 3 + 1, EINTR};
     }},
    {"one_byte_per_interrupted_call",
     [](std::size_t, std::size_t) {
       return Step{1, EINTR};
     }},
    {"odd_sizes_interrupted",
     [](std::size_t done, std::size_t) {
       return Step{done % 7919 + 1, EINTR};
     }},
    {"every_other_call_not_ready_before_any_byte",
     [calls = 0](std::size_t, std::size_t) mutable {
       return ++calls % 2 == 1 ? Step{0, EAGAIN} : Step{static_cast<std::size_t>(-1)};
     },
     true},
    {"not_ready_after_a_third",
     [](std::size_t, std::size_t len) {
       return Step{len / 3 + 1, EAGAIN};
     },
     true},
    {"one_byte_per_call_then_not_ready",
     [](std::size_t, std::size_t) {
       return Step{1, EAGAIN};
     },
     true},
    {"odd_sizes_then_not_ready",
     [](std::size_t done, std::size_t) {
       return Step{done % 7919 + 1, EAGAIN};
     },
     true},
};

// Every block the reader returned is whole, but for the last before the end.
void expect_whole_blocks(const std::vector<long>& blocks, std::size_t total) {
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.back(), 0);
  std::size_t sum = 0;
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
    sum += static_cast<std::size_t>(blocks[i]);
    if (i + 2 < blocks.size()) {
      EXPECT_EQ(blocks[i], static_cast<long>(BSZ)) << "block " << i + 1;
    }
  }
  EXPECT_EQ(sum, total);
}

class Interrupted : public ScriptedConsole, public ::testing::WithParamInterface<Interruption> {};

TEST_P(Interrupted, WritesLoseNothing) {
  ASSERT_GT(whole().out.size(), 5 * BSZ);
  run_result r = run(text(), {.write = GetParam().script});
  EXPECT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(scripted.output.size(), whole().out.size());
  EXPECT_TRUE(scripted.output == whole().out) << "the output differs";
  EXPECT_EQ(scripted.out.waits, scripted.out.would_block);
  EXPECT_EQ(scripted.out.would_block > 0, GetParam().would_block);
}

// Without -u and with it: the same output; a stream that was not ready is
// waited for (each wait follows a read that would block, as scripted_wait
// checks); interrupted reads of input that is ready fill whole blocks.
TEST_P(Interrupted, ReadsLoseNothingAndEndCleanly) {
  ASSERT_GT(text().size(), 4 * BSZ);
  for (bool unbuffered : {false, true}) {
    SCOPED_TRACE(unbuffered ? "-u" : "without -u");
    run_result r = run(text(), {.read = GetParam().script, .unbuffered = unbuffered});
    EXPECT_STREQ(r.message, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(scripted.output.size(), whole().out.size());
    EXPECT_TRUE(scripted.output == whole().out) << "the output differs";
    EXPECT_EQ(scripted.in.would_block > 0, GetParam().would_block);
    if (GetParam().would_block) {
      EXPECT_GT(scripted.in.waits, 0u) << "a stream that was not ready was not waited for";
    } else {
      expect_whole_blocks(blocks_read, text().size());
    }
  }
}

// Input that ends exactly at a block's end, one operation short: the read
// after the last block finds the end with nothing delivered, and an
// interruption long before it must not make that end look like an error.
TEST_P(Interrupted, InputEndingAtABlockBoundaryIsNoReadError) {
  std::string aligned = text();
  const std::string one_more = std::to_string(1001 + many_queries);
  ASSERT_EQ(aligned.substr(0, count_of_many.size() + 1), count_of_many + "\n");
  ASSERT_EQ(one_more.size(), count_of_many.size());
  aligned.replace(0, count_of_many.size(), one_more);
  aligned.resize((aligned.size() / BSZ + 1) * BSZ, ' ');
  run_result r = run(aligned, {.read = GetParam().script});
  EXPECT_EQ(r.message, "input ended after " + count_of_many + " of " + one_more + " operations");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(scripted.output == whole().out) << "the output differs";
}

INSTANTIATE_TEST_SUITE_P(Calls, Interrupted, ::testing::ValuesIn(interruptions), name_of_case());

// A write that fails inside block k, for every k of a multi-block output,
// after none, some or all but one of the block's bytes: the bytes before the
// failure are the expected output's, the run stops and says why (for a
// reader that has gone away too), and nothing more is written.
TEST_F(ScriptedConsole, WriteFailureInEveryBlock) {
  const std::string& expected = whole().out;
  const std::size_t blocks = (expected.size() + BSZ - 1) / BSZ;
  for (std::size_t k = 1; k <= blocks; ++k) {
    for (std::size_t part : {std::size_t{0}, std::size_t{1000}, BSZ - 1}) {
      for (int error : {ENOSPC, EPIPE, EBADF}) {
        std::size_t at = (k - 1) * BSZ + part;
        if (at >= expected.size()) continue;
        SCOPED_TRACE("block " + std::to_string(k) + ", after " + std::to_string(part) + " bytes, " + std::strerror(error));
        run_result r = run(text(), {.write = [at, error](std::size_t done, std::size_t len) {
                             if (done + len <= at) return Step{len};
                             return Step{at > done ? at - done : 0, error};
                           }});
        EXPECT_EQ(scripted.output.size(), at);
        EXPECT_TRUE(scripted.output == expected.substr(0, at)) << "the bytes before the failure differ";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.message, std::string("write error: ") + std::strerror(error));
      }
    }
  }
}

// A read that fails inside block k, for every k of a multi-block input: the
// answers of the operations read in full before the failure are written,
// then the read error is reported with the operation it cut.
TEST_F(ScriptedConsole, ReadFailureInEveryBlock) {
  const std::size_t blocks = (text().size() + BSZ - 1) / BSZ;
  for (std::size_t k = 1; k <= blocks; ++k) {
    for (std::size_t part : {std::size_t{0}, std::size_t{5}, BSZ - 1}) {
      std::size_t at = (k - 1) * BSZ + part;
      if (at >= text().size()) continue;
      SCOPED_TRACE("block " + std::to_string(k) + ", after " + std::to_string(part) + " bytes");
      run_result r = run(text(), {.read = [at](std::size_t done, std::size_t len) {
                           if (done + len <= at) return Step{len};
                           return Step{at > done ? at - done : 0, EIO};
                         }});
      reference::ExpectedRun want =
          reference::expected_run(std::string_view(text()).substr(0, at), test_capacity, {.read_error = EIO});
      EXPECT_TRUE(scripted.output == want.out) << "answers differ";
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.completed, want.completed);
      EXPECT_EQ(r.message, want.message);
      EXPECT_EQ(want.message.rfind("read error in ", 0), 0u) << want.message;
    }
  }
}

// read_file over scripted system reads of 100 bytes (or as a script says):
// what successive calls return, how many system reads and waits they take.
// It goes on filling the block only while more input is ready, so a read
// that comes up short with nothing more ready ends the call after that one
// system read; it waits only with nothing in hand, and reads nothing after
// the end.
struct ReadCase {
  const char* name;
  std::size_t input_size;
  Script script;  // null: 100 bytes per read
  std::function<bool(std::size_t done)> ready;
  std::vector<long> returns;
  std::size_t system_reads;
  std::size_t waits;
  int error = 0;  // what a call that returned -1 reported
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

Script hundred_bytes() {
  return [](std::size_t, std::size_t) { return Step{100}; };
}

// 100 bytes per read, every odd-numbered read failing first with `error`.
Script odd_reads_fail(int error) {
  return [error, calls = 0](std::size_t, std::size_t) mutable { return ++calls % 2 == 1 ? Step{0, error} : Step{100}; };
}

const ReadCase read_cases[] = {
    {"fills_the_block_while_ready", 1000, nullptr, [](std::size_t) { return true; }, {1000, 0, 0}, 11, 0},
    {"returns_what_came_when_not_ready", 300, nullptr, [](std::size_t) { return false; }, {100, 100, 100, 0, 0}, 4, 0},
    {"stops_at_a_pause", 500, nullptr, [](std::size_t done) { return done != 300; }, {300, 200, 0}, 6, 0},
    {"waits_only_with_nothing_in_hand",
     300,
     odd_reads_fail(EAGAIN),
     [](std::size_t) { return true; },
     {100, 100, 100, 0},
     7,
     1},
    {"interrupted_reads_resume", 300, odd_reads_fail(EINTR), [](std::size_t) { return true; }, {300, 0}, 7, 0},
    {"failure_after_bytes_comes_with_the_next_read",
     500,
     [](std::size_t done, std::size_t) {
       return done >= 200 ? Step{0, EIO} : Step{100};
     },
     [](std::size_t) { return true; },
     {200, -1},
     4,
     0,
     EIO},
    {"failure_before_any_byte",
     500,
     [](std::size_t, std::size_t) {
       return Step{0, EBADF};
     },
     [](std::size_t) { return true; },
     {-1},
     1,
     0,
     EBADF},
};

class ReadCalls : public ScriptedConsole, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCalls, ReadWhatIsReadyAndWaitOnlyWhenEmpty) {
  const ReadCase& c = GetParam();
  std::string input(c.input_size, 'x');
  scripted = Scripted{};
  scripted.input = input;
  scripted.in.script = c.script ? c.script : hundred_bytes();
  scripted.input_ready = c.ready;
  input_file state;
  static char buf[BSZ];
  std::vector<long> returns;
  int error = 0;
  for (std::size_t i = 0; i < c.returns.size(); ++i) {
    returns.push_back(read_file(&state, buf, BSZ, &error));
  }
  EXPECT_EQ(returns, c.returns);
  EXPECT_EQ(scripted.in.calls, c.system_reads);
  EXPECT_EQ(scripted.in.waits, c.waits);
  EXPECT_EQ(error, c.error);
  // After the end the input counts as ready, whatever the stream says.
  EXPECT_EQ(file_ready(&state), c.returns.back() == 0 || c.ready(scripted.in.done));
}

INSTANTIATE_TEST_SUITE_P(Scripts, ReadCalls, ::testing::ValuesIn(read_cases), name_of_case());

// The writer of the input sends `arrivals`, each in one write, and pauses
// after each with the pipe still open, so that a read at a pause would
// wait; after the last one it would wait for ever, and the writer's later
// bytes never come. However the run ends (its n-th operation, a count of 0,
// a bad count or number), rankset reads each arrival with one read call,
// answers, and stops: no read is left waiting at the last pause. A read at
// an earlier pause is one rankset needs, as when an arrival ends right
// after a number's last digit and more digits could follow.
struct PauseCase {
  const char* name;
  std::vector<std::string> arrivals;
  const char* out;
  int status;
  const char* message;
  bool counted = true;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

const PauseCase pause_cases[] = {
    {"count_reached", {"2\n1 5\n3 6\n"}, "2\n", 0, ""},
    {"count_reached_over_several_writes", {"3\n1 5", "\n3 6\n", "4 1\n"}, "2\n5\n", 0, ""},
    {"last_operand_needs_the_byte_after_it", {"2\n1 5\n3 6", "\n"}, "2\n", 0, ""},
    {"bytes_after_the_last_operation_in_the_same_read", {"1\n3 5\n1 7\n3 9"}, "1\n", 0, ""},
    {"count_zero", {"0\n"}, "", 0, ""},
    {"negative_count", {"-2\n1 5\n"}, "", 1, "operation count is negative (-2)"},
    {"count_out_of_range", {"2147483648\n"}, "", 1, "operation count is outside the signed 32-bit range"},
    {"operand_out_of_range",
     {"3\n1 5\n3 6\n", "1 2147483648\n"},
     "2\n",
     1,
     "operand of operation 3 is outside the signed 32-bit range"},
    {"no_count_operand_out_of_range",
     {"1 5\n3 6\n", "3 -2147483649\n"},
     "2\n",
     1,
     "operand of operation 3 is outside the signed 32-bit range",
     false},
};

class WriterPauses : public ScriptedConsole, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(WriterPauses, NoReadWaitsAfterTheRunIsDecided) {
  const PauseCase& c = GetParam();
  std::string input;
  std::vector<std::size_t> pauses;
  for (const std::string& a : c.arrivals) pauses.push_back((input += a).size());
  const std::size_t arrived = input.size();
  input += "1 1\n3 1\n4 1\n";  // what the writer would send after its last pause
  for (bool unbuffered : {false, true}) {
    SCOPED_TRACE(unbuffered ? "-u" : "without -u");
    scripted = Scripted{};
    scripted.input = input;
    scripted.in.script = [&pauses](std::size_t done, std::size_t) {
      auto next = std::upper_bound(pauses.begin(), pauses.end(), done);
      return Step{next == pauses.end() ? 1 : *next - done};
    };
    scripted.input_ready = [&pauses](std::size_t done) {
      return std::find(pauses.begin(), pauses.end(), done) == pauses.end();
    };
    run_result r = run_scripted({.unbuffered = unbuffered, .counted = c.counted});
    EXPECT_EQ(scripted.output, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_STREQ(r.message, c.message);
    EXPECT_EQ(scripted.in.done, arrived) << "read past the writer's last pause";
    EXPECT_EQ(scripted.in.calls, c.arrivals.size()) << "read calls";
    EXPECT_EQ(scripted.in.waits, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, WriterPauses, ::testing::ValuesIn(pause_cases), name_of_case());

}  // namespace

namespace {

// read_inputs over scripted files, each a descriptor of its own, read in
// order as one stream: every call returns bytes of one file alone, an
// empty file is passed over, a failure is reported with `current` at the
// file that failed, and the end comes after the last file, with `current`
// left at it and no read of any file after its end. inputs_ready, asked
// before the first call and after each, says a read would return at once
// only when every file from the current one on is ready: one whose end
// has been read hands the read on at once, and one that has not shown its
// end yet may do the same.
struct ScriptedInput {
  std::string text;
  int error = 0;      // what a read fails with once the text is used up; 0: the end
  bool ready = true;  // whether a read would return at once before the text is used up
};

struct InputsCall {
  long got;
  std::string bytes;
  int current;  // list.current after the call
  bool ready;   // inputs_ready after the call
  int error = 0;
};

struct InputsCase {
  const char* name;
  std::vector<ScriptedInput> files;
  std::size_t cap;  // the block each call may fill
  bool ready_before;
  std::vector<InputsCall> calls;
};

void PrintTo(const InputsCase& c, std::ostream* os) { *os << c.name; }

const InputsCase inputs_cases[] = {
    {"one_file_per_read", {{"12 "}, {"34"}}, 64, true, {{3, "12 ", 0, true}, {2, "34", 1, true}, {0, "", 1, true}}},
    {"a_file_over_several_reads",
     {{"123456"}, {"7"}},
     4,
     true,
     {{4, "1234", 0, true}, {2, "56", 0, true}, {1, "7", 1, true}, {0, "", 1, true}}},
    {"empty_files_passed_over", {{""}, {""}, {"5 "}, {""}}, 64, true, {{2, "5 ", 2, true}, {0, "", 3, true}}},
    {"only_empty_files", {{""}, {""}}, 64, true, {{0, "", 1, true}, {0, "", 1, true}}},
    {"failure_in_the_second_file", {{"12 "}, {"", EIO}}, 64, true, {{3, "12 ", 0, true}, {-1, "", 1, true, EIO}}},
    {"failure_after_bytes_of_the_second_file",
     {{"1 "}, {"23", EBADF}},
     64,
     true,
     {{2, "1 ", 0, true}, {2, "23", 1, true}, {-1, "", 1, true, EBADF}}},
    {"ready_looks_past_an_ended_file",
     {{"1 "}, {"9", 0, false}},
     64,
     false,
     {{2, "1 ", 0, false}, {1, "9", 1, true}, {0, "", 1, true}}},
    {"current_file_not_ready",
     {{"1 2 ", 0, false}, {"9"}},
     2,
     false,
     {{2, "1 ", 0, false}, {2, "2 ", 0, true}, {1, "9", 1, true}, {0, "", 1, true}}},
    {"empty_file_before_one_not_ready",
     {{"1 "}, {""}, {"9", 0, false}},
     64,
     false,
     {{2, "1 ", 0, false}, {1, "9", 2, true}, {0, "", 2, true}}},
    {"full_block_before_a_file_not_ready",
     {{"1 2 "}, {"9", 0, false}},
     4,
     false,
     {{4, "1 2 ", 0, false}, {1, "9", 1, true}, {0, "", 1, true}}},
};

// The scripted files' state; file i is descriptor first_fd + i.
struct InputState {
  const ScriptedInput* script;
  std::size_t done = 0;
  bool ended = false;
  std::size_t reads_after_end = 0;
};

constexpr int first_fd = 40;
std::vector<InputState>* input_states = nullptr;

InputState& state_of(int fd) { return (*input_states)[static_cast<std::size_t>(fd - first_fd)]; }

long scripted_file_read(int fd, void* buf, std::size_t len) {
  InputState& f = state_of(fd);
  if (f.ended) ++f.reads_after_end;
  std::size_t left = f.script->text.size() - f.done;
  if (left > 0) {
    std::size_t n = std::min(len, left);
    std::memcpy(buf, f.script->text.data() + f.done, n);
    f.done += n;
    return static_cast<long>(n);
  }
  if (f.script->error != 0) {
    errno = f.script->error;
    return -1;
  }
  f.ended = true;
  return 0;
}

// A file whose text is used up is ready: the read reports its end or its
// failure at once.
bool scripted_file_ready(int fd) {
  const InputState& f = state_of(fd);
  return f.done == f.script->text.size() || f.script->ready;
}

class ReadInputs : public ::testing::TestWithParam<InputsCase> {
 protected:
  console_calls saved = console_calls_for_testing();
  std::vector<InputState> states;

  void SetUp() override {
    input_states = &states;
    console_calls_for_testing().read_some = scripted_file_read;
    console_calls_for_testing().input_ready = scripted_file_ready;
  }
  void TearDown() override {
    console_calls_for_testing() = saved;
    input_states = nullptr;
  }
};

TEST_P(ReadInputs, OneFileAtATimeInOrder) {
  const InputsCase& c = GetParam();
  // Unnamed, as standard input is, so that no descriptor is closed.
  std::vector<input_file> files(c.files.size());
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    states.push_back({&c.files[i]});
    files[i].fd = first_fd + static_cast<int>(i);
  }
  input_list list{files.data(), static_cast<int>(files.size()), 0};
  EXPECT_EQ(inputs_ready(&list), c.ready_before) << "before the first call";
  for (std::size_t k = 0; k < c.calls.size(); ++k) {
    SCOPED_TRACE("call " + std::to_string(k + 1));
    const InputsCall& want = c.calls[k];
    char buf[64];
    int error = 0;
    long got = read_inputs(&list, buf, c.cap, &error);
    EXPECT_EQ(got, want.got);
    if (got > 0) {
      EXPECT_EQ(std::string(buf, static_cast<std::size_t>(got)), want.bytes);
    }
    EXPECT_EQ(error, want.error);
    EXPECT_EQ(list.current, want.current);
    EXPECT_EQ(inputs_ready(&list), want.ready);
  }
  for (std::size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(states[i].reads_after_end, 0u) << "file " << i + 1 << " was read after its end";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadInputs, ::testing::ValuesIn(inputs_cases), name_of_case());

}  // namespace

namespace {

// The reason in a message comes from errno as the failing call left it,
// and a failure that left errno at 0 is an I/O error. An interrupted call
// (EINTR) is repeated, and what counts is how the repeat fails.
Script failing(int error) {
  return [error](std::size_t, std::size_t) { return Step{0, error}; };
}

Script interrupted_then_failing(int error) {
  return [error, calls = 0](std::size_t, std::size_t) mutable { return Step{0, ++calls == 1 ? EINTR : error}; };
}

struct ReasonCase {
  const char* name;
  Script read, write;
  int flush_error;
  const char* message;
  const char* out = "";  // what reaches the output: a failing fflush comes after the bytes
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

const ReasonCase reason_cases[] = {
    {"read_eperm", failing(EPERM), nullptr, 0, "read error in the operation count: Operation not permitted"},
    {"read_eintr_then_eperm", interrupted_then_failing(EPERM), nullptr, 0,
     "read error in the operation count: Operation not permitted"},
    {"read_errno_0", failing(errno_untouched), nullptr, 0, "read error in the operation count: Input/output error"},
    {"read_eintr_then_errno_0", interrupted_then_failing(errno_untouched), nullptr, 0,
     "read error in the operation count: Input/output error"},
    {"write_eperm", nullptr, failing(EPERM), 0, "write error: Operation not permitted"},
    {"write_eintr_then_eperm", nullptr, interrupted_then_failing(EPERM), 0, "write error: Operation not permitted"},
    {"write_errno_0", nullptr, failing(errno_untouched), 0, "write error: Input/output error"},
    {"write_eintr_then_errno_0", nullptr, interrupted_then_failing(errno_untouched), 0, "write error: Input/output error"},
    {"flush_eperm", nullptr, nullptr, EPERM, "write error: Operation not permitted", "1\n2\n"},
    {"flush_errno_0", nullptr, nullptr, errno_untouched, "write error: Input/output error", "1\n2\n"},
};

class Reasons : public ScriptedConsole, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(Reasons, MessageNamesTheReason) {
  const ReasonCase& c = GetParam();
  run_result r = run("3 1 5 3 5 3 9", {.read = c.read, .write = c.write, .flush_error = c.flush_error});
  EXPECT_EQ(r.status, 1);
  EXPECT_STREQ(r.message, c.message);
  EXPECT_EQ(scripted.output, c.out);
}

INSTANTIATE_TEST_SUITE_P(Calls, Reasons, ::testing::ValuesIn(reason_cases), name_of_case());

}  // namespace

}  // namespace rankset

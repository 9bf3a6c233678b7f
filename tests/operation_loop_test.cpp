// Tests of the operation loop over in-memory streams: the same loop the
// executable runs, with the input cut into reads of any size and with the
// output made to fail at a chosen block write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "driver/operation_loop.h"
#include "streams/memory_ends.h"
#include "tests/support/query_texts.h"
#include "tests/support/reference_model.h"
#include "tests/support/test_store.h"

namespace rankset {

namespace {

// How a run's streams behave, and the filter's options.
struct Setup {
  std::size_t read_size = BSZ;         // the most bytes one read delivers
  int read_error = 0;                  // what the read after the text fails with; 0: a clean end
  std::size_t write_fails_at = 0;      // 1-based block write that fails, and every one after; 0: none
  int write_error = ENOSPC;            // what it fails with
  bool counted = true;                 // false: --no-count
  bool answer_before_waiting = false;  // -u
};

run_options options_of(const Setup& setup) {
  run_options options;
  options.counted = setup.counted;
  options.answer_before_waiting = setup.answer_before_waiting;
  return options;
}

// The streams of a run over in-memory text, and what the loop returned.
struct LoopRun {
  memory_input input;
  memory_output output;
  run_result result;
};

std::unique_ptr<LoopRun> run(const std::string& text, const Setup& setup = {}) {
  auto r = std::make_unique<LoopRun>();
  r->input = memory_input{text, setup.read_size, setup.read_error};
  r->output.fail_at = setup.write_fails_at;
  r->output.fail_with = setup.write_error;
  auto in = std::make_unique<Fr<Cg>>(memory_input::read, &r->input);
  auto out = std::make_unique<Fw<Cp>>(memory_output::write, &r->output);
  r->result = run_operations(*in, *out, options_of(setup));
  EXPECT_EQ(r->input.calls_after_end, 0u) << "a read was made after the end of the input";
  return r;
}

TEST(OperationLoop, AnswersDoNotDependOnHowTheInputIsCut) {
  const std::string text = "8\n1 10\n1 20\n1 30\n3 20\n4 3\n2 20\n5 30\n6 10\n";
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}, BSZ}) {
    auto r = run(text, {.read_size = chunk});
    EXPECT_EQ(r->output.text, "2\n30\n10\n30\n") << "read size " << chunk;
    EXPECT_EQ(r->result.status, 0);
    EXPECT_EQ(r->result.completed, 8);
  }
}

// Long runs of queries are answered from a copy of the leaves; every kind
// of update must retire it, or the queries after the update would see the
// store as it was. Each run below is long enough for the copy to be taken.
TEST(OperationLoop, QueriesAfterAnUpdateSeeIt) {
  auto queries = [](int repeats) {
    std::string s;
    for (int i = 0; i < repeats; ++i) s += " 3 25 4 2 5 25 6 25";
    return s;
  };
  auto answers = [](const char* block, int repeats) {
    std::string s;
    for (int i = 0; i < repeats; ++i) s += block;
    return s;
  };
  const int repeats = 300;  // 1200 queries: more than one pending batch
  std::string text = std::to_string(9 + 4 * 4 * repeats) + " 1 10 1 20 1 30" + queries(repeats) + " 1 22" + queries(repeats) +
                     " 2 20" + queries(repeats) + " 2 99 1 40 2 22 2 10" + queries(repeats);
  std::string want = answers("3\n20\n20\n30\n", repeats) + answers("4\n20\n22\n30\n", repeats) +
                     answers("3\n22\n22\n30\n", repeats) + answers("1\n40\n30\n30\n", repeats);
  auto r = run(text);
  EXPECT_EQ(r->result.status, 0) << r->result.message;
  EXPECT_EQ(r->output.text.size(), want.size());
  EXPECT_TRUE(r->output.text == want) << "the output differs";
}

// The store filled to its run's capacity, then a run of queries long
// enough for the copy of the leaves to be taken: the copy holds every leaf
// of a full pool, the sentinel's included, at the tests' own capacity,
// which their store is reserved for (the asan preset's asserts see a copy
// too small for them), and at smaller ones set on the same reservation:
// blocks of the copy and levels above it just short of and just past full.
TEST(OperationLoop, SortedCopyOfAFullStore) {
  for (int64_t capacity : {int64_t{1}, int64_t{15}, int64_t{16}, int64_t{16 * 17 - 1}, int64_t{16 * 17}, test_capacity}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    capacity_for_the_test limit(capacity);
    std::string text = std::to_string(2 * capacity + 2);
    for (int64_t i = 0; i < capacity; ++i) text += " 1 " + std::to_string(i * 3 - capacity);
    for (int64_t k = 0; k <= capacity + 1; ++k) {
      text += k % 2 == 0 ? " 4 " + std::to_string(k) : " 5 " + std::to_string(k * 3 - capacity);
    }
    reference::ExpectedRun want = reference::expected_run(text, capacity);
    ASSERT_EQ(want.status, 0) << want.message;
    auto r = run(text);
    EXPECT_EQ(r->result.status, 0) << r->result.message;
    EXPECT_EQ(r->output.text.size(), want.out.size());
    EXPECT_TRUE(r->output.text == want.out) << "the answers differ";
  }
}

// An insert into a full store ends the run with the run's capacity in the
// message, in the singular for one value, after the answers before it.
TEST(OperationLoop, StoreFullStatesTheRunsCapacity) {
  const struct {
    int64_t capacity;
    const char* text;
    const char* out;
    int64_t completed;
    const char* message;
  } cases[] = {
      {1, "4 1 5 3 9 1 6 3 9", "2\n", 2, "store full in operation 3: at most 1 value can be stored at once"},
      {2, "5 1 5 1 6 4 2 1 7 4 1", "6\n", 3, "store full in operation 4: at most 2 values can be stored at once"},
      {1, "5 1 5 2 5 1 6 4 1 1 7", "6\n", 4, "store full in operation 5: at most 1 value can be stored at once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    capacity_for_the_test limit(c.capacity);
    auto r = run(c.text);
    EXPECT_EQ(r->output.text, c.out);
    EXPECT_EQ(r->result.status, 1);
    EXPECT_EQ(r->result.completed, c.completed);
    EXPECT_STREQ(r->result.message, c.message);
  }
}

TEST(OperationLoop, EachRunStartsWithAnEmptyStore) {
  run("2 1 5 1 6");
  auto r = run("1 4 1");
  EXPECT_EQ(r->output.text, "2147483647\n");
}

// A read error is reported after the answers of the operations completed
// before it, and names the operation it cut; an operand whose digits run
// into the failure is incomplete.
TEST(OperationLoop, ReadErrorIsReportedAfterTheAnswersSoFar) {
  const struct {
    const char* text;
    const char* out;
    int64_t completed;
    const char* message;
  } cases[] = {
      {"3 1 5 3 9 ", "2\n", 2, "read error in operation 3: Input/output error"},
      {"3 1 5 3 9", "", 1, "read error in operation 2: Input/output error"},
      {"2 1 5 3", "", 1, "read error in operation 2: Input/output error"},
      {"2 1", "", 0, "read error in operation 1: Input/output error"},
      {"2 ", "", 0, "read error in operation 1: Input/output error"},
      {"2", "", 0, "read error in the operation count: Input/output error"},
      {"", "", 0, "read error in the operation count: Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = run(c.text, {.read_error = EIO});
    EXPECT_EQ(r->output.text, c.out);
    EXPECT_EQ(r->result.status, 1);
    EXPECT_EQ(r->result.completed, c.completed);
    EXPECT_STREQ(r->result.message, c.message);
  }
}

// A read or a write that fails without saying why is reported in the same
// place as any other failure, as an unknown error.
TEST(OperationLoop, FailuresWithoutACodeAreUnknownErrors) {
  memory_input input{"3 1 5 3 9 "};
  // The text, then a failed read that stores no code.
  read_fn fails_without_a_code = [](void* ctx, char* buf, std::size_t cap, int* err) -> long {
    auto& source = *static_cast<memory_input*>(ctx);
    return source.data.empty() ? -1 : memory_input::read(ctx, buf, cap, err);
  };
  memory_output output;
  auto in = std::make_unique<Fr<Cg>>(fails_without_a_code, &input);
  auto out = std::make_unique<Fw<Cp>>(memory_output::write, &output);
  run_result read = run_operations(*in, *out);
  EXPECT_EQ(output.text, "2\n");
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.completed, 2);
  EXPECT_STREQ(read.message, "read error in operation 3: unknown error");

  auto written = run("3 1 5 3 9 ", {.write_fails_at = 1, .write_error = 0});
  EXPECT_EQ(written->output.text, "");
  EXPECT_EQ(written->result.status, 1);
  EXPECT_STREQ(written->result.message, "write error: unknown error");
}

// When the output fails too, the write error is reported alone, whatever
// stopped the input, a reader that went away (EPIPE) too.
TEST(OperationLoop, WriteErrorOutranksAnInputError) {
  std::string full = std::to_string(test_capacity + 2);
  for (int64_t i = 0; i < test_capacity; ++i) full += " 1 " + std::to_string(i);
  full += " 3 5 1 7";
  const struct {
    const char* name;
    std::string text;
    int read_error;
    bool counted;
  } cases[] = {
      {"input ended between operations", "3 1 5 3 5", 0, true},
      {"input ended inside an operation", "1 5 3 5 4", 0, false},
      {"number out of range", "3 1 5 3 5 1 99999999999", 0, true},
      {"read error", "3 1 5 3 5 ", EIO, true},
      {"store full", full, 0, true},
  };
  for (const auto& c : cases) {
    for (int error : {ENOSPC, EPIPE}) {
      SCOPED_TRACE(std::string(c.name) + ", errno " + std::to_string(error));
      auto sound = run(c.text, {.read_error = c.read_error, .counted = c.counted});
      ASSERT_EQ(sound->result.status, 1);
      ASSERT_STRNE(sound->result.message, "") << "the case has no input error of its own";
      auto r = run(c.text, {.read_error = c.read_error, .write_fails_at = 1, .write_error = error, .counted = c.counted});
      EXPECT_EQ(r->output.text, "");
      EXPECT_EQ(r->result.status, 1);
      EXPECT_STREQ(r->result.message, error == EPIPE ? "write error: Broken pipe" : "write error: No space left on device");
    }
  }
}

// Output of several blocks, with the k-th block write failing for every k:
// the blocks before it arrive intact, the run stops, and it reports the
// write error, a reader that went away (EPIPE) too. The queries
// come all after one insert, or 100 at a time between inserts above them,
// which leave every answer as it is. A run of 100 queries is too short to
// be answered before its insert comes, so there the answers go out before
// each insert, and the run stops before the insert that follows the answer
// that met the failure.
TEST(OperationLoop, WriteFailureAtEveryBlockKeepsTheEarlierBlocks) {
  const std::string queries = query_texts::queries(299999, "3");
  for (std::size_t run_length : {std::size_t{299999}, std::size_t{100}}) {
    SCOPED_TRACE("queries between inserts: " + std::to_string(run_length));
    std::string ops = "1 -7\n";
    int64_t op = 1;
    // For each answer, the operation of the insert after it; 0 for none.
    std::vector<int64_t> next_insert;
    std::size_t waiting = 0;
    for (std::size_t from = 0; from < queries.size();) {
      std::size_t to = queries.find('\n', from) + 1;
      ops += queries.substr(from, to - from);
      from = to;
      ++op;
      if (++waiting == run_length && from < queries.size()) {
        ops += "1 2147483647\n";
        next_insert.insert(next_insert.end(), waiting, ++op);
        waiting = 0;
      }
    }
    next_insert.insert(next_insert.end(), waiting, 0);
    const std::string text = query_texts::counted(ops);
    const std::string expected = reference::expected_run(text, test_capacity).out;
    auto whole = run(text);
    ASSERT_EQ(whole->output.text, expected);
    const std::size_t blocks = (expected.size() + BSZ - 1) / BSZ;
    ASSERT_GE(blocks, 4u);
    for (std::size_t k = 1; k <= blocks; ++k) {
      // Block k leaves when the answer after its last byte arrives, or at
      // the end.
      const auto block_end = expected.begin() + static_cast<std::ptrdiff_t>(k * BSZ);
      const int64_t insert = k < blocks ? next_insert[std::count(expected.begin(), block_end, '\n')] : 0;
      for (int error : {ENOSPC, EPIPE}) {
        SCOPED_TRACE("block " + std::to_string(k) + ", errno " + std::to_string(error));
        auto r = run(text, {.write_fails_at = k, .write_error = error});
        EXPECT_EQ(r->output.text, expected.substr(0, (k - 1) * BSZ));
        EXPECT_EQ(r->result.status, 1);
        EXPECT_EQ(r->output.writes, k);
        if (run_length == 100) {
          EXPECT_EQ(r->result.completed, insert == 0 ? op : insert - 1);
        }
        EXPECT_STREQ(r->result.message, error == EPIPE ? "write error: Broken pipe" : "write error: No space left on device");
      }
    }
  }
}

// Without a count the input is operations alone, read to its end, which
// must fall between two operations. The answers do not depend on how the
// input is cut, nor on answering before every read.
TEST(OperationLoop, WithoutACountTheInputRunsToItsEnd) {
  const struct {
    const char* text;
    int read_error;
    const char* out;
    int status;
    const char* message;
    int64_t completed;
  } cases[] = {
      {"", 0, "", 0, "", 0},
      {"1 10\n1 20\n3 20\n4 1\n", 0, "2\n10\n", 0, "", 4},
      {"1 10 1 20 3 20 4 1", 0, "2\n10\n", 0, "", 4},
      // What would be a count is an op code: 8 with the operand 1.
      {"8 1 3 5", 0, "1\n", 0, "", 2},
      // A minus sign that no digit follows is only a separator.
      {"1 5 3 5 -", 0, "1\n", 0, "", 2},
      {"1 5 3 5 4", 0, "1\n", 1, "input ended inside operation 3", 2},
      {"1 5 3 5 4 -\n", 0, "1\n", 1, "input ended inside operation 3", 2},
      {"1 5 3 2147483648", 0, "", 1, "operand of operation 2 is outside the signed 32-bit range", 1},
      {"1 5 3 5 99999999999 1", 0, "1\n", 1, "op code of operation 3 is outside the signed 32-bit range", 2},
      {"1 5 3 5 ", EIO, "1\n", 1, "read error in operation 3: Input/output error", 2},
      {"1 5 3 5 4", EIO, "1\n", 1, "read error in operation 3: Input/output error", 2},
      {"", EIO, "", 1, "read error in operation 1: Input/output error", 0},
  };
  for (const auto& c : cases) {
    for (bool live : {false, true}) {
      for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, BSZ}) {
        SCOPED_TRACE(std::string(c.text) + (live ? ", answers before reads" : "") + ", read size " + std::to_string(chunk));
        auto r = run(c.text, {.read_size = chunk, .read_error = c.read_error, .counted = false, .answer_before_waiting = live});
        EXPECT_EQ(r->output.text, c.out);
        EXPECT_EQ(r->result.status, c.status);
        EXPECT_STREQ(r->result.message, c.message);
        EXPECT_EQ(r->result.completed, c.completed);
      }
    }
  }
}

// Input that arrives in pieces, one per read, as from a program that sends
// a few operations and then waits for the answers. Before each read it
// notes the output written so far. A piece marked `ready` is there already
// when the read before it returns, so no read waits for it.
struct Piece {
  std::string text;
  bool ready = false;
};

struct PiecewiseInput {
  std::vector<Piece> pieces;
  const memory_output* output = nullptr;
  std::size_t next = 0;
  std::vector<std::string> seen;  // the output before each read

  static long read(void* ctx, char* buf, std::size_t cap, int*) {
    auto& self = *static_cast<PiecewiseInput*>(ctx);
    self.seen.push_back(self.output->text);
    if (self.next == self.pieces.size()) return 0;
    const std::string& t = self.pieces[self.next++].text;
    EXPECT_LE(t.size(), cap);
    t.copy(buf, cap);
    return static_cast<long>(t.size());
  }
  static bool ready(void* ctx) {
    auto& self = *static_cast<PiecewiseInput*>(ctx);
    return self.next < self.pieces.size() && self.pieces[self.next].ready;
  }
};

struct PiecewiseRun {
  PiecewiseInput input;
  memory_output output;
  run_result result;
};

// Runs the loop on `pieces`, one a read: the setup's read size and read
// error do not apply.
std::unique_ptr<PiecewiseRun> run_in_pieces(const std::vector<Piece>& pieces, const Setup& setup) {
  auto r = std::make_unique<PiecewiseRun>();
  r->input.pieces = pieces;
  r->input.output = &r->output;
  r->output.fail_at = setup.write_fails_at;
  r->output.fail_with = setup.write_error;
  auto in = std::make_unique<Fr<Cg>>(PiecewiseInput::read, &r->input);
  in->P.set_ready(PiecewiseInput::ready);
  auto out = std::make_unique<Fw<Cp>>(memory_output::write, &r->output);
  r->result = run_operations(*in, *out, options_of(setup));
  return r;
}

// The text of the first `k` pieces without a number that the next piece
// could still go on: the operations the filter has read in full by then.
std::string whole_operations_before(const std::vector<Piece>& pieces, std::size_t k) {
  std::string text;
  for (std::size_t i = 0; i < k; ++i) text += pieces[i].text;
  while (!text.empty() && (reference::Lexer::digit(text.back()) || text.back() == '-')) text.pop_back();
  return text;
}

const std::vector<Piece> pieces_of_a_session = {
    {"1 10\n"},       {"3 10\n"}, {"1 5\n3 7\n"}, {"4 1\n5 10\n"}, {"2 5\n"},
    {"6 -100\n"},     {"3 1"},    {"0\n4 "},      {"2\n"},         {query_texts::queries(1200, "34")},
    {"1 -3\n", true}, {"4 1\n"},  {"3 2 ", true}, {"4 2\n"},       {"1 8\n", true},
};

// Before every read that could wait, each operation read in full has been
// answered and written; before a read of input that is there already,
// nothing is written. The whole output is as without the option, and the
// writes made are one per wait with new answers, plus the last one.
TEST(OperationLoop, AnswersBeforeEveryReadThatCouldWait) {
  auto r = run_in_pieces(pieces_of_a_session, {.counted = false, .answer_before_waiting = true});
  const auto& pieces = pieces_of_a_session;
  ASSERT_EQ(r->input.seen.size(), pieces.size() + 1);
  std::size_t waits_with_answers = 0;
  std::string last;
  for (std::size_t k = 0; k <= pieces.size(); ++k) {
    SCOPED_TRACE("before read " + std::to_string(k + 1));
    if (k < pieces.size() && pieces[k].ready) {
      EXPECT_EQ(r->input.seen[k], last) << "written before a read that could not wait";
      continue;
    }
    std::string want = reference::expected_run(whole_operations_before(pieces, k), test_capacity, {.counted = false}).out;
    EXPECT_EQ(r->input.seen[k], want);
    if (want != last) ++waits_with_answers;
    last = want;
  }
  std::string all = whole_operations_before(pieces, pieces.size()) + " ";
  EXPECT_EQ(r->output.text, reference::expected_run(all, test_capacity, {.counted = false}).out);
  EXPECT_EQ(r->result.status, 0) << r->result.message;
  EXPECT_EQ(r->output.writes, waits_with_answers + 1);
}

// With a count first, answering before reads works the same way.
TEST(OperationLoop, AnswersBeforeReadsAfterACount) {
  auto r = run_in_pieces({{"5\n1 4\n3 9\n"}, {"4 1\n"}, {"1 2\n4 1\n"}}, {.answer_before_waiting = true});
  EXPECT_EQ(r->input.seen, (std::vector<std::string>{"", "2\n", "2\n4\n"}));
  EXPECT_EQ(r->output.text, "2\n4\n2\n");
  EXPECT_EQ(r->result.status, 0) << r->result.message;
}

// Without the option the answers wait for a full block or the end, and the
// output leaves in one write.
TEST(OperationLoop, WithoutTheOptionAnswersWaitForTheEnd) {
  auto r = run_in_pieces(pieces_of_a_session, {.counted = false});
  for (const std::string& seen : r->input.seen) EXPECT_EQ(seen, "");
  EXPECT_EQ(r->output.writes, 1u);
  EXPECT_EQ(r->output.text,
            reference::expected_run(whole_operations_before(pieces_of_a_session, pieces_of_a_session.size()) + " ",
                                    test_capacity, {.counted = false})
                .out);
}

// When the reader has gone away, the write before a wait fails and the run
// ends at once: no further input is read, and the write error is reported
// (with SIGPIPE at its default the signal ends the process first). The failed
// write ends the input as its end would: when it comes inside an update's
// operand, the end completes the number, but the update, which no query
// comes before, is not applied.
TEST(OperationLoop, AFailedWriteBeforeAWaitEndsTheRun) {
  const struct {
    const char* name;
    std::vector<Piece> pieces;
    int64_t completed;
  } cases[] = {
      {"before an operation", {{"1 5\n3 5\n"}, {"4 1\n"}, {"3 9\n"}}, 2},
      {"inside an update's operand", {{"3 5\n1 1"}, {"0\n3 9\n"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r =
        run_in_pieces(c.pieces, {.write_fails_at = 1, .write_error = EPIPE, .counted = false, .answer_before_waiting = true});
    EXPECT_EQ(r->input.next, 1u);
    EXPECT_EQ(r->output.writes, 1u);
    EXPECT_EQ(r->result.status, 1);
    EXPECT_STREQ(r->result.message, "write error: Broken pipe");
    EXPECT_EQ(r->result.completed, c.completed);
  }
}

}  // namespace

}  // namespace rankset

// Tests of the operation loop over in-memory streams: the same loop the
// executable runs, with the input cut into reads of any size and with the
// output made to fail at a chosen block write.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "memory_ends.h"
#include "node_pool.h"
#include "operation_loop.h"
#include "reference_model.h"

namespace {

struct Outcome {
  MemoryInput input;
  MemoryOutput output;
  RunResult result;
};

std::unique_ptr<Outcome> run(const std::string& text, std::size_t chunk = BSZ,
                             std::size_t fail_at = 0, int fail_with = ENOSPC,
                             int read_error = 0) {
  auto r = std::make_unique<Outcome>();
  r->input = MemoryInput{text, chunk, read_error};
  r->output.fail_at = fail_at;
  r->output.fail_with = fail_with;
  auto in = std::make_unique<Fr<Cg>>(MemoryInput::read, &r->input);
  auto out = std::make_unique<Fw<Cp>>(MemoryOutput::write, &r->output);
  r->result = run_operations(*in, *out);
  EXPECT_EQ(r->input.calls_after_end, 0u) << "a read was made after the end of the input";
  return r;
}

TEST(OperationLoop, AnswersDoNotDependOnHowTheInputIsCut) {
  const std::string text = "8\n1 10\n1 20\n1 30\n3 20\n4 3\n2 20\n5 30\n6 10\n";
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}, BSZ}) {
    auto r = run(text, chunk);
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
  std::string text = std::to_string(9 + 4 * 4 * repeats) + " 1 10 1 20 1 30" + queries(repeats) +
                     " 1 22" + queries(repeats) + " 2 20" + queries(repeats) + " 2 99 1 40 2 22 2 10" +
                     queries(repeats);
  std::string want = answers("3\n20\n20\n30\n", repeats) + answers("4\n20\n22\n30\n", repeats) +
                     answers("3\n22\n22\n30\n", repeats) + answers("1\n40\n30\n30\n", repeats);
  auto r = run(text);
  EXPECT_EQ(r->result.status, 0) << r->result.message;
  EXPECT_EQ(r->output.text.size(), want.size());
  EXPECT_TRUE(r->output.text == want) << "the output differs";
}

// The store filled to its limit, then a run of queries long enough for the
// copy of the leaves to be taken: the copy holds every leaf of a full pool,
// the sentinel's included (the asan preset sees a copy too small for them).
TEST(OperationLoop, SortedCopyOfAFullStore) {
  std::string text = std::to_string(2 * insert_limit + 2);
  for (int64_t i = 0; i < insert_limit; ++i) text += " 1 " + std::to_string(i * 3 - insert_limit);
  for (int64_t k = 0; k <= insert_limit + 1; ++k) {
    text += k % 2 == 0 ? " 4 " + std::to_string(k) : " 5 " + std::to_string(k * 3 - insert_limit);
  }
  reference::Outcome want = reference::expected_run(text, insert_limit);
  ASSERT_EQ(want.status, 0) << want.message;
  auto r = run(text);
  EXPECT_EQ(r->result.status, 0) << r->result.message;
  EXPECT_EQ(r->output.text.size(), want.out.size());
  EXPECT_TRUE(r->output.text == want.out) << "the answers differ";
}

TEST(OperationLoop, EachRunStartsWithAnEmptyStore) {
  run("2 1 5 1 6");
  auto r = run("1 4 1");
  EXPECT_EQ(r->output.text, "2147483647\n");
}

// A read error is reported after the answers of the operations completed
// before it; an operand whose digits run into the failure is incomplete.
TEST(OperationLoop, ReadErrorIsReportedAfterTheAnswersSoFar) {
  const struct {
    const char* text;
    const char* out;
    int64_t completed;
  } cases[] = {
      {"3 1 5 3 9 ", "2\n", 2},
      {"3 1 5 3 9", "", 1},
      {"2 1 5 3", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = run(c.text, BSZ, 0, 0, EIO);
    EXPECT_EQ(r->output.text, c.out);
    EXPECT_EQ(r->result.status, 1);
    EXPECT_EQ(r->result.completed, c.completed);
    EXPECT_STREQ(r->result.message, "read error: Input/output error");
  }
}

// Output of several blocks, with the k-th block write failing for every k:
// the blocks before it arrive intact, the run stops, and it reports the
// write error (or ends quietly for a reader that went away).
TEST(OperationLoop, WriteFailureAtEveryBlockKeepsTheEarlierBlocks) {
  std::string text = "300000 1 -7";
  std::string expected;
  for (int i = 1; i < 300000; ++i) {
    text += " 3 " + std::to_string(i);
    expected += "2\n";
  }
  auto whole = run(text);
  ASSERT_EQ(whole->output.text, expected);
  const std::size_t blocks = (expected.size() + BSZ - 1) / BSZ;
  ASSERT_GE(blocks, 4u);
  for (std::size_t k = 1; k <= blocks; ++k) {
    for (int error : {ENOSPC, EPIPE}) {
      SCOPED_TRACE("block " + std::to_string(k) + ", errno " + std::to_string(error));
      auto r = run(text, BSZ, k, error);
      EXPECT_EQ(r->output.text, expected.substr(0, (k - 1) * BSZ));
      EXPECT_EQ(r->result.status, 1);
      EXPECT_EQ(r->output.writes, k);
      if (error == EPIPE) {
        EXPECT_STREQ(r->result.message, "");
      } else {
        EXPECT_STREQ(r->result.message, "write error: No space left on device");
      }
    }
  }
}

}  // namespace

// End-to-end runs of the built rankset binary: an input, the exact expected
// output, the exit status and a fragment of the expected error message.
// Each case runs through /bin/sh with files for the three standard streams.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

struct Outcome {
  std::string out, err;
  int status;
};

class Binary : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    char tmpl[] = "/tmp/rankset-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // Runs `rankset <redirections>` with the input file as `$IN`, the output
  // and error files as `$OUT` and `$ERR`.
  Outcome run_shell(const std::string& input, const std::string& redirections) {
    return run_script(input, "IN=in OUT=out ERR=err; \"$RANKSET\" " + redirections);
  }

  // Runs a shell script in the test's folder, with the input in the file
  // `in` and the binary's path in `$RANKSET`. The outcome holds the files
  // `out` and `err` and the script's exit status.
  Outcome run_script(const std::string& input, const std::string& script) {
    write_file(dir + "/in", input);
    std::string cmd = "cd '" + dir + "' && RANKSET='" RANKSET_BINARY "'; " + script;
    int raw = std::system(("sh -c '" + escape(cmd) + "'").c_str());
    Outcome o{read_file(dir + "/out"), read_file(dir + "/err"), -1};
    if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
    return o;
  }

  Outcome run(const std::string& input) { return run_shell(input, "<in >out 2>err"); }

  static std::string escape(const std::string& s) {
    std::string r;
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r;
  }
};

struct Case {
  const char* name;
  std::string input;
  std::string out;
  int status;
  const char* err;  // a fragment of standard error; "" means it must be empty
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case cases[] = {
    // Documented examples and fixed edge answers.
    {"sample", "8\n1 10\n1 20\n1 30\n3 20\n4 3\n2 20\n5 30\n6 10\n", "2\n30\n10\n30\n", 0, ""},
    {"zero_operations", "0\n3 5\n4 1\n", "", 0, ""},
    {"no_final_line_feed", "3 1 -5 3 -5 4 1", "1\n-5\n", 0, ""},
    {"unknown_op_code_reads_its_operand", "4\n1 3\n7 99\n3 4\n6 2147483647\n", "2\n3\n", 0, ""},
    {"empty_store_edges", "4 3 5 4 1 5 0 6 0", "1\n2147483647\n2147483647\n2147483647\n", 0, ""},
    {"kth_outside_the_stored_count", "5 1 5 1 9 4 0 4 -2147483648 4 3", "5\n5\n2147483647\n", 0, ""},
    {"predecessor_with_nothing_below", "3 1 5 1 9 5 5", "5\n", 0, ""},
    {"successor_with_nothing_above", "3 1 5 1 9 6 9", "2147483647\n", 0, ""},
    {"successor_of_largest_int_wraps", "3 1 -3 1 8 6 2147483647", "-3\n", 0, ""},
    {"smallest_int_round_trip", "2 1 -2147483648 4 1", "-2147483648\n", 0, ""},
    {"trailing_input_ignored", "1 3 5 junk 99999999999999 -", "1\n", 0, ""},
    {"crlf_input", "3\r\n1 4\r\n1 2\r\n4 2\r\n", "4\n", 0, ""},
    // Minus signs that no digit follows are separators.
    {"minus_then_letter", "2 1 -a5 4 1", "5\n", 0, ""},
    {"minus_then_blank", "2 1 - 5 4 1", "5\n", 0, ""},
    {"two_minus_signs", "2 1 --5 4 1", "-5\n", 0, ""},
    // Removing what is not stored changes nothing.
    {"remove_from_empty_store", "3 2 5 4 1 3 7", "2147483647\n1\n", 0, ""},
    {"remove_absent_keeps_successor", "4 1 10 2 5 4 1 3 11", "10\n2\n", 0, ""},
    {"remove_absent_largest_int_keeps_sentinel", "5 1 5 2 2147483647 1 10 4 1 4 2", "5\n10\n", 0, ""},
    {"remove_stored_takes_one_copy", "5 1 4 1 4 2 4 3 5 4 1", "2\n4\n", 0, ""},
    // Input that ends early.
    {"ends_between_operations", "3 1 5 3 5", "1\n", 1, "input ended after 2 of 3 operations"},
    {"ends_between_op_and_operand", "2 3 5 4", "1\n", 1, "input ended after 1 of 2 operations"},
    {"ends_after_a_minus_sign", "2 3 5 4 -", "1\n", 1, "input ended after 1 of 2 operations"},
    {"empty_input", "", "", 1, "input ended before the operation count"},
    {"no_number_at_all", "abc - xyz\n", "", 1, "input ended before the operation count"},
    // Numbers the filter cannot take.
    {"negative_count", "-1 1 5 3 5", "", 1, "operation count is negative"},
    {"count_out_of_range", "2147483648 3 1", "", 1, "operation count is outside the signed 32-bit range"},
    {"operand_out_of_range", "3 3 5 1 2147483648 3 1", "1\n", 1,
     "operand of operation 2 is outside the signed 32-bit range"},
    {"operand_below_range", "1 1 -2147483649", "", 1, "operand of operation 1 is outside"},
    {"op_code_out_of_range", "1 99999999999 0", "", 1, "op code of operation 1 is outside"},
};

class Cases : public Binary, public ::testing::WithParamInterface<Case> {};

TEST_P(Cases, OutputStatusAndMessage) {
  const Case& c = GetParam();
  Outcome o = run(c.input);
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(o.status, c.status);
  if (*c.err == '\0') {
    EXPECT_EQ(o.err, "");
  } else {
    EXPECT_NE(o.err.find(std::string("rankset: ") + c.err), std::string::npos) << o.err;
    EXPECT_EQ(o.err.back(), '\n');
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Cases, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Many answers: the output crosses several blocks.
std::string many_rank_queries(int count, std::string* expected) {
  std::string text = std::to_string(count + 1) + "\n1 0\n";
  for (int i = 0; i < count; ++i) {
    text += "3 " + std::to_string(i % 3 - 1) + "\n";
    if (expected) *expected += i % 3 == 2 ? "2\n" : "1\n";
  }
  return text;
}

TEST_F(Binary, OutputOfManyBlocksArrivesWhole) {
  std::string expected;
  Outcome o = run(many_rank_queries(400000, &expected));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, expected);
}

TEST_F(Binary, InsertLimitKeepsTheAnswersAndNamesTheLimit) {
  std::string text = "100004\n3 0\n";
  for (int i = 0; i < 100003; ++i) text += "1 " + std::to_string((i * 7919) % 100003) + "\n";
  Outcome o = run(text);
  EXPECT_EQ(o.out, "1\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("rankset: insert limit reached in operation 100004: at most 100002 inserts"),
            std::string::npos)
      << o.err;
}

TEST_F(Binary, FullDeviceIsAWriteError) {
  Outcome o = run_shell("2 1 5 4 1", "<in >/dev/full 2>err");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "rankset: write error: No space left on device\n");
}

TEST_F(Binary, ClosedPipeEndsQuietly) {
  Outcome o = run_shell(many_rank_queries(400000, nullptr), "<in 2>err | head -1 >out");
  EXPECT_EQ(o.out, "1\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(Binary, DirectoryAsInputIsAReadError) {
  Outcome o = run_shell("", "<. >out 2>err");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "rankset: read error: Is a directory\n");
}


// Standard streams that are closed before the run starts.
struct StreamCase {
  const char* name;
  std::string input;
  const char* redirections;
  int status;
  const char* err;  // all of standard error
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const StreamCase stream_cases[] = {
    {"stdout_closed_with_answers", "2 1 5 4 1", "<in 2>err >&-", 1,
     "rankset: write error: Bad file descriptor\n"},
    {"stdout_closed_without_answers", "2 1 5 2 5", "<in 2>err >&-", 0, ""},
    {"stdin_closed", "", ">out 2>err <&-", 1, "rankset: read error: Bad file descriptor\n"},
};

class ClosedStreams : public Binary, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ClosedStreams, EndWithTheDocumentedStatusAndMessage) {
  const StreamCase& c = GetParam();
  Outcome o = run_shell(c.input, c.redirections);
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.err, c.err);
  EXPECT_EQ(o.out, "");
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreams, ::testing::ValuesIn(stream_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Inserts 1000 spread values, then asks for the k-th smallest `count` times:
// answers of every width, so a lost, repeated or reordered byte shows.
std::string kth_queries(int count, std::string* expected) {
  std::string text = std::to_string(count + 1000);
  std::vector<int32_t> values;
  for (int i = 0; i < 1000; ++i) {
    int32_t v = static_cast<int32_t>(int64_t{i} * 2147483 % 4294967291 - 1073741823) * (i % 2 ? 1 : -1);
    values.push_back(v);
    text += " 1 " + std::to_string(v);
  }
  std::sort(values.begin(), values.end());
  for (int i = 0; i < count; ++i) {
    int k = i * 7 % 1000 + 1;
    text += " 4 " + std::to_string(k);
    *expected += std::to_string(values[static_cast<std::size_t>(k) - 1]) + "\n";
  }
  return text;
}

// The reader of the output leaves after 100 bytes. With SIGPIPE at its
// default the signal ends rankset; with SIGPIPE ignored the write fails with
// EPIPE and rankset exits 1. Either way the 100 bytes are the first 100 of
// the answers, nothing is said on standard error, and the run ends.
TEST_F(Binary, ReaderLeavingAfter100Bytes) {
  std::string expected;
  std::string input = kth_queries(200000, &expected);
  ASSERT_GT(expected.size(), 4 * 131072u);
  std::signal(SIGPIPE, SIG_DFL);  // whatever this test was started with
  for (auto [signal_setup, status] : {std::pair{"", 128 + SIGPIPE}, std::pair{"trap '' PIPE; ", 1}}) {
    SCOPED_TRACE(*signal_setup ? "SIGPIPE ignored" : "SIGPIPE at its default");
    Outcome o = run_script(input, std::string(signal_setup) +
                                      "{ \"$RANKSET\" <in 2>err; echo $? >status; } | head -c 100 >out");
    EXPECT_EQ(o.out, expected.substr(0, 100));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir + "/status"), std::to_string(status) + "\n");
  }
}

// Input whose last byte falls exactly at the end of an input block: `head`,
// then blanks, then `tail`, ending at byte `blocks` * 131072.
struct BoundaryCase {
  const char* name;
  std::size_t blocks;
  std::string head, tail;
  std::string out;
  int status;
  const char* err;  // a fragment of standard error; "" means it must be empty
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

const BoundaryCase boundary_cases[] = {
    {"last_operand_ends_the_block", 1, "3 1 -7 1 12", " 4 2", "12\n", 0, ""},
    {"last_operand_ends_the_second_block", 2, "2 1 -2147483648", " 4 1", "-2147483648\n", 0, ""},
    {"cut_inside_the_last_operand_reads_what_is_there", 1, "3 1 50 3 50", " 3 5", "1\n1\n", 0, ""},
    {"op_code_ends_the_block", 1, "3 1 5 3 5", " 4", "1\n", 1, "input ended after 2 of 3 operations"},
    {"minus_sign_ends_the_block", 1, "2 1 5", " 4 -", "", 1, "input ended after 1 of 2 operations"},
    {"count_cut_inside_ends_the_block", 1, "", "12", "", 1, "input ended after 0 of 12 operations"},
};

class BlockBoundaries : public Binary, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(BlockBoundaries, InputEndingAtTheBlockEnd) {
  const BoundaryCase& c = GetParam();
  const std::size_t size = c.blocks * 131072;
  std::string input = c.head + std::string(size - c.head.size() - c.tail.size(), ' ') + c.tail;
  ASSERT_EQ(input.size(), size);
  Outcome o = run(input);
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(o.status, c.status);
  if (*c.err == '\0') {
    EXPECT_EQ(o.err, "");
  } else {
    EXPECT_NE(o.err.find(std::string("rankset: ") + c.err), std::string::npos) << o.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, BlockBoundaries, ::testing::ValuesIn(boundary_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file size limit (with SIGXFSZ ignored) makes the system refuse the
// write that would pass it with EFBIG, after a short write when the limit
// falls inside a block. For a limit in every output block: the bytes before
// it are the expected answers, and rankset reports the write error and exits
// 1. Standard error goes through a pipe, which the limit does not touch.
TEST_F(Binary, FileSizeLimitInEveryOutputBlock) {
  std::string expected;
  std::string input = kth_queries(200000, &expected);
  const std::size_t blocks = (expected.size() + 131071) / 131072;
  ASSERT_GE(blocks, 5u);
  for (std::size_t k = 1; k <= blocks; ++k) {
    for (std::size_t extra_units : {std::size_t{0}, std::size_t{77}}) {
      std::size_t units = (k - 1) * 256 + extra_units;  // ulimit -f counts 512-byte units
      std::size_t kept = units * 512;
      if (kept >= expected.size()) continue;
      SCOPED_TRACE("limit " + std::to_string(kept) + " bytes");
      Outcome o = run_script(input, "{ (trap '' XFSZ; ulimit -f " + std::to_string(units) +
                                        "; exec \"$RANKSET\" <in >out 2>&3); echo $? >status; } 3>&1 | cat >err");
      EXPECT_EQ(o.out.size(), kept);
      EXPECT_TRUE(o.out == expected.substr(0, kept)) << "the bytes before the limit differ";
      EXPECT_EQ(o.err, "rankset: write error: File too large\n");
      EXPECT_EQ(read_file(dir + "/status"), "1\n");
    }
  }
}

}  // namespace

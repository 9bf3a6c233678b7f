// End-to-end runs of the built rankset binary: an input, the exact expected
// output, the exit status and a fragment of the expected error message, and
// the command-line options. Each case runs through /bin/sh with files for the
// three standard streams.
//
// The same cases run the Windows build under Wine (tests/wine_test.sh): the
// environment variable RANKSET_TEST_COMMAND then holds the shell words that
// start the program, and RANKSET_TEST_WINDOWS=1 says that it is the Windows
// build, which writes each line feed as carriage return plus line feed, as
// text mode does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "multiset/capacity.h"    // the default capacity and its texts
#include "streams/byte_source.h"  // BSZ
#include "tests/support/co_process.h"
#include "tests/support/first_difference.h"
#include "tests/support/name_of_case.h"
#include "tests/support/query_texts.h"
#include "tests/support/reference_model.h"
#include "tests/support/scratch_folder.h"

namespace rankset {

namespace {

// The shell words that start the program under test.
std::string program_command() {
  const char* command = std::getenv("RANKSET_TEST_COMMAND");
  return command != nullptr && *command != '\0' ? command : "'" RANKSET_BINARY "'";
}

// The capacity of the program under test when it is given none.
long program_capacity() { return RANKSET_DEFAULT_CAPACITY; }

// The program that the cases of a full store fill, and its capacity as a
// number and as the texts state it: the program under test with a capacity
// of 100002, as the default's store would take millions of inserts to
// fill.
struct FilledProgram {
  std::string command;
  long capacity;
  std::string capacity_text;
};

FilledProgram program_to_fill() { return {program_command() + " --capacity 100002", 100002, "100002 values"}; }

// True when the program under test is the Windows build.
bool testing_windows_build() {
  const char* windows = std::getenv("RANKSET_TEST_WINDOWS");
  return windows != nullptr && std::string(windows) == "1";
}

// Every line feed of `text` preceded by a carriage return.
std::string with_crlf(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

// What the program under test writes for `text` written by the program.
std::string as_written(const std::string& text) { return testing_windows_build() ? with_crlf(text) : text; }

// What a run of the program left: its standard output and error, and its
// exit status (-1 when the shell did not exit normally).
struct ProgramRun {
  std::string out, err;
  int status;
};

// Checks a message that ends with the system's own reason for an error. On
// Linux it must be `expected` exactly; the Windows build's system words its
// reasons differently (Wine reports a directory read or a closed stream as
// an invalid argument), so there only the part up to the reason must match.
void expect_system_message(const std::string& err, const std::string& expected) {
  if (!testing_windows_build() || expected.empty()) {
    EXPECT_EQ(err, expected);
    return;
  }
  std::string prefix = expected.substr(0, expected.rfind(": ") + 2);
  EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
  EXPECT_EQ(err.substr(err.size() - 2), "\r\n") << err;
}

// Checks that standard error is empty when `fragment` is, and otherwise
// holds one line with `rankset: ` and the fragment.
void expect_message_fragment(const std::string& err, const char* fragment) {
  if (*fragment == '\0') {
    EXPECT_EQ(err, "");
    return;
  }
  EXPECT_NE(err.find(std::string("rankset: ") + fragment), std::string::npos) << err;
  EXPECT_EQ(err.back(), '\n');
}

class Binary : public ScratchFolder {
 protected:
  // Runs a shell script in the scratch folder, where the input is the file
  // `in` and the script should write the files `out` and `err`; in it,
  // `rankset` is a shell function that starts `command`, by default the
  // program under test.
  ProgramRun run_script(const std::string& input, const std::string& script, const std::string& command = program_command()) {
    write_file(dir + "/in", input);
    std::string cmd = "cd '" + dir + "' && rankset() { " + command + " \"$@\"; }; " + script;
    int raw = std::system(("sh -c '" + escape(cmd) + "'").c_str());
    ProgramRun o{read_file(dir + "/out"), read_file(dir + "/err"), -1};
    if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
    return o;
  }

  // Runs `rankset <redirections>`.
  ProgramRun run_shell(const std::string& input, const std::string& redirections) {
    return run_script(input, "rankset " + redirections);
  }

  ProgramRun run(const std::string& input) { return run_shell(input, "<in >out 2>err"); }

  // Runs `rankset <in >out 2>err` with rankset the program `p`.
  ProgramRun run_filled(const FilledProgram& p, const std::string& input) {
    return run_script(input, "rankset <in >out 2>err", p.command);
  }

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
  const char* err;           // a fragment of standard error; "" means it must be empty
  const char* options = "";  // shell words after the program name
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
    // The byte after a number's digits goes with it, a minus sign too: the
    // documented examples 5-3 (5 and 3) and 2-1 5 (2, 1 and 5).
    {"minus_after_digits_is_consumed", "2 1 5-3 1", "1\n", 0, ""},
    {"documented_2_minus_1_5", "2-1 5-4 1", "5\n", 0, ""},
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
    {"operand_out_of_range", "3 3 5 1 2147483648 3 1", "1\n", 1, "operand of operation 2 is outside the signed 32-bit range"},
    {"operand_below_range", "1 1 -2147483649", "", 1, "operand of operation 1 is outside"},
    {"op_code_out_of_range", "1 99999999999 0", "", 1, "op code of operation 1 is outside"},
    // Without a count the operations run to the end of the input, which
    // must come between two of them.
    {"no_count_sample", "1 10\n1 20\n1 30\n3 20\n4 3\n2 20\n5 30\n6 10\n", "2\n30\n10\n30\n", 0, "", "--no-count"},
    {"no_count_empty_input", "", "", 0, "", "--no-count"},
    {"no_count_no_final_line_feed", "1 -5 3 -5 4 1", "1\n-5\n", 0, "", "--no-count"},
    {"no_count_trailing_minus", "1 -5 4 1 -", "-5\n", 0, "", "--no-count"},
    {"no_count_ends_inside_an_operation", "1 5\n3 9\n4", "2\n", 1, "input ended inside operation 3", "--no-count"},
    {"no_count_operand_out_of_range", "1 5\n3 9\n3 -2147483649\n", "2\n", 1,
     "operand of operation 3 is outside the signed 32-bit range", "--no-count"},
    {"no_count_unbuffered", "1 10\n3 20\n4 1\n", "2\n10\n", 0, "", "--no-count -u"},
    {"unbuffered_with_a_count", "3 1 10 3 20 4 1 3 99", "2\n10\n", 0, "", "--unbuffered"},
    {"unbuffered_ends_early", "3 1 5 3 5", "1\n", 1, "input ended after 2 of 3 operations", "-u"},
    // "--" ends the options, and the filter runs as without it.
    {"end_of_options", "8\n1 10\n1 20\n1 30\n3 20\n4 3\n2 20\n5 30\n6 10\n", "2\n30\n10\n30\n", 0, "", "--"},
    {"end_of_options_without_a_count", "1 10\n3 20\n4 1\n", "2\n10\n", 0, "", "--no-count --"},
    {"end_of_options_and_an_early_end", "3 1 5 3 5", "1\n", 1, "input ended after 2 of 3 operations", "-u --"},
};

// Each case runs twice: with its input as written, and with every line feed
// of the input turned into carriage return plus line feed, which must give
// the same answers and messages.
enum class InputLineEnds { as_written, crlf };

void PrintTo(InputLineEnds e, std::ostream* os) { *os << (e == InputLineEnds::crlf ? "crlf" : "as written"); }

class Cases : public Binary, public ::testing::WithParamInterface<std::tuple<Case, InputLineEnds>> {};

TEST_P(Cases, OutputStatusAndMessage) {
  const auto& [c, line_ends] = GetParam();
  ProgramRun o =
      run_shell(line_ends == InputLineEnds::crlf ? with_crlf(c.input) : c.input, std::string(c.options) + " <in >out 2>err");
  EXPECT_EQ(o.out, as_written(c.out));
  EXPECT_EQ(o.status, c.status);
  expect_message_fragment(o.err, c.err);
}

// Cases without a line feed in their input run once.
std::vector<std::tuple<Case, InputLineEnds>> cases_with_line_ends() {
  std::vector<std::tuple<Case, InputLineEnds>> all;
  for (const Case& c : cases) {
    all.emplace_back(c, InputLineEnds::as_written);
    if (c.input.find('\n') != std::string::npos) all.emplace_back(c, InputLineEnds::crlf);
  }
  return all;
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Case, InputLineEnds>>& info) {
  const auto& [c, line_ends] = info.param;
  return std::string(c.name) + (line_ends == InputLineEnds::crlf ? "_crlf" : "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, Cases, ::testing::ValuesIn(cases_with_line_ends()), case_name);

// Command-line arguments. None of them may read standard input, so each runs
// with the sample input on standard input and a `cat` after it that must
// still find all of it: the shell's file offset is shared with the program.
struct ArgumentCase {
  const char* name;
  const char* args;  // shell words after the program name
  int status;
  const char* out_start;  // what standard output starts with
  const char* err;        // all of standard error, less the --help hint
                          // that follows a usage error (status 2)
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

const char try_help[] = "Try 'rankset --help' for more information.\n";

const ArgumentCase argument_cases[] = {
    {"help", "--help", 0, "Usage: rankset [--no-count] [-u] [--] < OPERATIONS\n", ""},
    {"version", "--version", 0, "rankset " RANKSET_VERSION "\n", ""},
    // --help and --version stand alone; with anything else they are the error.
    {"help_then_an_operand", "--help extra", 2, "", "rankset: option '--help' must be the only argument\n"},
    {"help_then_a_bad_option", "--help --bogus", 2, "", "rankset: option '--help' must be the only argument\n"},
    {"help_twice", "--help --help", 2, "", "rankset: option '--help' must be the only argument\n"},
    {"help_then_version", "--help --version", 2, "", "rankset: option '--help' must be the only argument\n"},
    {"version_then_help", "--version --help", 2, "", "rankset: option '--version' must be the only argument\n"},
    {"version_then_an_operand", "--version extra", 2, "", "rankset: option '--version' must be the only argument\n"},
    {"version_then_an_empty_argument", "--version ''", 2, "", "rankset: option '--version' must be the only argument\n"},
    {"help_after_a_filter_option", "--no-count --help", 2, "", "rankset: option '--help' must be the only argument\n"},
    {"version_before_a_filter_option", "--version -u", 2, "", "rankset: option '--version' must be the only argument\n"},
    {"bad_option_before_help", "--bogus --help", 2, "", "rankset: unrecognized option '--bogus'\n"},
    {"bad_option_after_filter_options", "-u --no-count --bogus", 2, "", "rankset: unrecognized option '--bogus'\n"},
    // Anything else is a usage error, whatever it looks like.
    {"unknown_long_option", "--bogus", 2, "", "rankset: unrecognized option '--bogus'\n"},
    {"short_option", "-h", 2, "", "rankset: unrecognized option '-h'\n"},
    {"short_options_together", "-uu", 2, "", "rankset: unrecognized option '-uu'\n"},
    {"prefix_of_a_filter_option", "--no-c", 2, "", "rankset: unrecognized option '--no-c'\n"},
    {"filter_option_with_a_value", "--unbuffered=yes", 2, "", "rankset: unrecognized option '--unbuffered=yes'\n"},
    {"help_with_a_value", "--help=all", 2, "", "rankset: unrecognized option '--help=all'\n"},
    {"prefix_of_an_option", "--vers", 2, "", "rankset: unrecognized option '--vers'\n"},
    {"file_operand", "sample.txt", 2, "", "rankset: unrecognized option 'sample.txt'\n"},
    {"empty_argument", "''", 2, "", "rankset: unrecognized option ''\n"},
    // "--" ends the options; rankset takes no operands, so whatever follows
    // it is an extra operand, an option's name included. --help and
    // --version stay the only argument: "--" after them is one too many.
    {"operand_after_the_end_of_options", "-- sample.txt", 2, "", "rankset: extra operand 'sample.txt'\n"},
    {"first_of_two_operands_named", "--no-count -- a b", 2, "", "rankset: extra operand 'a'\n"},
    {"empty_operand", "-- ''", 2, "", "rankset: extra operand ''\n"},
    {"help_after_the_end_of_options", "-- --help", 2, "", "rankset: extra operand '--help'\n"},
    {"filter_option_after_the_end_of_options", "-u -- --no-count", 2, "", "rankset: extra operand '--no-count'\n"},
    {"end_of_options_twice", "-- --", 2, "", "rankset: extra operand '--'\n"},
    {"help_then_the_end_of_options", "--help --", 2, "", "rankset: option '--help' must be the only argument\n"},
    {"version_then_the_end_of_options", "--version --", 2, "", "rankset: option '--version' must be the only argument\n"},
    {"bad_option_before_the_end_of_options", "--bogus -- x", 2, "", "rankset: unrecognized option '--bogus'\n"},
    {"option_like_operand", "-- -5", 2, "", "rankset: extra operand '-5'\n"},
};

class Arguments : public Binary, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(Arguments, AnswerWithoutReadingTheInput) {
  const ArgumentCase& c = GetParam();
  const std::string input = "8\n1 10\n1 20\n1 30\n3 20\n4 3\n2 20\n5 30\n6 10\n";
  ProgramRun o = run_script(input, std::string("{ rankset ") + c.args + " >out 2>err; s=$?; cat >rest; exit $s; } <in");
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.out.substr(0, as_written(c.out_start).size()), as_written(c.out_start)) << o.out;
  if (c.status == 2) {
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, as_written(std::string(c.err) + try_help));
  } else {
    EXPECT_EQ(o.err, as_written(c.err));
  }
  EXPECT_EQ(read_file(dir + "/rest"), input) << "the program read its standard input";
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Arguments, ::testing::ValuesIn(argument_cases), name_of_case());

// The filter's options combine in any order, each any number of times.
TEST_F(Binary, FilterOptionsCombineInAnyOrder) {
  const std::string input = "1 10\n1 20\n3 20\n4 1\n";
  for (const char* args : {"--no-count -u", "-u --no-count", "--unbuffered --no-count", "--no-count --unbuffered -u",
                           "--no-count --no-count", "-u --no-count --"}) {
    SCOPED_TRACE(args);
    ProgramRun o = run_shell(input, std::string(args) + " <in >out 2>err");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, as_written("2\n10\n"));
    EXPECT_EQ(o.err, "");
  }
}

// The usage text, which covers what a user needs without the manual page
// (the input format, every op code, the edge answers, the errors with the
// capacity of this build, the options and the end of them, and the exit
// statuses), is the golden file with this build's capacity and static
// memory put in for its placeholders.
std::string expected_help() {
  std::string text = read_file(RANKSET_HELP_GOLDEN);
  for (auto [placeholder, value] :
       {std::pair{"@CAPACITY_TEXT@", RANKSET_CAPACITY_TEXT}, std::pair{"@STATIC_MEMORY_TEXT@", RANKSET_STATIC_MEMORY_TEXT}}) {
    std::size_t at = text.find(placeholder);
    EXPECT_NE(at, std::string::npos) << placeholder << " is not in " << RANKSET_HELP_GOLDEN;
    if (at != std::string::npos) text.replace(at, std::string_view(placeholder).size(), value);
  }
  return text;
}

TEST_F(Binary, HelpIsTheGoldenText) {
  ProgramRun o = run_shell("", "--help >out 2>err");
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  const std::string want = expected_help();
  ASSERT_GT(want.size(), 1000u) << "the golden file " << RANKSET_HELP_GOLDEN << " is missing or cut short";
  EXPECT_TRUE(o.out == as_written(want)) << first_difference(o.out, as_written(want));
}

TEST_F(Binary, HelpOnAFullDeviceIsAWriteError) {
  ProgramRun o = run_shell("", "--help >/dev/full 2>err");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, as_written("rankset: write error: No space left on device\n"));
}

// --help into a pipe whose reader has already gone ends as answers do: with
// SIGPIPE at its default the signal ends rankset, with SIGPIPE ignored it
// exits 1, and nothing is said on standard error. The reader closes its end
// first, then lets rankset start through a FIFO.
TEST_F(Binary, HelpIntoAPipeWithoutAReaderEndsQuietly) {
  std::signal(SIGPIPE, SIG_DFL);  // whatever this test was started with
  // Windows has no SIGPIPE: the failed write ends the run with status 1.
  const int killed = testing_windows_build() ? 1 : 128 + SIGPIPE;
  for (auto [signal_setup, status] : {std::pair{"", killed}, std::pair{"trap '' PIPE; ", 1}}) {
    SCOPED_TRACE(*signal_setup ? "SIGPIPE ignored" : "SIGPIPE at its default");
    ProgramRun o = run_script("", std::string(signal_setup) +
                                      "rm -f closed; mkfifo closed; "
                                      "{ read _ <closed; rankset --help 2>err; echo $? >status; } | "
                                      "{ exec <&-; echo >closed; }");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir + "/status"), std::to_string(status) + "\n");
  }
}

// One value stored, then `count` rank queries: the output crosses several
// blocks. `expected` gets the answers.
std::string many_rank_queries(int count, std::string* expected) {
  std::string text = query_texts::counted("1 0\n" + query_texts::queries(count, "3"));
  if (expected != nullptr) *expected = reference::expected_run(text, program_capacity()).out;
  return text;
}

TEST_F(Binary, OutputOfManyBlocksArrivesWhole) {
  std::string expected;
  ProgramRun o = run(many_rank_queries(400000, &expected));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, as_written(expected));
}

// The store filled to the configured capacity, a query, and then one insert
// too many: the answer before it is written and the error names the
// operation and the capacity. With one remove before it, the same insert
// fits, and the run goes on to its end.
TEST_F(Binary, CapacityCountsTheValuesStoredAtOnce) {
  const FilledProgram p = program_to_fill();
  const long capacity = p.capacity;
  std::string fill;
  for (long i = 0; i < capacity; ++i) fill += "1 " + std::to_string((i * 7919) % (capacity + 1)) + "\n";

  ProgramRun full = run_filled(p, std::to_string(capacity + 3) + "\n" + fill + "3 0\n1 5\n4 1\n");
  EXPECT_EQ(full.out, as_written("1\n"));
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, as_written("rankset: store full in operation " + std::to_string(capacity + 2) + ": at most " +
                                 p.capacity_text + " can be stored at once\n"));

  ProgramRun room = run_filled(p, std::to_string(capacity + 4) + "\n" + fill + "3 0\n2 0\n1 -5\n4 1\n");
  EXPECT_EQ(room.status, 0) << room.err;
  EXPECT_EQ(room.err, "");
  EXPECT_EQ(room.out, as_written("1\n-5\n"));
}

// Whether this test program, and so the program under test, runs under the
// address sanitizer, which needs far more address space than any limit
// below leaves it.
constexpr bool built_with_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// The store is reserved for the run's capacity before anything is read:
// under an address-space limit of 512 MiB the default capacity's 836 MiB
// cannot be had, and rankset says so and how to need less, with nothing of
// its input read; with a capacity that fits, the same limit runs it.
TEST_F(Binary, StoreIsReservedForTheRunsCapacity) {
  if (testing_windows_build()) GTEST_SKIP() << "the address-space limit is a POSIX mechanism";
  if (built_with_address_sanitizer()) GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
  const std::string input = "8\n1 10\n1 20\n1 30\n3 20\n4 3\n2 20\n5 30\n6 10\n";
  ProgramRun refused =
      run_script(input, "ulimit -v 524288; { rankset --capacity 16777216 >out 2>err; s=$?; cat >rest; exit $s; } <in");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "rankset: cannot reserve memory for 16777216 values (836.0 MiB): Cannot allocate memory; a smaller --capacity "
            "needs less\n");
  EXPECT_EQ(read_file(dir + "/rest"), input) << "the program read its standard input";
  ProgramRun fits = run_script(input, "ulimit -v 524288; rankset --capacity 100002 <in >out 2>err");
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(fits.out, "2\n30\n10\n30\n");
  EXPECT_EQ(fits.err, "");
}

// Until the command line takes --capacity itself, a leading --capacity N
// or --capacity=N, N from 1 to 1073741822, sets the run's capacity; any
// other form is left to the command line, which refuses it.
TEST_F(Binary, LeadingCapacitySetsTheRunsLimit) {
  const struct {
    const char* args;
    int status;
    const char* out;
    const char* err;
  } capacity_cases[] = {
      {"--capacity 1", 1, "2\n", "rankset: store full in operation 3: at most 1 value can be stored at once\n"},
      {"--capacity=1", 1, "2\n", "rankset: store full in operation 3: at most 1 value can be stored at once\n"},
      {"--capacity 2", 0, "2\n", ""},
      {"--capacity 0", 2, "", "rankset: unrecognized option '--capacity'\n"},
      {"--capacity 1073741823", 2, "", "rankset: unrecognized option '--capacity'\n"},
      {"--capacity 99999999999", 2, "", "rankset: unrecognized option '--capacity'\n"},
      {"--capacity 12x", 2, "", "rankset: unrecognized option '--capacity'\n"},
      {"--capacity -5", 2, "", "rankset: unrecognized option '--capacity'\n"},
      {"--capacity", 2, "", "rankset: unrecognized option '--capacity'\n"},
      {"--capacity=", 2, "", "rankset: unrecognized option '--capacity='\n"},
  };
  for (const auto& c : capacity_cases) {
    SCOPED_TRACE(c.args);
    ProgramRun o = run_shell("3 1 5 3 9 1 6", std::string(c.args) + " <in >out 2>err");
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, as_written(c.out));
    EXPECT_EQ(o.err, as_written(c.status == 2 ? std::string(c.err) + try_help : std::string(c.err)));
  }
}

// A sliding window of 1,000 values over 1,000,000 inserts: each insert is
// followed by the removal of the value that leaves the window and a query.
// The run holds ten times its capacity of 100002 in inserts.
TEST_F(Binary, SlidingWindowRunsPastTheCapacityInInserts) {
  constexpr int inserts = 1000000, window = 1000;
  const FilledProgram p = program_to_fill();
  std::vector<int32_t> values(inserts);
  std::mt19937 rng(2026);
  for (int32_t& v : values) v = static_cast<int32_t>(rng() % 200001) - 100000;
  std::string text;
  std::string expected;
  std::vector<int32_t> stored;  // sorted
  long n = 0;
  auto op = [&](int code, int32_t x) {
    text += std::to_string(code) + ' ' + std::to_string(x) + '\n';
    ++n;
  };
  for (int i = 0; i < inserts; ++i) {
    op(1, values[i]);
    stored.insert(std::upper_bound(stored.begin(), stored.end(), values[i]), values[i]);
    if (i >= window) {
      op(2, values[i - window]);
      stored.erase(std::lower_bound(stored.begin(), stored.end(), values[i - window]));
    }
    // Alternate a rank query and a k-th query (the window's median).
    if (i % 2 == 0) {
      op(3, values[i] / 2);
      expected += std::to_string(1 + (std::lower_bound(stored.begin(), stored.end(), values[i] / 2) - stored.begin()));
    } else {
      op(4, static_cast<int32_t>((stored.size() + 1) / 2));
      expected += std::to_string(stored[(stored.size() + 1) / 2 - 1]);
    }
    expected += '\n';
  }
  // With a count first, and as a stream without one.
  for (bool counted : {true, false}) {
    SCOPED_TRACE(counted ? "with a count" : "--no-count");
    ProgramRun o = counted ? run_filled(p, std::to_string(n) + "\n" + text)
                           : run_script(text, "rankset --no-count <in >out 2>err", p.command);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out == as_written(expected)) << "answers differ from the sorted-vector reference";
  }
}

TEST_F(Binary, FullDeviceIsAWriteError) {
  ProgramRun o = run_shell("2 1 5 4 1", "<in >/dev/full 2>err");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, as_written("rankset: write error: No space left on device\n"));
}

TEST_F(Binary, ClosedPipeEndsQuietly) {
  ProgramRun o = run_shell(many_rank_queries(400000, nullptr), "<in 2>err | head -1 >out");
  EXPECT_EQ(o.out, as_written("1\n"));
  EXPECT_EQ(o.err, "");
}

// The read error names what it cut: the count, or without one the first
// operation.
TEST_F(Binary, DirectoryAsInputIsAReadError) {
  for (auto [options, message] : {std::pair{"", "rankset: read error in the operation count: Is a directory\n"},
                                  std::pair{"--no-count ", "rankset: read error in operation 1: Is a directory\n"}}) {
    SCOPED_TRACE(options);
    ProgramRun o = run_shell("", std::string(options) + "<. >out 2>err");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    expect_system_message(o.err, message);
  }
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
    {"stdout_closed_with_answers", "2 1 5 4 1", "<in 2>err >&-", 1, "rankset: write error: Bad file descriptor\n"},
    {"stdout_closed_without_answers", "2 1 5 2 5", "<in 2>err >&-", 0, ""},
    {"stdin_closed", "", ">out 2>err <&-", 1, "rankset: read error in the operation count: Bad file descriptor\n"},
    // A write error outranks an error in the input.
    {"stdout_closed_and_input_ends_early", "3 1 5 3 5", "<in 2>err >&-", 1, "rankset: write error: Bad file descriptor\n"},
    {"stdout_closed_and_a_number_out_of_range", "3 1 5 3 5 3 2147483648", "<in 2>err >&-", 1,
     "rankset: write error: Bad file descriptor\n"},
};

class ClosedStreams : public Binary, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ClosedStreams, EndWithTheDocumentedStatusAndMessage) {
  const StreamCase& c = GetParam();
  ProgramRun o = run_shell(c.input, c.redirections);
  EXPECT_EQ(o.status, c.status);
  expect_system_message(o.err, c.err);
  EXPECT_EQ(o.out, "");
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreams, ::testing::ValuesIn(stream_cases), name_of_case());

// Inserts 1000 spread values, then asks for the k-th smallest `count` times:
// answers of every width, so a lost, repeated or reordered byte shows.
// `expected` gets the answers.
std::string kth_queries(int count, std::string* expected) {
  std::string text = query_texts::counted(query_texts::spread_inserts(1000) + query_texts::queries(count, "4"));
  *expected = reference::expected_run(text, program_capacity()).out;
  return text;
}

// The reader of the output leaves after 100 bytes. With SIGPIPE at its
// default the signal ends rankset; with SIGPIPE ignored the write fails with
// EPIPE and rankset exits 1. Either way the 100 bytes are the first 100 of
// the answers, nothing is said on standard error, and the run ends. Windows
// has no such signal: there the write fails and rankset exits 1 either way.
TEST_F(Binary, ReaderLeavingAfter100Bytes) {
  std::string expected;
  std::string input = kth_queries(200000, &expected);
  ASSERT_GT(expected.size(), 4 * BSZ);
  std::signal(SIGPIPE, SIG_DFL);  // whatever this test was started with
  const int killed = testing_windows_build() ? 1 : 128 + SIGPIPE;
  for (auto [signal_setup, status] : {std::pair{"", killed}, std::pair{"trap '' PIPE; ", 1}}) {
    SCOPED_TRACE(*signal_setup ? "SIGPIPE ignored" : "SIGPIPE at its default");
    ProgramRun o = run_script(input, std::string(signal_setup) + "{ rankset <in 2>err; echo $? >status; } | head -c 100 >out");
    EXPECT_EQ(o.out, as_written(expected).substr(0, 100));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir + "/status"), std::to_string(status) + "\n");
  }
}

// Input whose last byte falls exactly at the end of an input block: `head`,
// then blanks, then `tail`, ending at byte `blocks` * BSZ.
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
  const std::size_t size = c.blocks * BSZ;
  std::string input = c.head + std::string(size - c.head.size() - c.tail.size(), ' ') + c.tail;
  ASSERT_EQ(input.size(), size);
  ProgramRun o = run(input);
  EXPECT_EQ(o.out, as_written(c.out));
  EXPECT_EQ(o.status, c.status);
  expect_message_fragment(o.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BlockBoundaries, ::testing::ValuesIn(boundary_cases), name_of_case());

// A file size limit (with SIGXFSZ ignored) makes the system refuse the
// write that would pass it with EFBIG, after a short write when the limit
// falls inside a block. For a limit in every output block: the bytes before
// it are the expected answers, and rankset reports the write error and exits
// 1. Standard error goes through a pipe, which the limit does not touch.
TEST_F(Binary, FileSizeLimitInEveryOutputBlock) {
  if (testing_windows_build()) GTEST_SKIP() << "file size limits are a POSIX mechanism";
  std::string expected;
  std::string input = kth_queries(200000, &expected);
  const std::size_t blocks = (expected.size() + BSZ - 1) / BSZ;
  ASSERT_GE(blocks, 5u);
  for (std::size_t k = 1; k <= blocks; ++k) {
    for (std::size_t extra_units : {std::size_t{0}, std::size_t{77}}) {
      std::size_t units = (k - 1) * 256 + extra_units;  // ulimit -f counts 512-byte units
      std::size_t kept = units * 512;
      if (kept >= expected.size()) continue;
      SCOPED_TRACE("limit " + std::to_string(kept) + " bytes");
      ProgramRun o = run_script(input, "{ (trap '' XFSZ; ulimit -f " + std::to_string(units) +
                                           "; rankset <in >out 2>&3); echo $? >status; } 3>&1 | cat >err");
      EXPECT_EQ(o.out.size(), kept);
      EXPECT_TRUE(o.out == expected.substr(0, kept)) << "the bytes before the limit differ";
      EXPECT_EQ(o.err, "rankset: write error: File too large\n");
      EXPECT_EQ(read_file(dir + "/status"), "1\n");
    }
  }
}

// How long a test waits for an answer. The Windows build under Wine takes
// seconds to start, so the first answer may be slow there.
int first_answer_timeout_ms() { return testing_windows_build() ? 120000 : 20000; }
constexpr int answer_timeout_ms = 10000;

// A client that asks one question at a time, as a service would: rankset
// --no-count --unbuffered on two pipes keeps a sliding window of the last 25
// values of a stream; each operation goes in a write of its own, and each
// answer is read before the next operation is written. Then the client
// closes the input, and the run ends with status 0 and nothing more.
TEST_F(Binary, CoProcessGetsEachAnswerBeforeSendingMore) {
  CoProcess p(program_command() + " --no-count --unbuffered", dir + "/err");
  ASSERT_TRUE(p.started());
  reference::Reference ref;
  std::vector<int32_t> window;
  std::mt19937 rng(11);
  constexpr std::size_t width = 25;
  int timeout = first_answer_timeout_ms();
  auto send = [&](int op, int32_t x) {
    return p.write_all(std::to_string(op) + " " + std::to_string(x) + "\n", answer_timeout_ms);
  };
  for (int i = 0; i < 600; ++i) {
    int32_t v = static_cast<int32_t>(rng() % 2001) - 1000;
    ASSERT_TRUE(send(1, v));
    ref.insert(v);
    window.push_back(v);
    if (window.size() > width) {
      ASSERT_TRUE(send(2, window.front()));
      ref.remove(window.front());
      window.erase(window.begin());
    }
    // Each query kind in turn; the k-th is the window's median.
    int op = 3 + i % 4;
    int32_t x = op == 4 ? static_cast<int32_t>((ref.v.size() + 1) / 2) : static_cast<int32_t>(rng() % 2001) - 1000;
    ASSERT_TRUE(send(op, x));
    std::string answer;
    ASSERT_TRUE(p.read_lines(answer, 1, timeout)) << "no answer to query " << i + 1 << " within " << timeout << " ms";
    timeout = answer_timeout_ms;
    ASSERT_EQ(answer, as_written(std::to_string(ref.answer(op, x)) + "\n")) << "query " << i + 1;
  }
  p.close_input();
  std::string rest;
  EXPECT_TRUE(p.read_to_end(rest, answer_timeout_ms));
  EXPECT_EQ(rest, "");
  EXPECT_EQ(p.wait_exit(answer_timeout_ms), 0);
  EXPECT_EQ(read_file(dir + "/err"), "");
}

// With -u an operation is answered once the byte after its operand has
// come: until then more digits could follow. "3 1" waits, becomes "3 12"
// (rank 2 among 5 and 15, where "3 1" would be rank 1), and is answered
// at its line feed.
TEST_F(Binary, UnbufferedAnswersOnceTheOperandEnds) {
  CoProcess p(program_command() + " --no-count -u", dir + "/err");
  ASSERT_TRUE(p.started());
  const int pause_ms = testing_windows_build() ? 5000 : 500;
  std::string got;
  ASSERT_TRUE(p.write_all("1 5\n1 15\n3 1", answer_timeout_ms));
  EXPECT_FALSE(p.read_lines(got, 1, pause_ms));
  ASSERT_TRUE(p.write_all("2", answer_timeout_ms));
  EXPECT_FALSE(p.read_lines(got, 1, pause_ms));
  EXPECT_EQ(got, "");
  ASSERT_TRUE(p.write_all("\n", answer_timeout_ms));
  EXPECT_TRUE(p.read_lines(got, 1, first_answer_timeout_ms()));
  EXPECT_EQ(got, as_written("2\n"));
  p.close_input();
  EXPECT_TRUE(p.read_to_end(got, answer_timeout_ms));
  EXPECT_EQ(got, as_written("2\n"));
  EXPECT_EQ(p.wait_exit(answer_timeout_ms), 0);
}

// The same exchange without -u: the answer stays in the block until the
// input ends, which is why the client needs the option.
TEST_F(Binary, WithoutUnbufferedTheAnswerWaitsForTheEnd) {
  CoProcess p(program_command() + " --no-count", dir + "/err");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.write_all("1 5\n3 9\n", answer_timeout_ms));
  std::string got;
  EXPECT_FALSE(p.read_lines(got, 1, testing_windows_build() ? 5000 : 500));
  EXPECT_EQ(got, "");
  p.close_input();
  EXPECT_TRUE(p.read_to_end(got, first_answer_timeout_ms()));
  EXPECT_EQ(got, as_written("2\n"));
  EXPECT_EQ(p.wait_exit(answer_timeout_ms), 0);
}

// A writer that keeps the pipe open after its last operation, as a program
// that goes on with other work does. Once the run is decided (the n-th
// operation read, a count of 0, a bad count or a bad number) rankset
// answers, writes everything and exits without waiting for more input or
// for its end. The bound is a guard against a hang, not a timing.
struct OpenPipeCase {
  const char* name;
  const char* options;
  std::string input;
  std::string out;
  int status;
  const char* err;  // all of standard error
};

void PrintTo(const OpenPipeCase& c, std::ostream* os) { *os << c.name; }

const OpenPipeCase open_pipe_cases[] = {
    {"count_reached", "", "3\n1 5\n3 6\n4 1\n", "2\n5\n", 0, ""},
    {"count_reached_with_u", "-u", "3\n1 5\n3 6\n4 1\n", "2\n5\n", 0, ""},
    {"count_zero", "", "0\n", "", 0, ""},
    {"negative_count", "", "-4\n1 5\n3 6\n", "", 1, "rankset: operation count is negative (-4)\n"},
    {"count_out_of_range", "", "2147483648\n1 5\n", "", 1, "rankset: operation count is outside the signed 32-bit range\n"},
    {"operand_out_of_range", "", "3\n1 5\n3 6\n1 -2147483649\n", "2\n", 1,
     "rankset: operand of operation 3 is outside the signed 32-bit range\n"},
    {"no_count_operand_out_of_range", "--no-count", "1 5\n3 6\n1 2147483648\n", "2\n", 1,
     "rankset: operand of operation 3 is outside the signed 32-bit range\n"},
};

class OpenPipe : public Binary, public ::testing::WithParamInterface<OpenPipeCase> {};

TEST_P(OpenPipe, AnswersAndExitsWhileTheWriterKeepsThePipeOpen) {
  const OpenPipeCase& c = GetParam();
  CoProcess p(program_command() + " " + c.options, dir + "/err");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.write_all(c.input, answer_timeout_ms));
  std::string got;
  EXPECT_TRUE(p.read_to_end(got, first_answer_timeout_ms())) << "the output did not end with the input open";
  EXPECT_EQ(got, as_written(c.out));
  EXPECT_EQ(p.wait_exit(answer_timeout_ms), c.status);
  EXPECT_EQ(read_file(dir + "/err"), as_written(c.err));
}

INSTANTIATE_TEST_SUITE_P(Inputs, OpenPipe, ::testing::ValuesIn(open_pipe_cases), name_of_case());

// What follows the n-th operation: the bytes that came in the read that
// held it are consumed, and the rest is never read. From a file that read
// is a whole block of BSZ bytes (or the whole of a smaller file), so a
// command after rankset on the same open file finds the input from there.
TEST_F(Binary, InputAfterTheLastOperationIsLeftPastItsRead) {
  for (std::size_t size : {std::size_t{100}, BSZ + 5000}) {
    SCOPED_TRACE("a file of " + std::to_string(size) + " bytes");
    std::string input = "2\n1 5\n3 6\n";
    input += std::string(size - input.size() - 4, ' ') + "4 1\n";
    ProgramRun o = run_script(input, "{ rankset >out 2>err; s=$?; cat >rest; exit $s; } <in");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, as_written("2\n"));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir + "/rest"), size > BSZ ? input.substr(BSZ) : "");
  }
}

// The same through a pipe: what the writer sends after rankset has
// answered its last operation is left in the pipe for the next reader.
// Without -u the answer leaves only at the end of the run, after its last
// read, so the bytes written once it has arrived can only go to `cat`.
TEST_F(Binary, InputAfterTheLastOperationStaysInThePipe) {
  const std::string script = program_command() + "; echo $? >'" + dir + "/status'; cat >'" + dir + "/rest'";
  CoProcess p("sh -c '" + escape(script) + "'", dir + "/err");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.write_all("2\n1 5\n3 6\n", answer_timeout_ms));
  std::string got;
  ASSERT_TRUE(p.read_lines(got, 1, first_answer_timeout_ms())) << "no answer with the input open";
  EXPECT_EQ(got, as_written("2\n"));
  ASSERT_TRUE(p.write_all("4 1\n", answer_timeout_ms));
  p.close_input();
  EXPECT_TRUE(p.read_to_end(got, answer_timeout_ms));
  EXPECT_EQ(got, as_written("2\n"));
  EXPECT_EQ(p.wait_exit(answer_timeout_ms), 0);
  EXPECT_EQ(read_file(dir + "/status"), "0\n");
  EXPECT_EQ(read_file(dir + "/rest"), "4 1\n");
  EXPECT_EQ(read_file(dir + "/err"), "");
}

// CPU milliseconds of a finished process.
long cpu_ms_of(const rusage& usage) {
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Both standard streams in non-blocking mode, as some parents leave them,
// with a writer that sends the input in bursts with pauses and a reader that
// takes the output slowly: reads find the pipe empty and writes find it
// full. Nothing is lost or repeated, and the waits do not spin: the
// program's CPU time, less that of a run of no operations, stays a small
// part of the run's wall time. A run of no operations is the program's
// start and exit, which some builds make costly: under the leak checker,
// the exit reads all of the static store.
TEST_F(Binary, NonBlockingStreamsAtBothEnds) {
  rusage idle_usage{};
  {
    CoProcess idle(program_command(), dir + "/err", {.nonblocking = true});
    ASSERT_TRUE(idle.started());
    ASSERT_TRUE(idle.write_all("0\n", answer_timeout_ms));
    idle.close_input();
    std::string none;
    EXPECT_TRUE(idle.read_to_end(none, answer_timeout_ms));
    ASSERT_EQ(idle.wait_exit(answer_timeout_ms, &idle_usage), 0);
  }
  const long idle_cpu_ms = cpu_ms_of(idle_usage);
  std::string expected;
  const std::string counted = many_rank_queries(300000, &expected);
  const std::string operations = counted.substr(counted.find('\n') + 1);
  const struct {
    const char* options;
    const std::string& input;
  } runs[] = {{"", counted}, {"--no-count", operations}, {"--no-count --unbuffered", operations}};
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string("options '") + run.options + "'");
    CoProcess p(program_command() + " " + run.options, dir + "/err", {.nonblocking = true});
    ASSERT_TRUE(p.started());
    bool written = true;
    std::thread writer([&] {
      for (std::size_t at = 0; at < run.input.size() && written; at += 65536) {
        written = p.write_all(run.input.substr(at, 65536), answer_timeout_ms);
        usleep(20000);
      }
      p.close_input();
    });
    std::string got;
    long deadline = CoProcess::now_ms() + 60000;
    while (p.read_some(got, 16384, deadline)) usleep(5000);
    writer.join();
    rusage usage{};
    int status = p.wait_exit(answer_timeout_ms, &usage);
    long wall_ms = p.elapsed_ms();
    EXPECT_TRUE(written);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(got == as_written(expected)) << "got " << got.size() << " bytes of " << as_written(expected).size();
    EXPECT_EQ(read_file(dir + "/err"), "");
    long cpu_ms = cpu_ms_of(usage);
    EXPECT_LT((cpu_ms - idle_cpu_ms) * 4, wall_ms)
        << "CPU " << cpu_ms << " ms, " << idle_cpu_ms << " ms without operations, in " << wall_ms << " ms: the waits spin";
  }
}

// Lines typed on a terminal. The input ends with one end-of-file key
// (Ctrl-D) at the start of a line: the read that meets it returns nothing,
// and the system is not asked again, which would wait for a second one. A
// run that has its n-th operation, or a count of 0, needs no key at all.
// The lines are typed on a pseudo-terminal, which stays open; rankset must
// finish on its own.
struct TerminalCase {
  const char* name;
  const char* lines;
  bool end_key;  // typed after the lines
  const char* out;
  int status;
  const char* err;  // all of standard error
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

const TerminalCase terminal_cases[] = {
    {"end_key_before_the_last_operation", "3\n1 5\n3 5\n", true, "1\n", 1, "rankset: input ended after 2 of 3 operations\n"},
    {"last_operation_needs_no_end_key", "2\n1 5\n3 5\n", false, "1\n", 0, ""},
    {"count_zero_needs_no_end_key", "0\n", false, "", 0, ""},
};

class Terminal : public Binary, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(Terminal, TypedInputEndsWithoutASecondKey) {
  const TerminalCase& c = GetParam();
  if (testing_windows_build()) GTEST_SKIP() << "pseudo-terminals are a POSIX mechanism";
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios modes;
  ASSERT_EQ(tcgetattr(terminal, &modes), 0);
  const char end_of_file_key = static_cast<char>(modes.c_cc[VEOF]);
  std::string cmd = "cd '" + dir + "' && exec " + program_command() + " >out 2>err";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(terminal, 0);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(terminal);
  const std::string typed = c.lines + (c.end_key ? std::string(1, end_of_file_key) : std::string());
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  int raw = 0;
  bool finished = false;
  for (int waited = 0; waited < 400 && !finished; ++waited) {
    finished = waitpid(child, &raw, WNOHANG) == child;
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!finished) {
    ADD_FAILURE() << "rankset still reads the terminal";
    kill(child, SIGKILL);
    waitpid(child, &raw, 0);
  }
  close(master);
  ASSERT_TRUE(finished);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), c.status);
  EXPECT_EQ(read_file(dir + "/out"), c.out);
  EXPECT_EQ(read_file(dir + "/err"), c.err);
}

INSTANTIATE_TEST_SUITE_P(Typed, Terminal, ::testing::ValuesIn(terminal_cases), name_of_case());

}  // namespace

}  // namespace rankset

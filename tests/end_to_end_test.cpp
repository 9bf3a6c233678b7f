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
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/capacity.h"      // the default capacity and its texts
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

// `head`, blanks, then `tail` from byte `at` on.
std::string placed(const std::string& head, std::size_t at, const std::string& tail) {
  return head + std::string(at - head.size(), ' ') + tail;
}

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

// Command-line arguments that end the run before the filter starts: help
// and version, usage errors, and FILEs that cannot be opened. None of them
// may read standard input, so each runs with the sample input on standard
// input and a `cat` after it that must still find all of it: the shell's
// file offset is shared with the program.
struct ArgumentCase {
  const char* name;
  const char* args;  // shell words after the program name
  int status;
  const char* out_start;  // what standard output starts with
  std::string err;        // all of standard error, less the --help hint
                          // that follows a usage error (status 2)
  // The argument holds bytes past ASCII, which Windows hands the program
  // in its own code page.
  bool posix_only = false;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

const char try_help[] = "Try 'rankset --help' for more information.\n";
const char usage_line[] = "Usage: rankset [OPTION]... [FILE]...\n";
const char version_line[] = "rankset " RANKSET_VERSION "\n";

// The message of a capacity refused, `quoted` as the shell would quote it.
std::string bad_capacity(const std::string& quoted) {
  return "rankset: invalid capacity " + quoted + ": it must be a whole number from 1 to 1073741822\n";
}

std::string repeated(const std::string& s, int times) {
  std::string r;
  for (int i = 0; i < times; ++i) r += s;
  return r;
}

std::string cannot_open(const std::string& quoted, const char* reason = "No such file or directory") {
  return "rankset: cannot open " + quoted + ": " + reason + "\n";
}

const ArgumentCase argument_cases[] = {
    {"help", "--help", 0, usage_line, ""},
    {"version", "--version", 0, version_line, ""},
    // --help and --version act where they stand: what comes before them is
    // taken, and what follows them is not looked at.
    {"help_then_an_operand", "--help extra", 0, usage_line, ""},
    {"help_then_a_bad_option", "--help --bogus", 0, usage_line, ""},
    {"help_twice", "--help --help", 0, usage_line, ""},
    {"help_then_version", "--help --version", 0, usage_line, ""},
    {"version_then_help", "--version --help", 0, version_line, ""},
    {"version_then_an_empty_argument", "--version ''", 0, version_line, ""},
    {"version_then_a_bad_capacity", "--version -c 0", 0, version_line, ""},
    {"help_then_the_end_of_options", "--help --", 0, usage_line, ""},
    {"help_after_a_filter_option", "--no-count --help", 0, usage_line, ""},
    {"version_after_a_capacity", "-c 7 --version", 0, version_line, ""},
    // FILEs are opened only once every option has been taken.
    {"help_after_a_missing_file", "missing.txt --help", 0, usage_line, ""},
    {"bad_option_before_help", "--bogus --help", 2, "", "rankset: unrecognized option '--bogus'\n"},
    {"bad_capacity_before_help", "-c 0 --help", 2, "", bad_capacity("'0'")},
    // A long option may be shortened to any prefix, down to one letter.
    {"prefix_of_help", "--he", 0, usage_line, ""},
    {"prefix_of_version", "--vers", 0, version_line, ""},
    {"one_letter_prefix_of_version", "--v", 0, version_line, ""},
    // Usage errors name the argument, or the option in full.
    {"unknown_long_option", "--bogus", 2, "", "rankset: unrecognized option '--bogus'\n"},
    {"unknown_long_option_with_a_value", "--bogus=1", 2, "", "rankset: unrecognized option '--bogus=1'\n"},
    {"bad_option_after_filter_options", "-u --no-count --bogus", 2, "", "rankset: unrecognized option '--bogus'\n"},
    {"bad_option_after_a_missing_file", "missing.txt --bogus", 2, "", "rankset: unrecognized option '--bogus'\n"},
    {"bad_option_before_the_end_of_options", "--bogus -- x", 2, "", "rankset: unrecognized option '--bogus'\n"},
    {"unknown_short_option", "-h", 2, "", "rankset: invalid option -- 'h'\n"},
    {"unknown_letter_in_a_group", "-ux", 2, "", "rankset: invalid option -- 'x'\n"},
    {"short_option_without_its_value", "-c", 2, "", "rankset: option requires an argument -- 'c'\n"},
    {"grouped_option_without_its_value", "-u -uc", 2, "", "rankset: option requires an argument -- 'c'\n"},
    {"long_option_without_its_value", "--capacity", 2, "", "rankset: option '--capacity' requires an argument\n"},
    {"prefix_without_its_value", "-u --cap", 2, "", "rankset: option '--capacity' requires an argument\n"},
    {"filter_option_with_a_value", "--unbuffered=yes", 2, "", "rankset: option '--unbuffered' doesn't allow an argument\n"},
    {"prefix_of_a_filter_option_with_a_value", "--no=1", 2, "", "rankset: option '--no-count' doesn't allow an argument\n"},
    {"help_with_a_value", "--help=all", 2, "", "rankset: option '--help' doesn't allow an argument\n"},
    {"prefix_of_help_with_a_value", "--he=3", 2, "", "rankset: option '--help' doesn't allow an argument\n"},
    {"version_with_an_empty_value", "--version=", 2, "", "rankset: option '--version' doesn't allow an argument\n"},
    // A capacity is a whole number from 1 to 1073741822, in every spelling
    // of the option.
    {"smallest_capacity", "-c1 --help", 0, usage_line, ""},
    {"largest_capacity", "--capacity=1073741822 --help", 0, usage_line, ""},
    {"capacity_zero", "--capacity=0", 2, "", bad_capacity("'0'")},
    {"capacity_past_the_largest", "--capacity 1073741823", 2, "", bad_capacity("'1073741823'")},
    {"capacity_negative", "-c -5", 2, "", bad_capacity("'-5'")},
    {"capacity_with_a_letter", "-c12x", 2, "", bad_capacity("'12x'")},
    {"capacity_with_a_sign", "--cap=+5", 2, "", bad_capacity("'+5'")},
    {"capacity_empty", "--capacity=", 2, "", bad_capacity("''")},
    {"capacity_empty_argument", "-c ''", 2, "", bad_capacity("''")},
    {"capacity_of_twenty_digits", "--cap=99999999999999999999", 2, "", bad_capacity("'99999999999999999999'")},
    {"capacity_grouped_after_u", "-uc0", 2, "", bad_capacity("'0'")},
    {"capacity_given_twice", "-c 5 -c 1073741823", 2, "", bad_capacity("'1073741823'")},
    {"capacity_takes_the_next_argument", "-c sample.txt", 2, "", bad_capacity("'sample.txt'")},
    // An argument is quoted back as the shell would read it: its control
    // characters escaped in $'...', so that the message stays on one line,
    // and UTF-8 that can be printed kept as it is.
    {"control_characters_escaped", "\"--a$(printf '\\001\\t\\r\\nb\\177')\"", 2, "",
     "rankset: unrecognized option '--a'$'\\001\\t\\r\\n''b'$'\\177'\n"},
    // An argument whose quoted form would pass the room of a long path is
    // cut there, its quotes closed, and "..." follows: "--" and 5118
    // escaped bytes of 5200.
    {"long_argument_cut_when_escaped", "\"--$(printf '\\001%.0s' $(seq 5200))\"", 2, "",
     "rankset: unrecognized option '--'$'" + repeated("\\001", 5118) + "'...\n"},
    {"line_feed_in_a_capacity_escaped", "-c \"$(printf '5\\n6')\"", 2, "", bad_capacity("'5'$'\\n''6'")},
    {"escape_as_a_short_option", "\"-$(printf '\\033')\"", 2, "", "rankset: invalid option -- ''$'\\033'\n"},
    {"bytes_past_ascii_kept", "--caf\xc3\xa9", 2, "", "rankset: unrecognized option '--caf\xc3\xa9'\n", true},
    {"byte_past_ascii_as_a_short_option", "-\xc3\xa9", 2, "", "rankset: invalid option -- ''$'\\303'\n", true},
    // Every FILE is opened before anything is read: one that cannot be
    // ends the run before standard input, even when that comes first.
    {"missing_file", "missing.txt", 1, "", cannot_open("'missing.txt'")},
    {"empty_argument", "''", 1, "", cannot_open("''")},
    {"directory", "-u .", 1, "", cannot_open("'.'", "Is a directory")},
    {"standard_input_before_a_missing_file", "- missing.txt", 1, "", cannot_open("'missing.txt'")},
    {"control_characters_in_a_file_name_escaped", "\"$(printf 'no\\tsuch\\001')\"", 1, "",
     cannot_open("'no'$'\\t''such'$'\\001'")},
    // A name with a single quote goes in double quotes, unless it holds
    // what the shell takes specially there; bytes that are not UTF-8, and
    // characters that cannot be printed such as the C1 controls, are shown
    // in octal, byte by byte.
    {"single_quote_in_double_quotes", "\"it's\"", 1, "", cannot_open("\"it's\"")},
    {"single_quote_and_a_dollar_sign", "\"it's \\$x\"", 1, "", cannot_open("'it'\\''s $x'")},
    {"tab_in_a_name", "\"$(printf 't\\tn')\"", 1, "", cannot_open("'t'$'\\t''n'")},
    {"byte_that_is_not_utf8", "\"$(printf 'no\\377such')\"", 1, "", cannot_open("'no'$'\\377''such'"), true},
    {"c1_control_character", "\"$(printf 'a\\302\\233b')\"", 1, "", cannot_open("'a'$'\\302\\233''b'"), true},
    {"printable_utf8_kept", "e\xc3\xa9", 1, "", cannot_open("'e\xc3\xa9'"), true},
    // After "--" every argument is a FILE, an option's name included.
    {"operand_after_the_end_of_options", "-- sample.txt", 1, "", cannot_open("'sample.txt'")},
    {"first_of_two_missing_files_named", "--no-count -- a b", 1, "", cannot_open("'a'")},
    {"empty_operand", "-- ''", 1, "", cannot_open("''")},
    {"help_after_the_end_of_options", "-- --help", 1, "", cannot_open("'--help'")},
    {"filter_option_after_the_end_of_options", "-u -- --no-count", 1, "", cannot_open("'--no-count'")},
    {"end_of_options_twice", "-- --", 1, "", cannot_open("'--'")},
    {"option_like_operand", "-- -5", 1, "", cannot_open("'-5'")},
};

class Arguments : public Binary, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(Arguments, AnswerWithoutReadingTheInput) {
  const ArgumentCase& c = GetParam();
  if (c.posix_only && testing_windows_build()) GTEST_SKIP() << "Windows recodes the argument";
  const std::string input = "8\n1 10\n1 20\n1 30\n3 20\n4 3\n2 20\n5 30\n6 10\n";
  ProgramRun o = run_script(input, std::string("{ rankset ") + c.args + " >out 2>err; s=$?; cat >rest; exit $s; } <in");
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.out.substr(0, as_written(c.out_start).size()), as_written(c.out_start)) << o.out;
  if (c.status == 2) {
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, as_written(c.err + try_help));
  } else if (c.status == 1) {
    EXPECT_EQ(o.out, "");
    expect_system_message(o.err, c.err);
  } else {
    EXPECT_EQ(o.err, as_written(c.err));
  }
  EXPECT_EQ(read_file(dir + "/rest"), input) << "the program read its standard input";
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Arguments, ::testing::ValuesIn(argument_cases), name_of_case());

// A name in a message is quoted for the shell as
// `ls --quoting-style=shell-escape-always` shows it under C.UTF-8 (where ls
// is installed), and bash reads it back as the name (where bash is). Each
// name is a folder, which rankset cannot open and ls lists. For a name that
// starts with an escape and holds a single quote, the listing's form does
// not read back, and rankset's differs (tests/shell_quoted_test.cpp); none
// of these names is such.
TEST_F(Binary, NamesAreQuotedAsTheListingQuotesThemAndReadBack) {
  if (testing_windows_build()) GTEST_SKIP() << "Windows recodes the bytes of a name past ASCII";
  const char listing[] = "LC_ALL=C.UTF-8 ls -d --quoting-style=shell-escape-always --";
  const bool can_list = std::system((std::string(listing) + " / >/dev/null 2>&1").c_str()) == 0;
  const bool can_read_back = std::system("command -v bash >/dev/null 2>&1") == 0;
  if (!can_list && !can_read_back) GTEST_SKIP() << "neither ls with that quoting style nor bash is here";
  const std::string names[] = {
      "plain.txt",
      "it's",
      "no\377such",
      "a\302\233b",
      "t\tn",
      "e\xc3\xa9",
      "a b",
      "it's #1",
      "#it's",
      "~it's",
      "it's?",
      "it's $HOME",
      "'",
      "''",
      "it's\t",
      "a\nb",
      "ends\n",
      "\001\033\177",
      "\a\b\v\f\r",
      "a\\b",
      "x=\"y\"",
      "\xe4\xb8\xad\xf0\x9f\x98\x80",
      "\xc2\xa0",
      "\xe2\x80\xa8",
      "\xef\xbf\xbf",
      "\xcd\xb8",
      "\xc0\x80",
      "\xed\xa0\x80",
      "\xf4\x90\x80\x80",
      "a\xe4\xb8",
      "\xe4\xb8z",
      "\xff'",
      "'\t'",
      "{",
      "{'",
      "-5",
      "--help",
  };
  std::filesystem::create_directory(dir + "/names");
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    std::filesystem::create_directory(dir + "/names/" + name);
    write_file(dir + "/name", name);
    // The name from its file whole, a line feed at its end too.
    ProgramRun o = run_script("", "n=$(cat name; echo x); n=${n%x}; cd names && rankset -- \"$n\" 2>../err");
    EXPECT_EQ(o.status, 1);
    const std::string head = "rankset: cannot open ", tail = ": Is a directory\n";
    ASSERT_TRUE(o.err.size() > head.size() + tail.size() && o.err.rfind(head, 0) == 0 &&
                o.err.substr(o.err.size() - tail.size()) == tail)
        << o.err;
    const std::string quoted = o.err.substr(head.size(), o.err.size() - head.size() - tail.size());
    if (can_list) {
      run_script("", "n=$(cat name; echo x); n=${n%x}; cd names && " + std::string(listing) + " \"$n\" >../out");
      EXPECT_EQ(quoted + "\n", read_file(dir + "/out")) << "the listing quotes it otherwise";
    }
    if (can_read_back) {
      write_file(dir + "/back.sh", "printf %s " + quoted);
      run_script("", "bash back.sh >out");
      EXPECT_EQ(read_file(dir + "/out"), name) << "bash reads " << quoted << " back as another name";
    }
    std::filesystem::remove(dir + "/names/" + name);
  }
}

// Options in each of their spellings, among operands in any order: the
// filter runs as they ask. The counted input gives other answers when read
// without a count, and the input without a count others when read with
// one, so an option taken for another shows; both give the same answers
// when read as meant. A capacity is only parsed here: these runs store at
// most two values.
struct SpellingCase {
  const char* name;
  const char* args;  // shell words after the program name
  bool counted;      // the input has a count
};

void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }

const SpellingCase spelling_cases[] = {
    {"unbuffered_prefix", "--unbuf", true},
    {"unbuffered_one_letter", "--u", true},
    {"u_grouped_twice", "-uu", true},
    {"no_count_prefix", "--no", false},
    {"no_count_prefix_and_u_grouped", "--no -uu", false},
    {"capacity_separate", "-c 5", true},
    {"capacity_attached", "-c5", true},
    {"capacity_long_with_equals", "--capacity=5", true},
    {"capacity_long_separate", "--capacity 5", true},
    {"capacity_prefix", "--cap=5", true},
    {"capacity_one_letter_prefix", "--c 5", true},
    {"capacity_grouped_after_u", "-uc5", true},
    {"capacity_grouped_then_separate", "-uc 5", true},
    {"smallest_capacity", "-c1", true},
    {"options_after_standard_input", "- -u --no-count", false},
    {"options_around_standard_input", "-c 2 - --no", false},
    {"standard_input_after_the_end_of_options", "-u -- -", true},
};

class OptionSpellings : public Binary, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(OptionSpellings, RunTheFilterAsTheyAsk) {
  const SpellingCase& c = GetParam();
  ProgramRun o =
      run_shell(c.counted ? "3\n1 10\n3 20\n4 1\n" : "1 10\n1 20\n3 20\n4 1\n", std::string(c.args) + " <in >out 2>err");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, as_written("2\n10\n"));
  EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionSpellings, ::testing::ValuesIn(spelling_cases), name_of_case());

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

// With POSIXLY_CORRECT in the environment, whatever its value, the option
// parser ends the options at the first FILE: every argument after it is a
// FILE, an option's name too. Options before the first FILE still act.
TEST_F(Binary, PosixlyCorrectEndsTheOptionsAtTheFirstFile) {
  if (testing_windows_build()) GTEST_SKIP() << "the environment of the Windows build under Wine is Wine's";
  write_file(dir + "/a", "3\n1 5\n3 9\n4 1\n");
  const struct {
    const char* environment;  // shell words before the program
    const char* args;
    std::string out;
    int status;
    std::string err;
  } runs[] = {
      {"unset POSIXLY_CORRECT;", "a -u", "2\n5\n", 0, ""},
      {"POSIXLY_CORRECT=1", "a -u", "", 1, cannot_open("'-u'")},
      {"POSIXLY_CORRECT=", "a -u", "", 1, cannot_open("'-u'")},
      {"POSIXLY_CORRECT=1", "a --help", "", 1, cannot_open("'--help'")},
      {"POSIXLY_CORRECT=1", "-u -c 2 a", "2\n5\n", 0, ""},
      {"POSIXLY_CORRECT=1", "-u --bogus a", "", 2, "rankset: unrecognized option '--bogus'\n" + std::string(try_help)},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string(run.environment) + " rankset " + run.args);
    ProgramRun o = run_script("", std::string(run.environment) + " " + program_command() + " " + run.args + " >out 2>err");
    EXPECT_EQ(o.status, run.status);
    EXPECT_EQ(o.out, run.out);
    EXPECT_EQ(o.err, run.err);
  }
}

// FILE operands, read in order as one stream, with standard input where
// one is "-". The files are made in the scratch folder (a name ending in
// "/" is a folder); standard input holds two operations, without a count,
// whose answer (-7) shows when they are read, unless the case redirects
// it. Operation numbers and the count run over the whole stream, and a
// message about the input names the named file being read, or the last
// file once all have ended; standard input goes unnamed.
struct FileCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  const char* args;  // shell words after the program name, redirections included
  std::string out;
  int status;
  std::string err;             // all of standard error
  bool system_reason = false;  // `err` ends with the system's reason for an error
  bool posix_only = false;     // reads /proc or names a file as Windows allows none
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const FileCase file_cases[] = {
    {"one_file", {{"a", "3\n1 10\n1 20\n4 2\n"}}, "a", "20\n", 0, ""},
    {"two_files", {{"a", "4\n1 10\n1 20\n"}, {"b", "4 1\n3 15\n"}}, "a b", "10\n2\n", 0, ""},
    {"standard_input_alone", {}, "--no-count -", "-7\n", 0, ""},
    {"standard_input_between_two_files", {{"a", "4\n1 10\n"}, {"b", "4 2\n"}}, "a - b", "-7\n10\n", 0, ""},
    {"the_same_file_twice", {{"a", "1 5\n"}, {"q", "4 2\n"}}, "--no-count a a q", "5\n", 0, ""},
    {"empty_files_skipped", {{"e", ""}, {"a", "2\n1 8\n"}, {"f", ""}, {"b", "4 1\n"}}, "e a f e b", "8\n", 0, ""},
    {"options_among_files", {{"a", "1 10\n"}, {"b", "4 1\n"}}, "a --no-count b -u", "10\n", 0, ""},
    {"file_named_like_an_option", {{"-u", "2\n1 8\n4 1\n"}}, "-- -u", "8\n", 0, ""},
    {"unbuffered_over_files", {{"a", "4\n1 10\n1 20\n"}, {"b", "4 1\n3 15\n"}}, "-u a b", "10\n2\n", 0, ""},
    // A number runs on from the end of one file into the next.
    {"number_split_across_two_files", {{"a", "2 1 1"}, {"b", "2 4 1\n"}}, "a b", "12\n", 0, ""},
    {"number_split_after_its_minus_sign", {{"a", "2 1 -"}, {"b", "3 4 1\n"}}, "a b", "-3\n", 0, ""},
    {"number_split_around_an_empty_file", {{"a", "2 1 1"}, {"e", ""}, {"b", "2"}, {"c", "3 4 1"}}, "a e b c", "123\n", 0, ""},
    {"count_split_across_two_files",
     {{"a", "1"}, {"b", "2 1 5 3 7\n"}},
     "a b",
     "2\n",
     1,
     "rankset: 'b': input ended after 2 of 12 operations\n"},
    // The count covers the whole stream; the rest is never read, even
    // where a read would fail.
    {"count_reached_in_the_first_file", {{"a", "1\n3 5\n"}}, "a /proc/self/mem", "1\n", 0, "", false, true},
    {"count_zero_in_the_first_file", {{"a", "0\n"}}, "a /proc/self/mem", "", 0, "", false, true},
    {"input_ended_in_the_second_file",
     {{"a", "3\n1 5\n"}, {"b", "3 5\n"}},
     "a b",
     "1\n",
     1,
     "rankset: 'b': input ended after 2 of 3 operations\n"},
    {"operation_numbers_over_the_whole_stream",
     {{"f", "4\n1 5\n3 6\n"}, {"g.txt", "1 2147483648\n"}},
     "f g.txt",
     "2\n",
     1,
     "rankset: 'g.txt': operand of operation 3 is outside the signed 32-bit range\n"},
    {"error_in_the_first_of_two_files",
     {{"a", "2\n1 99999999999\n"}, {"b", "3 5\n"}},
     "a b",
     "",
     1,
     "rankset: 'a': operand of operation 1 is outside the signed 32-bit range\n"},
    {"op_code_out_of_range_in_a_file",
     {{"a", "2\n1 5\n"}, {"b", "-2147483649 1\n"}},
     "a b",
     "",
     1,
     "rankset: 'b': op code of operation 2 is outside the signed 32-bit range\n"},
    {"count_missing_in_a_file", {{"e", ""}}, "e", "", 1, "rankset: 'e': input ended before the operation count\n"},
    {"count_out_of_range_in_a_file",
     {{"a", "2147483648\n"}},
     "a",
     "",
     1,
     "rankset: 'a': operation count is outside the signed 32-bit range\n"},
    // A full store is no fault of the input's bytes: its message names no file.
    {"store_full_in_a_file",
     {{"a", "3\n1 5\n1 6\n3 9\n"}},
     "-c 1 a",
     "",
     1,
     "rankset: store full in operation 2: at most 1 value can be stored at once\n"},
    {"negative_count_in_a_file", {{"a", "-4\n1 5\n"}}, "a", "", 1, "rankset: 'a': operation count is negative (-4)\n"},
    {"no_count_ends_inside_an_operation_in_a_file",
     {{"a", "1 5\n3 9\n"}, {"b", "4\n"}},
     "--no-count a b",
     "2\n",
     1,
     "rankset: 'b': input ended inside operation 3\n"},
    // At the end of the input it is the last file's name, though that file
    // held nothing.
    {"input_ended_in_an_empty_last_file",
     {{"a", "3\n1 5\n3 5\n"}, {"e", ""}},
     "a e",
     "1\n",
     1,
     "rankset: 'e': input ended after 2 of 3 operations\n"},
    {"input_ended_on_standard_input", {{"a", "4\n1 5\n"}}, "a -", "-7\n", 1, "rankset: input ended after 3 of 4 operations\n"},
    // The unit follows the count: "1 operation", and otherwise "operations".
    {"count_of_one_ends_before_its_operation", {{"p", "1\n"}}, "<p", "", 1, "rankset: input ended after 0 of 1 operation\n"},
    {"count_of_one_ends_inside_its_operation", {{"p", "1 3"}}, "<p", "", 1, "rankset: input ended after 0 of 1 operation\n"},
    {"count_of_one_ends_in_a_file", {{"a", "1\n4"}}, "a", "", 1, "rankset: 'a': input ended after 0 of 1 operation\n"},
    {"error_on_standard_input_between_files",
     {{"a", "3\n1 5\n"}, {"b", "3 5\n"}, {"p", "1 2147483648\n"}},
     "a - b <p",
     "",
     1,
     "rankset: operand of operation 2 is outside the signed 32-bit range\n"},
    {"error_in_a_file_after_standard_input",
     {{"a", "5\n1 5\n"}, {"b", "1 2147483648\n"}},
     "a - b",
     "-7\n",
     1,
     "rankset: 'b': operand of operation 4 is outside the signed 32-bit range\n"},
    {"input_ended_in_a_file_after_standard_input",
     {{"b", "3 5\n"}, {"p", "5\n1 5\n"}},
     "- b <p",
     "1\n",
     1,
     "rankset: 'b': input ended after 2 of 5 operations\n"},
    {"file_name_escaped_in_a_message",
     {{"in\tx", "3 1 5"}},
     "\"$(printf 'in\\tx')\"",
     "",
     1,
     "rankset: 'in'$'\\t''x': input ended after 1 of 3 operations\n",
     false,
     true},
    // Read errors name the file too.
    {"read_error_in_the_count_of_a_file",
     {},
     "/proc/self/mem",
     "",
     1,
     "rankset: '/proc/self/mem': read error in the operation count: Input/output error\n",
     true,
     true},
    {"read_error_in_the_second_file",
     {{"a", "3\n1 5\n3 5\n"}},
     "a /proc/self/mem",
     "1\n",
     1,
     "rankset: '/proc/self/mem': read error in operation 3: Input/output error\n",
     true,
     true},
    // A write error outranks an error in a file's input, and names no file.
    {"write_error_outranks_the_end_of_a_file",
     {{"a", "3\n1 5\n3 5\n"}, {"b", "4"}},
     "a b >&-",
     "",
     1,
     "rankset: write error: Bad file descriptor\n",
     true},
    // A file that cannot be opened is reported before anything is read: no
    // answer comes from the files before it.
    {"missing_file_after_a_good_one",
     {{"a", "2\n1 5\n4 1\n"}},
     "a missing",
     "",
     1,
     "rankset: cannot open 'missing': No such file or directory\n",
     true},
    {"missing_file_before_a_good_one",
     {{"a", "2\n1 5\n4 1\n"}},
     "missing a",
     "",
     1,
     "rankset: cannot open 'missing': No such file or directory\n",
     true},
    {"folder_after_a_good_one",
     {{"a", "2\n1 5\n4 1\n"}, {"sub/", ""}},
     "a sub",
     "",
     1,
     "rankset: cannot open 'sub': Is a directory\n",
     true},
    {"empty_name_after_a_good_one",
     {{"a", "2\n1 5\n4 1\n"}},
     "a ''",
     "",
     1,
     "rankset: cannot open '': No such file or directory\n",
     true},
    // A FILE that is not a regular file is kept open from its check, and
    // given back when a later one cannot be opened.
    {"device_before_a_missing_file",
     {},
     "/dev/null missing",
     "",
     1,
     "rankset: cannot open 'missing': No such file or directory\n",
     true,
     true},
    // Standard output, a regular file here, may be no input: the run would
    // read its own answers. Nothing is read, from the files before it
    // either; the message names the FILE as others about the input do.
    {"output_as_a_file", {}, "out", "", 1, "rankset: 'out': input file is output file\n", false, true},
    {"output_after_a_good_file",
     {{"a", "2\n1 5\n4 1\n"}},
     "a out",
     "",
     1,
     "rankset: 'out': input file is output file\n",
     false,
     true},
    {"output_as_standard_input", {}, "--no-count <out", "", 1, "rankset: input file is output file\n", false, true},
    {"output_as_standard_input_after_a_file",
     {{"a", "1 5\n"}},
     "--no-count a - <out",
     "",
     1,
     "rankset: input file is output file\n",
     false,
     true},
    {"appended_to_its_standard_input",
     {{"a", "1 5\n3 9\n"}},
     "--no-count <a >>a",
     "",
     1,
     "rankset: input file is output file\n",
     false,
     true},
    {"appended_to_a_file", {{"a", "2\n1 5\n3 9\n"}}, "a >>a", "", 1, "rankset: 'a': input file is output file\n", false, true},
    // The inputs are checked in order, and the first that cannot be read
    // is reported.
    {"missing_file_before_the_output_as_standard_input",
     {},
     "missing - <out",
     "",
     1,
     "rankset: cannot open 'missing': No such file or directory\n",
     true,
     true},
    {"output_as_standard_input_before_a_missing_file",
     {},
     "- missing <out",
     "",
     1,
     "rankset: input file is output file\n",
     false,
     true},
    // Only an input that is read counts: here standard input is not.
    {"output_as_unread_standard_input", {{"a", "2\n1 5\n3 9\n"}}, "a <out", "2\n", 0, "", false, true},
};

class Files : public Binary, public ::testing::WithParamInterface<FileCase> {};

TEST_P(Files, ReadInOrderAsOneStream) {
  const FileCase& c = GetParam();
  if (c.posix_only && testing_windows_build()) GTEST_SKIP() << "a Linux file, or a name that Windows does not allow";
  for (const auto& [name, text] : c.files) {
    if (name.back() == '/') {
      std::filesystem::create_directory(dir + "/" + name);
    } else {
      write_file(dir + "/" + name, text);
    }
  }
  ProgramRun o = run_script("1 -7\n4 1\n", std::string("rankset <in >out 2>err ") + c.args);
  EXPECT_EQ(o.out, as_written(c.out));
  EXPECT_EQ(o.status, c.status);
  if (c.system_reason) {
    expect_system_message(o.err, c.err);
  } else {
    EXPECT_EQ(o.err, as_written(c.err));
  }
}

INSTANTIATE_TEST_SUITE_P(Operands, Files, ::testing::ValuesIn(file_cases), name_of_case());

// Any number of FILEs, whatever the limit on open files: a regular file is
// checked at start, closed, and opened again at its turn. 300 FILEs under
// a limit of 64 descriptors insert 0 to 299, and the last one asks; a
// missing FILE after them all is still found before anything is read.
TEST_F(Binary, MoreFilesThanTheOpenFileLimit) {
  if (testing_windows_build()) GTEST_SKIP() << "the open-file limit is a POSIX mechanism";
  std::string names;
  for (int i = 0; i < 300; ++i) {
    write_file(dir + "/f" + std::to_string(i), "1 " + std::to_string(i) + "\n");
    names += " f" + std::to_string(i);
  }
  write_file(dir + "/q", "4 150\n3 1000\n6 298\n");
  const struct {
    const char* last;  // the FILE after the 300
    std::string out;
    int status;
    std::string err;
  } runs[] = {
      {"q", "149\n301\n299\n", 0, ""},
      {"q missing", "", 1, "rankset: cannot open 'missing': No such file or directory\n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.last);
    ProgramRun o = run_script("", "ulimit -n 64; rankset --no-count" + names + " " + run.last + " >out 2>err");
    EXPECT_EQ(o.status, run.status);
    EXPECT_EQ(o.out, run.out);
    EXPECT_EQ(o.err, run.err);
  }
}

// A FILE that is not a regular file stays open from its check to its turn,
// as closing it could lose input: a named pipe's writer, let through by the
// check, finds its reader still there.
TEST_F(Binary, NamedPipeStaysOpenUntilItsTurn) {
  if (testing_windows_build()) GTEST_SKIP() << "named pipes are a POSIX mechanism";
  write_file(dir + "/a", "1 5\n");
  // The writer, should rankset not read the pipe, is not waited for; a
  // rankset that waits for a writer gone is stopped after a minute.
  ProgramRun o = run_script("", "mkfifo p && { printf '1 7\\n3 6\\n4 2\\n' >p & } && timeout 60 " + program_command() +
                                    " --no-count a p >out 2>err; s=$?; kill $! 2>/dev/null; exit $s");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "2\n7\n");
  EXPECT_EQ(o.err, "");
}

// The usage text, which covers what a user needs without the manual page
// (the input format, every op code, the edge answers, the errors with the
// capacity of this build, the options and the end of them, and the exit
// statuses), is the golden file with this build's capacity and static
// memory put in for its placeholders.
std::string expected_help() {
  std::string text = read_file(RANKSET_HELP_GOLDEN);
  for (auto [placeholder, value] : {std::pair{"@CAPACITY_TEXT@", RANKSET_CAPACITY_TEXT}}) {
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

// What a write into a pipe whose reader has gone leaves: with SIGPIPE at
// its default the signal ends rankset, and nothing is said on standard
// error; with SIGPIPE ignored the write fails, and rankset reports it and
// exits 1. Windows has no SIGPIPE: the failed write is reported either way.
struct ClosedPipeEnd {
  const char* signal_setup;  // shell words before the command
  int status;
  std::string err;  // all of standard error
};

std::vector<ClosedPipeEnd> closed_pipe_ends() {
  const std::string reported = as_written("rankset: write error: Broken pipe\n");
  if (testing_windows_build()) return {{"", 1, reported}, {"trap '' PIPE; ", 1, reported}};
  return {{"", 128 + SIGPIPE, ""}, {"trap '' PIPE; ", 1, reported}};
}

// --help into a pipe whose reader has already gone ends as answers do
// (closed_pipe_ends). The test makes the pipe
// and starts the shell that runs rankset on its write end, closes every
// copy of the read end, and only then lets the shell go on. A pipeline
// made by a shell would not do: its shell holds the read end between
// starting the reader and closing its own copy, and a shell kept waiting
// there by a loaded machine lets the help text, which fits in the pipe,
// be written whole.
TEST_F(Binary, HelpIntoAPipeWithoutAReaderEndsAsAnswersDo) {
  std::signal(SIGPIPE, SIG_DFL);  // whatever this test was started with
  for (const auto& [signal_setup, status, err] : closed_pipe_ends()) {
    SCOPED_TRACE(*signal_setup ? "SIGPIPE ignored" : "SIGPIPE at its default");
    const std::string script = "cd '" + dir + "' && " + signal_setup + program_command() + " --help 2>err; echo $? >status";
    int out[2], go[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]), close(out[1]), close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) != 1) _exit(127);  // the test has closed its read end
      close(go[0]);
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[0]), close(out[1]), close(go[0]);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "the shell ended with " << raw;
    EXPECT_EQ(read_file(dir + "/err"), err);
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
  for (const char* capacity : {"100002", "1000000"}) {
    SCOPED_TRACE(capacity);
    ProgramRun fits = run_script(input, std::string("ulimit -v 524288; rankset --capacity ") + capacity + " <in >out 2>err");
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(fits.out, "2\n30\n10\n30\n");
    EXPECT_EQ(fits.err, "");
  }
  // Texts and usage errors reserve nothing, whatever the capacity named
  // before them.
  const struct {
    const char* args;
    int status;
  } unreserved[] = {{"--capacity 16777216 --help", 0}, {"-c 1073741822 --version", 0}, {"-c 16777216 --bogus", 2}};
  for (const auto& c : unreserved) {
    SCOPED_TRACE(c.args);
    ProgramRun o = run_script(input, std::string("ulimit -v 524288; rankset ") + c.args + " <in >out 2>err");
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.err.find("cannot reserve"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.empty(), c.status != 0);
  }
}

// How much address space a start takes: the program with a store of one
// value runs, and --help too, under a limit of 16 MiB; under 512 MiB a
// capacity of 10000000 values (498.3 MiB at 52.25 bytes each) starts, and
// one of 10400000 (518.2 MiB) is refused.
TEST_F(Binary, AddressSpaceOfAStart) {
  if (testing_windows_build()) GTEST_SKIP() << "the address-space limit is a POSIX mechanism";
  if (built_with_address_sanitizer()) GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
  const struct {
    const char* limit;  // KiB
    const char* args;
    int status;
    std::string out, err;
  } runs[] = {
      {"16384", "--capacity 1", 0, "2\n", ""},
      {"16384", "--help", 0, expected_help(), ""},
      {"524288", "--capacity 10000000", 0, "2\n", ""},
      {"524288", "--capacity 10400000", 1, "",
       "rankset: cannot reserve memory for 10400000 values (518.2 MiB): Cannot allocate memory; a smaller --capacity needs "
       "less\n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string("ulimit -v ") + run.limit + "; rankset " + run.args);
    ProgramRun o = run_script("2 1 5 3 9", std::string("ulimit -v ") + run.limit + "; rankset " + run.args + " <in >out 2>err");
    EXPECT_EQ(o.status, run.status);
    EXPECT_TRUE(o.out == run.out) << first_difference(o.out, run.out);
    EXPECT_EQ(o.err, run.err);
  }
}

// Every spelling of the capacity sets the run's limit, the last one given
// holding; the values refused are the command line's cases.
TEST_F(Binary, CapacitySetsTheRunsLimit) {
  const struct {
    const char* args;
    int status;
    const char* out;
    const char* err;
  } capacity_cases[] = {
      {"--capacity 1", 1, "2\n", "rankset: store full in operation 3: at most 1 value can be stored at once\n"},
      {"--capacity=1", 1, "2\n", "rankset: store full in operation 3: at most 1 value can be stored at once\n"},
      {"-c1", 1, "2\n", "rankset: store full in operation 3: at most 1 value can be stored at once\n"},
      {"-u -c 1 -", 1, "2\n", "rankset: store full in operation 3: at most 1 value can be stored at once\n"},
      {"--cap 2", 0, "2\n", ""},
      // The last one given holds.
      {"-c 2 -c 1", 1, "2\n", "rankset: store full in operation 3: at most 1 value can be stored at once\n"},
      {"-c 1 --capacity=2", 0, "2\n", ""},
  };
  for (const auto& c : capacity_cases) {
    SCOPED_TRACE(c.args);
    ProgramRun o = run_shell("3 1 5 3 9 1 6", std::string(c.args) + " <in >out 2>err");
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, as_written(c.out));
    EXPECT_EQ(o.err, as_written(c.err));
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

// A reader that takes one line and leaves ends the run as closed_pipe_ends
// says.
TEST_F(Binary, ClosedPipeEndsTheRun) {
  std::signal(SIGPIPE, SIG_DFL);  // whatever this test was started with
  const std::string input = many_rank_queries(400000, nullptr);
  for (const auto& [signal_setup, status, err] : closed_pipe_ends()) {
    SCOPED_TRACE(*signal_setup ? "SIGPIPE ignored" : "SIGPIPE at its default");
    ProgramRun o = run_script(input, std::string(signal_setup) + "{ rankset <in 2>err; echo $? >status; } | head -1 >out");
    EXPECT_EQ(o.out, as_written("1\n"));
    EXPECT_EQ(o.err, err);
    EXPECT_EQ(read_file(dir + "/status"), std::to_string(status) + "\n");
  }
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

// Standard streams that are closed before the run starts. A closed
// standard input fails its reads, and a closed standard output its writes,
// even where a FILE opened at start could take the closed descriptor's
// number: "-" never reads the file `in` named after it.
struct StreamCase {
  const char* name;
  std::string input;
  const char* redirections;
  int status;
  const char* err;          // all of standard error
  bool posix_only = false;  // the Windows build takes the streams as its C runtime sets them up
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const StreamCase stream_cases[] = {
    {"stdout_closed_with_answers", "2 1 5 4 1", "<in 2>err >&-", 1, "rankset: write error: Bad file descriptor\n"},
    {"stdout_closed_without_answers", "2 1 5 2 5", "<in 2>err >&-", 0, ""},
    {"stdin_closed", "", ">out 2>err <&-", 1, "rankset: read error in the operation count: Bad file descriptor\n"},
    {"stdin_closed_before_a_file", "2 1 5 4 1", "- in >out 2>err <&-", 1,
     "rankset: read error in the operation count: Bad file descriptor\n", true},
    {"stdin_closed_without_a_count_before_a_file", "1 5 4 1", "--no-count - in >out 2>err <&-", 1,
     "rankset: read error in operation 1: Bad file descriptor\n", true},
    {"stdout_closed_before_a_file", "2 1 5 4 1", "in 2>err >&-", 1, "rankset: write error: Bad file descriptor\n"},
    // A write error outranks an error in the input.
    {"stdout_closed_and_input_ends_early", "3 1 5 3 5", "<in 2>err >&-", 1, "rankset: write error: Bad file descriptor\n"},
    {"stdout_closed_and_a_number_out_of_range", "3 1 5 3 5 3 2147483648", "<in 2>err >&-", 1,
     "rankset: write error: Bad file descriptor\n"},
};

class ClosedStreams : public Binary, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ClosedStreams, EndWithTheDocumentedStatusAndMessage) {
  const StreamCase& c = GetParam();
  if (c.posix_only && testing_windows_build()) GTEST_SKIP() << "the Windows build does not look for closed streams";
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

// A text of several blocks cut into three parts at chosen bytes, at a
// block's end or inside a number, and read as the files a and c with
// standard input between them: the answers are those of the whole text.
TEST_F(Binary, TextCutIntoFilesAnywhereReadsAsAWhole) {
  const std::string text = query_texts::counted(query_texts::spread_inserts(1000) + query_texts::queries(60000, "3456"));
  const std::string expected = reference::expected_run(text, program_capacity()).out;
  ASSERT_GT(text.size(), 3 * BSZ);
  // The first byte from `from` on that follows a digit and is one.
  auto inside_a_number = [&text](std::size_t from) {
    while (
        !(std::isdigit(static_cast<unsigned char>(text[from - 1])) && std::isdigit(static_cast<unsigned char>(text[from])))) {
      ++from;
    }
    return from;
  };
  const std::pair<std::size_t, std::size_t> cuts[] = {
      {1, BSZ}, {inside_a_number(BSZ - 3), inside_a_number(2 * BSZ + 1)}, {BSZ + 1, text.size() - 1}};
  for (auto [first, second] : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(first) + " and " + std::to_string(second));
    write_file(dir + "/a", text.substr(0, first));
    write_file(dir + "/c", text.substr(second));
    ProgramRun o = run_script(text.substr(first, second - first), "rankset a - c <in >out 2>err");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out == as_written(expected)) << first_difference(o.out, as_written(expected));
  }
}

// The reader of the output leaves after 100 bytes: the 100 bytes are the
// first 100 of the answers, and the run ends as closed_pipe_ends says.
TEST_F(Binary, ReaderLeavingAfter100Bytes) {
  std::string expected;
  std::string input = kth_queries(200000, &expected);
  ASSERT_GT(expected.size(), 4 * BSZ);
  std::signal(SIGPIPE, SIG_DFL);  // whatever this test was started with
  for (const auto& [signal_setup, status, err] : closed_pipe_ends()) {
    SCOPED_TRACE(*signal_setup ? "SIGPIPE ignored" : "SIGPIPE at its default");
    ProgramRun o = run_script(input, std::string(signal_setup) + "{ rankset <in 2>err; echo $? >status; } | head -c 100 >out");
    EXPECT_EQ(o.out, as_written(expected).substr(0, 100));
    EXPECT_EQ(o.err, err);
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

// With SIGXFSZ at its default, the write that passes a file size limit
// raises the signal, which ends rankset with no message: the shell shows
// 128 + SIGXFSZ, and the output holds the answers up to the limit, which
// the write before the signal filled. What the shell says of the signal is
// left out.
TEST_F(Binary, FileSizeLimitWithTheSignalAtItsDefault) {
  if (testing_windows_build()) GTEST_SKIP() << "file size limits are a POSIX mechanism";
  std::string expected;
  std::string input = kth_queries(200000, &expected);
  ProgramRun o = run_script(
      input, "{ (trap - XFSZ; ulimit -f 100; exec " + program_command() + " <in >out 2>err); echo $? >status; } 2>/dev/null");
  EXPECT_EQ(o.out.size(), 100u * 512);
  EXPECT_TRUE(o.out == expected.substr(0, 100 * 512)) << "the bytes before the limit differ";
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(read_file(dir + "/status"), std::to_string(128 + SIGXFSZ) + "\n");
}

// How long a test waits for an answer, the end of the output or the exit
// before it fails: bounds on a hang, not timings, so they leave room for a
// machine loaded with other builds and tests, where a process may wait
// seconds to run. The Windows build under Wine takes seconds to start even
// on an idle machine, so the first answer has longer there.
int first_answer_timeout_ms() { return testing_windows_build() ? 180000 : 60000; }
constexpr int answer_timeout_ms = 60000;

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

// -u in each of its spellings, and over a FILE read before or after the
// pipe: the answer to what has been read comes while the writer holds the
// pipe open, whether the last of it came from the file or the pipe. Once
// the pipe is closed, the rest of the answers follow and the run ends
// well. A file that is empty, or exactly a block long, may end only at the
// read after its last bytes, and must not keep the answers back from that
// read, which goes on to the pipe and waits there.
struct UnbufferedCase {
  const char* name;
  const char* args;            // shell words after the program name
  const char* file = nullptr;  // the file a, when the args name it
  std::string sent;            // written, and then the pipe is held open
  std::string answer;          // what comes back while it is open
  std::string later = "";      // written after the answer, before the pipe is closed
  std::string rest = "";       // what comes after the answer
};

void PrintTo(const UnbufferedCase& c, std::ostream* os) { *os << c.name; }

// Operations without a count, the query last, padded with blanks to a whole
// block.
std::string block_of_operations() { return placed("1 5\n", BSZ - 4, "3 9\n"); }

const UnbufferedCase unbuffered_cases[] = {
    {"u", "--no-count -u", nullptr, "1 5\n3 9\n", "2\n"},
    {"long_prefix", "--no --unbuf", nullptr, "1 5\n3 9\n", "2\n"},
    {"one_letter_prefix", "--u --no-count", nullptr, "1 5\n3 9\n", "2\n"},
    {"u_grouped_twice", "-uu --no-count", nullptr, "1 5\n3 9\n", "2\n"},
    {"u_grouped_with_a_capacity", "-uc5 --no", nullptr, "1 5\n3 9\n", "2\n"},
    {"u_after_an_operand", "- --no-count -u", nullptr, "1 5\n3 9\n", "2\n"},
    {"file_before_the_pipe", "--no-count -u a -", "1 5\n3 9\n", "", "2\n"},
    {"file_before_the_pipe_and_the_rest_in_the_pipe", "-u a -", "3\n1 5\n3 9\n", "", "2\n", "4 1\n", "5\n"},
    {"file_after_the_pipe", "--no-count -u - a", "4 1\n", "1 5\n3 9\n", "2\n", "", "5\n"},
    {"empty_file_before_the_pipe", "--no-count -u a e -", "1 5\n3 9\n", "", "2\n"},
    {"file_of_a_block_before_the_pipe", "--no-count -u b -", "", "", "2\n"},
};

class Unbuffered : public Binary, public ::testing::WithParamInterface<UnbufferedCase> {};

TEST_P(Unbuffered, AnswersWhileThePipeStaysOpen) {
  const UnbufferedCase& c = GetParam();
  if (c.file != nullptr) write_file(dir + "/a", c.file);
  write_file(dir + "/e", "");
  write_file(dir + "/b", block_of_operations());
  CoProcess p("sh -c '" + escape("cd '" + dir + "' && exec " + program_command() + " " + c.args) + "'", dir + "/err");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.write_all(c.sent, answer_timeout_ms));
  std::string got;
  EXPECT_TRUE(p.read_lines(got, 1, first_answer_timeout_ms())) << "no answer while the pipe is open";
  EXPECT_EQ(got, as_written(c.answer));
  ASSERT_TRUE(p.write_all(c.later, answer_timeout_ms));
  p.close_input();
  EXPECT_TRUE(p.read_to_end(got, answer_timeout_ms));
  EXPECT_EQ(got, as_written(c.answer + c.rest));
  EXPECT_EQ(p.wait_exit(answer_timeout_ms), 0);
  EXPECT_EQ(read_file(dir + "/err"), "");
}

INSTANTIATE_TEST_SUITE_P(Options, Unbuffered, ::testing::ValuesIn(unbuffered_cases), name_of_case());

// A writer that keeps the pipe open after its last operation, as a program
// that goes on with other work does. Once the run is decided (the n-th
// operation read, a count of 0, a bad count or a bad number) rankset
// answers, writes everything and exits without waiting for more input or
// for its end. The same holds when a FILE comes before the pipe: a run
// decided in the file leaves the pipe unread. The bound is a guard against
// a hang, not a timing.
struct OpenPipeCase {
  const char* name;
  const char* options;
  std::string input;
  std::string out;
  int status;
  const char* err;             // all of standard error
  const char* file = nullptr;  // the file a, read before the pipe as "a -"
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
    {"count_reached_in_a_file", "", "", "2\n5\n", 0, "", "3\n1 5\n3 6\n4 1\n"},
    {"count_zero_in_a_file", "", "", "", 0, "", "0\n"},
    {"operand_out_of_range_in_a_file", "-u", "", "2\n", 1,
     "rankset: 'a': operand of operation 3 is outside the signed 32-bit range\n", "3\n1 5\n3 6\n1 -2147483649\n"},
    {"count_reached_in_the_pipe_after_a_file", "", "3 6\n4 1\n", "2\n5\n", 0, "", "3\n1 5\n"},
};

class OpenPipe : public Binary, public ::testing::WithParamInterface<OpenPipeCase> {};

TEST_P(OpenPipe, AnswersAndExitsWhileTheWriterKeepsThePipeOpen) {
  const OpenPipeCase& c = GetParam();
  std::string command = program_command() + " " + c.options;
  if (c.file != nullptr) {
    write_file(dir + "/a", c.file);
    command = "sh -c '" + escape("cd '" + dir + "' && exec " + command + " a -") + "'";
  }
  CoProcess p(command, dir + "/err");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.write_all(c.input, answer_timeout_ms));
  std::string got;
  EXPECT_TRUE(p.read_to_end(got, first_answer_timeout_ms())) << "the output did not end with the input open";
  EXPECT_EQ(got, as_written(c.out));
  EXPECT_EQ(p.wait_exit(answer_timeout_ms), c.status);
  EXPECT_EQ(read_file(dir + "/err"), as_written(c.err));
}

INSTANTIATE_TEST_SUITE_P(Inputs, OpenPipe, ::testing::ValuesIn(open_pipe_cases), name_of_case());

// What happens to a regular FILE between its check at start and its turn:
// removed, or made a folder, it is reported at its turn as a FILE that
// cannot be opened, after the answers to the operations before it; made
// standard output's file, it is refused then; replaced, it is read as it
// is then. The run answers its first query, from the pipe, before it
// waits there (-u), and b is changed once that answer is in the output;
// b's turn comes when the pipe is closed.
struct TurnCase {
  const char* name;
  void (*change)(const std::string& dir);
  std::string out;
  int status;
  std::string err;          // all of standard error
  bool posix_only = false;  // the Windows build does not compare an input with the output
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

const TurnCase turn_cases[] = {
    {"removed", [](const std::string& dir) { std::filesystem::remove(dir + "/b"); }, "2\n", 1,
     "rankset: cannot open 'b': No such file or directory\n"},
    {"made_a_folder",
     [](const std::string& dir) {
       std::filesystem::remove(dir + "/b");
       std::filesystem::create_directory(dir + "/b");
     },
     "2\n", 1, "rankset: cannot open 'b': Is a directory\n"},
    {"made_the_output",
     [](const std::string& dir) {
       std::filesystem::remove(dir + "/b");
       std::filesystem::create_hard_link(dir + "/out", dir + "/b");
     },
     "2\n", 1, "rankset: 'b': input file is output file\n", true},
    {"replaced",
     [](const std::string& dir) {
       std::filesystem::remove(dir + "/b");
       write_file(dir + "/b", "4 1\n");
     },
     "2\n5\n", 0, ""},
};

class FileTurn : public Binary, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(FileTurn, ChangedBetweenItsCheckAndItsTurn) {
  const TurnCase& c = GetParam();
  if (c.posix_only && testing_windows_build()) GTEST_SKIP() << "the Windows build does not compare the files";
  write_file(dir + "/b", "3 1\n");
  CoProcess p("sh -c '" + escape("cd '" + dir + "' && exec " + program_command() + " --no-count -u - b >out") + "'",
              dir + "/err");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.write_all("1 5\n3 9\n", answer_timeout_ms));
  for (long deadline = CoProcess::now_ms() + first_answer_timeout_ms();
       read_file(dir + "/out") != as_written("2\n") && CoProcess::now_ms() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(read_file(dir + "/out"), as_written("2\n")) << "no answer before the wait";
  c.change(dir);
  p.close_input();
  EXPECT_EQ(p.wait_exit(answer_timeout_ms), c.status);
  EXPECT_EQ(read_file(dir + "/out"), as_written(c.out));
  EXPECT_EQ(read_file(dir + "/err"), as_written(c.err));
}

INSTANTIATE_TEST_SUITE_P(Operands, FileTurn, ::testing::ValuesIn(turn_cases), name_of_case());

// When the run stops at its count, before the end of standard input that
// is a file, the file's offset is left just past the last byte used: the
// byte after the last operand, whatever it is. A command after rankset on
// the same open file reads on from there. After an error nothing is given
// back (a file smaller than a block has been read whole), and a named FILE
// keeps no offset for anyone: standard input after it is left as its own
// reads left it. The Windows build reads in text mode, where the bytes in
// hand do not say how far back the offset would go, and leaves it as the
// reads left it.
struct OffsetCase {
  const char* name;
  const char* args;  // shell words after the program name
  std::string input;
  std::string rest;  // what is left for the command after rankset
  std::string out;
  int status = 0;
  std::string file_a = "";  // when not empty, the file a
};

void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

const std::string rest_of_blocks = std::string(BSZ + 3000, 'x') + "\n";

const OffsetCase offset_cases[] = {
    {"count_reached", "", "2\n1 5\n3 6\n4 1\n", "4 1\n", "2\n"},
    {"count_reached_with_u", "-u", "2\n1 5\n3 6\n4 1\n", "4 1\n", "2\n"},
    {"count_reached_on_standard_input_named", "-", "2\n1 5\n3 6\n4 1\n", "4 1\n", "2\n"},
    {"any_separator_is_used", "", "2 1 5 3 6;rest\n", "rest\n", "2\n"},
    {"minus_sign_after_the_last_operand_is_used", "", "1 3 6-5\n", "5\n", "1\n"},
    {"nothing_after_the_last_operand", "", "1 3 6", "", "1\n"},
    {"count_zero", "", "0\n1 5\n", "1 5\n", ""},
    {"count_zero_then_a_letter", "", "0x", "", ""},
    {"count_reached_in_a_later_block", "", placed("2\n1 5\n", BSZ + 5000, "3 6\n4 1\n") + rest_of_blocks,
     "4 1\n" + rest_of_blocks, "2\n"},
    {"last_digit_ends_a_block", "", placed("2\n1 5\n", BSZ - 3, "3 6") + "\n4 1\n", "4 1\n", "2\n"},
    {"separator_ends_a_block", "", placed("2\n1 5\n", BSZ - 4, "3 6\n") + "4 1\n", "4 1\n", "2\n"},
    {"count_reached_on_standard_input_after_a_file", "a -", "3 6\n4 1\n9 9\n", "9 9\n", "2\n5\n", 0, "3\n1 5\n"},
    // Standard input has ended when a takes over, and is longer than what
    // is left in a: a seek of it by that much would show.
    {"count_reached_in_a_file_after_standard_input", "- a", "2\n1 5" + std::string(20, ' '), "", "2\n", 0, "3 6\nleft\n"},
    {"input_error", "", "3\n1 5\n1 99999999999\n3 5\nrest\n", "", "", 1},
};

class Offsets : public Binary, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(Offsets, StandardInputLeftPastTheLastByteUsed) {
  const OffsetCase& c = GetParam();
  if (testing_windows_build()) GTEST_SKIP() << "the Windows build does not give input back to a file";
  if (!c.file_a.empty()) write_file(dir + "/a", c.file_a);
  ProgramRun o = run_script(c.input, std::string("{ rankset ") + c.args + " >out 2>err; s=$?; cat >rest; exit $s; } <in");
  EXPECT_EQ(o.status, c.status) << o.err;
  EXPECT_EQ(o.out, c.out);
  EXPECT_TRUE(read_file(dir + "/rest") == c.rest) << first_difference(read_file(dir + "/rest"), c.rest);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Offsets, ::testing::ValuesIn(offset_cases), name_of_case());

// The same through a pipe, which cannot take bytes back: what came in the
// read that held the last operation is consumed (a write of a few bytes
// arrives whole), and what the writer sends after rankset has answered
// its last operation is left in the pipe for the next reader. Without -u
// the answer leaves only at the end of the run, after its last read, so
// the bytes written once it has arrived can only go to `cat`.
TEST_F(Binary, InputAfterTheLastOperationStaysInThePipe) {
  const std::string script = program_command() + "; echo $? >'" + dir + "/status'; cat >'" + dir + "/rest'";
  CoProcess p("sh -c '" + escape(script) + "'", dir + "/err");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.write_all("2\n1 5\n3 6\n9 9\n", answer_timeout_ms));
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
// program's CPU time, less that of a run of the same input on blocking
// pipes written at once, where it cannot spin, stays a small part of the
// run's wall time, of which the pauses alone make more than a second. A
// program that spins in its waits burns about the wall time, less only
// what a loaded machine keeps from it. Taking off the run on blocking
// pipes, rather than only the program's start and exit, keeps the
// answering of the input itself out of the measure: it is the part that a
// loaded machine or a sanitizer makes many times dearer. Some builds make
// the start and exit costly too: under the leak checker, the exit reads
// all of the static store.
TEST_F(Binary, NonBlockingStreamsAtBothEnds) {
  std::string expected;
  const std::string counted = many_rank_queries(300000, &expected);
  const std::string operations = counted.substr(counted.find('\n') + 1);
  const struct {
    const char* options;
    const std::string& input;
  } runs[] = {{"", counted}, {"--no-count", operations}, {"--no-count --unbuffered", operations}};
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string("options '") + run.options + "'");
    rusage blocking_usage{};
    {
      CoProcess blocking(program_command() + " " + run.options, dir + "/err");
      ASSERT_TRUE(blocking.started());
      std::string got;
      std::thread writer([&] {
        EXPECT_TRUE(blocking.write_all(run.input, answer_timeout_ms));
        blocking.close_input();
      });
      EXPECT_TRUE(blocking.read_to_end(got, answer_timeout_ms));
      writer.join();
      ASSERT_EQ(blocking.wait_exit(answer_timeout_ms, &blocking_usage), 0);
      EXPECT_TRUE(got == as_written(expected)) << "on blocking pipes, got " << got.size() << " bytes";
    }
    const long blocking_cpu_ms = cpu_ms_of(blocking_usage);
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
    EXPECT_LT((cpu_ms - blocking_cpu_ms) * 4, wall_ms)
        << "CPU " << cpu_ms << " ms, " << blocking_cpu_ms << " ms on blocking pipes, in " << wall_ms << " ms: the waits spin";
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
  // A bound on a hang, as answer_timeout_ms is.
  int raw = 0;
  bool finished = false;
  for (long deadline = CoProcess::now_ms() + answer_timeout_ms; !finished && CoProcess::now_ms() < deadline;) {
    finished = waitpid(child, &raw, WNOHANG) == child;
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

// Without -u, a terminal on either standard stream has rankset answer
// before each wait for input: someone types a line and sees its answer
// before typing the next. The lines go one at a time, each only after the
// answer to the one before; the run ends at its count, with the input
// still open. When standard input is a pipe, the test holds it open.
struct TerminalStreams {
  const char* name;
  bool terminal_input, terminal_output;
};

void PrintTo(const TerminalStreams& c, std::ostream* os) { *os << c.name; }

const TerminalStreams terminal_streams[] = {
    {"both_on_the_terminal", true, true},
    {"input_on_the_terminal", true, false},
    {"output_on_the_terminal_input_from_a_pipe", false, true},
};

class TerminalWithoutU : public Binary, public ::testing::WithParamInterface<TerminalStreams> {};

TEST_P(TerminalWithoutU, EachAnswerComesBeforeTheNextLine) {
  const TerminalStreams& c = GetParam();
  if (testing_windows_build()) GTEST_SKIP() << "pseudo-terminals are a POSIX mechanism";
  CoProcess p(program_command(), dir + "/err", {.terminal_input = c.terminal_input, .terminal_output = c.terminal_output});
  if (!p.started()) GTEST_SKIP() << "no pseudo-terminal here";
  const std::pair<const char*, const char*> lines[] = {{"5\n", ""},   {"1 5\n", ""},    {"3 5\n", "1\n"},
                                                       {"1 9\n", ""}, {"4 2\n", "9\n"}, {"6 5\n", "9\n"}};
  std::string got, want;
  int timeout = first_answer_timeout_ms();
  for (auto [line, answer] : lines) {
    ASSERT_TRUE(p.write_all(line, answer_timeout_ms));
    if (*answer == '\0') continue;
    want += answer;
    ASSERT_TRUE(p.read_lines(got, std::count(want.begin(), want.end(), '\n'), timeout)) << "no answer to " << line;
    timeout = answer_timeout_ms;
    EXPECT_EQ(got, want);
  }
  EXPECT_TRUE(p.read_to_end(got, answer_timeout_ms));
  EXPECT_EQ(got, want);
  EXPECT_EQ(p.wait_exit(answer_timeout_ms), 0);
  EXPECT_EQ(read_file(dir + "/err"), "");
}

INSTANTIATE_TEST_SUITE_P(Typed, TerminalWithoutU, ::testing::ValuesIn(terminal_streams), name_of_case());

}  // namespace

}  // namespace rankset

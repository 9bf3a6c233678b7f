// The command line's options and texts: the usage text of --help, the
// version line of --version, the filter's options, the "--" that ends them,
// and the usage error for anything else.
#include "driver/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/messages.h"
#include "driver/version.h"
#include "multiset/capacity.h"  // the capacity's texts, from the configuration
#include "streams/console.h"

namespace rankset {

namespace {

const char usage_text[] =
    R"(Usage: rankset [--no-count] [-u] [--] < OPERATIONS
  or:  rankset --help | --version
Keep an ordered multiset of 32-bit signed integers and answer order queries.

The input on standard input is a count n followed by n operations, each an
op code and an operand; with --no-count it is operations alone, read to the
end. A number is an optional minus sign directly followed by decimal digits;
any other byte separates numbers, so line structure does not matter. The
byte right after a number's digits is consumed with it, even a minus sign:
5-3 reads as 5 and 3, and 2-1 5 as 2, 1 and 5. Each answer is written to
standard output in decimal, followed by a line feed.

Input after the n operations is ignored and never waited for: once the n-th
operation and the byte after it are read (or a count of 0, or an error),
rankset answers and exits, even while the input stays open. What was read
with the last operation is consumed; the rest is never read.

Operations:
  1 x   insert x
  2 x   remove one copy of x, if stored
  3 x   print the rank of x: 1 + the number of stored values below x
  4 k   print the k-th smallest stored value
  5 x   print the predecessor: the largest stored value below x
  6 x   print the successor: the smallest stored value above x
Any other op code consumes its operand and does nothing.

Answers at the edges:
  4 k   with k <= 0 prints the smallest stored value; with k beyond the
        number of stored values it prints 2147483647
  5 x   with nothing stored below x prints the smallest stored value
  6 x   with nothing stored above x prints 2147483647; 6 2147483647 searches
        from -2147483648 (32-bit wrap-around), so it prints the smallest value
On an empty multiset, op 3 prints 1 and ops 4 to 6 print 2147483647.

Errors are reported on standard error as 'rankset: MESSAGE', after the
answers computed before them have been written: input that ends before the
count or before n operations (with --no-count: inside an operation, between
its op code and its operand), a negative count, a number outside the signed
32-bit range, an insert into a full store, and read or write errors. An
error in the input says where: in the count or in which operation. When the
output fails as well, the write error alone is reported.
At most )" RANKSET_CAPACITY_TEXT R"( can be stored at once; removes make room again.
The store reserves )" RANKSET_STATIC_MEMORY_TEXT R"( of static memory at start and uses its pages
only as values are stored: the peak RSS is about 6 MiB with 10^5 values
stored, 53 MiB with 10^6 and 500 MiB with 10^7.
Output into a pipe whose reader has gone away ends quietly: SIGPIPE ends the
process (the shell shows 141), or with SIGPIPE ignored the exit status is 1.

Options:
      --no-count    the input has no count: operations alone, read to the
                    end, which must come between two operations
  -u, --unbuffered  before waiting for more input, answer every query read
                    so far and write all pending output, so that a program
                    that sends one operation at a time gets each answer;
                    an operation is read once the byte after its operand
                    arrives, as more digits could follow, so end each one
                    with a line feed (or any separator); input that is
                    ready is still read in whole blocks
      --            end of the options; rankset takes no operands
      --help        display this help and exit
      --version     output version information and exit
Each of --help and --version must be the only argument. Any argument after
--, these two included, is an extra operand: a usage error.

Exit status:
  0  success
  1  bad input, or a read or write error
  2  a command-line usage error
141  from the shell when SIGPIPE ended the process
)";

const char version_text[] = "rankset " RANKSET_VERSION "\n";

// Writes an informational text to standard output, through the console's
// block write, which reports a failure as the answers' writes do (a reader
// that went away is a broken pipe on every platform). Returns the exit
// status: 0, or 1 after reporting a write error.
int print_and_exit(const char* text) {
  int error = 0;
  if (write_stdout(nullptr, text, std::strlen(text), &error)) return 0;
  if (!is_broken_pipe(error)) {
    std::fputs("rankset: ", stderr);
    print_message<message_kind::write_error>(stderr, describe_error(error));
    std::fputc('\n', stderr);
  }
  return 1;
}

// Reports usage error K about the argument `a`, and returns its exit status.
template <message_kind K>
int usage_error(const char* a) {
  std::fputs("rankset: ", stderr);
  print_message<K>(stderr, a);
  std::fprintf(stderr, "\n%s\n", usage_hint);
  return 2;
}

}  // namespace

int handle_command_line(int argc, char** argv, run_options& options) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return print_and_exit(usage_text);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return print_and_exit(version_text);
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      // The end of the options: what follows would be operands, and there
      // are none.
      if (i + 1 < argc) return usage_error<message_kind::extra_operand>(argv[i + 1]);
      break;
    }
    if (std::strcmp(a, "--no-count") == 0) {
      options.counted = false;
    } else if (std::strcmp(a, "-u") == 0 || std::strcmp(a, "--unbuffered") == 0) {
      options.answer_before_waiting = true;
    } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "--version") == 0) {
      return usage_error<message_kind::only_argument>(a);
    } else {
      return usage_error<message_kind::unrecognized_option>(a);
    }
  }
  return run_filter;
}

}  // namespace rankset

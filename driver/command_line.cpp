// The command line's options and texts: the usage text of --help, the
// version line of --version, and the usage error for anything else.
#include "command_line.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "node_pool.h"  // RANKSET_INSERT_LIMIT, set by the build
#include "version.h"

namespace {

#define RANKSET_TEXT(x) #x
#define RANKSET_NUMBER_TEXT(x) RANKSET_TEXT(x)

const char usage_text[] =
    R"(Usage: rankset [OPTION] < OPERATIONS
Keep an ordered multiset of 32-bit signed integers and answer order queries.

The input on standard input is a count n followed by n operations, each an
op code and an operand. A number is an optional minus sign directly followed
by decimal digits; any other byte separates numbers, so line structure does
not matter. The byte right after a number's digits is consumed with it, even
a minus sign: 5-3 reads as 5 and 3, and 2-1 5 as 2, 1 and 5. Input after the
n operations is ignored. Each answer is written to standard output in
decimal, followed by a line feed.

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
count or before n operations, a negative count, a number outside the signed
32-bit range, more than )" RANKSET_NUMBER_TEXT(RANKSET_INSERT_LIMIT) R"( inserts in one run, and read or write
errors. Output into a pipe whose reader has gone away ends quietly: SIGPIPE
ends the process (the shell shows 141), or with SIGPIPE ignored the exit
status is 1.

Options (each must be the only argument):
      --help     display this help and exit
      --version  output version information and exit

Exit status:
  0  success
  1  bad input, or a read or write error
  2  a command-line usage error
141  from the shell when SIGPIPE ended the process
)";

const char version_text[] = "rankset " RANKSET_VERSION "\n";

// Writes an informational text to standard output. Returns the exit status:
// 0, or 1 after reporting a write error.
int print_and_exit(const char* text) {
  errno = 0;
  std::fputs(text, stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  int error = errno != 0 ? errno : EIO;
  if (!is_broken_pipe(error)) std::fprintf(stderr, "rankset: write error: %s\n", describe_error(error));
  return 1;
}

// Reports a usage error and returns its exit status.
[[gnu::format(printf, 1, 2)]] int usage_error(const char* format, ...) {
  std::fputs("rankset: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputs("\nTry 'rankset --help' for more information.\n", stderr);
  return 2;
}

}  // namespace

int handle_command_line(int argc, char** argv) {
  if (argc < 2) return run_filter;
  // The first argument decides: an unknown one is reported as such, and an
  // option that takes no company is refused when anything follows it.
  const char* first = argv[1];
  const char* text = nullptr;
  if (std::strcmp(first, "--help") == 0) text = usage_text;
  if (std::strcmp(first, "--version") == 0) text = version_text;
  if (text == nullptr) return usage_error("unrecognized option '%s'", first);
  if (argc > 2) return usage_error("option '%s' must be the only argument", first);
  return print_and_exit(text);
}

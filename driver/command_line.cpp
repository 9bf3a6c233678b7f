// The command line's options and texts: the usage text of --help, the
// version text of --version, the filter's options and operands, and the
// usage errors, each worded as the usual option parsers word them.
#include "driver/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/messages.h"
#include "driver/shell_quoted.h"
#include "driver/version.h"
#include "engine/store.h"  // the default capacity and its texts, from the configuration
#include "streams/console.h"

namespace rankset {

namespace {

const char usage_text[] =
    R"(Usage: rankset [OPTION]... [FILE]...
Keep an ordered multiset of 32-bit signed integers and answer order queries.

The input is the FILEs read in order as one stream, so a number may run from
one FILE into the next; with no FILE, or where FILE is -, standard input.
It is a count n followed by n operations, each an op code and an operand;
with --no-count it is operations alone, read to the end. A number is an
optional minus sign directly followed by decimal digits; any other byte
separates numbers, so line structure does not matter. The byte right after
a number's digits is consumed with it, even a minus sign: 5-3 reads as 5
and 3, and 2-1 5 as 2, 1 and 5. Each answer is written to standard output
in decimal, followed by a line feed.

Input after the n operations is ignored and never waited for: once the n-th
operation and the byte after it are read (or a count of 0, or an error),
rankset answers and exits, even while the input stays open. After a run
without error, standard input that is a file is left just past the last
byte used (on Windows, where the last read left it), for whoever reads it
next; from a pipe, what came with the read that held the last operation, at
most the rest of its 128 KiB block, is consumed.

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
answers computed before them have been written: a FILE that cannot be opened,
an input that is the output file, a store that cannot be reserved, input that
ends before the count or before n operations (with --no-count: inside an
operation), a negative count, a number outside the signed 32-bit range, an
insert into a full store, and read or write errors. An error in the input
says where: in the count or in which operation, after the FILE's name when a
named FILE was being read. When the output fails as well, the write error
alone is reported. Output into a pipe whose reader has gone away ends
quietly: SIGPIPE ends the process (the shell shows 141); with SIGPIPE
ignored, it is a write error ("Broken pipe").

The capacity bounds the values stored at once, not the inserts: a remove
makes room again. The store's memory, about 52 bytes per value of the
capacity, is reserved at start and its pages are used only as values are
stored: the peak RSS is about 6 MiB with 10^5 values stored, 53 MiB with
10^6 and 500 MiB with 10^7.

Options:
  -c, --capacity=N  store at most N values at once, from 1 to 1073741822
                    (default: )" RANKSET_CAPACITY_TEXT R"()
      --no-count    the input has no count: operations alone, read to the
                    end, which must come between two operations
  -u, --unbuffered  before waiting for more input, answer every query read
                    so far and write all pending output, so that a program
                    that sends one operation at a time gets each answer;
                    an operation is read once the byte after its operand
                    arrives, as more digits could follow, so end each one
                    with a line feed (or any separator); input that is
                    ready is still read in whole blocks. On by itself when
                    standard input or standard output is a terminal.
      --help        display this help and exit
      --version     output version information and exit
A long option may be shortened to any prefix that names it alone, and short
options may be grouped. Options and FILEs may come in any order; after --,
every argument is a FILE. The arguments are taken in order, and the first
of --help, --version and a usage error is the one that acts.

Exit status:
  0  success
  1  bad input, a FILE that cannot be opened, an input that is the output
     file, a store that cannot be reserved, or a read or write error
  2  a command-line usage error
141  from the shell when SIGPIPE ended the process
)";

const char version_text[] = "rankset " RANKSET_VERSION R"(
Copyright (C) 2026 the rankset authors.
License MIT: the MIT License <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";

// Writes an informational text to standard output, through the console's
// block write, which reports a failure as the answers' writes do (a reader
// that went away is a broken pipe on every platform, where SIGPIPE does not
// end the process first). Returns the exit status: 0, or 1 after reporting
// a write error.
int print_and_exit(const char* text) {
  int error = 0;
  if (write_stdout(nullptr, text, std::strlen(text), &error)) return 0;
  std::fputs("rankset: ", stderr);
  print_message<message_kind::write_error>(stderr, describe_error(error));
  std::fputc('\n', stderr);
  return 1;
}

// Reports usage error K about the argument `a`, quoted for the shell, and
// returns its exit status.
template <message_kind K>
int usage_error(const char* a) {
  std::fputs("rankset: ", stderr);
  print_message<K>(stderr, shell_quoted(a).c_str());
  std::fprintf(stderr, "\n%s\n", usage_hint);
  return 2;
}

// The long options' values lie past every character, so that getopt_long's
// `optopt` tells a long option's error from a short one's.
enum option_value : int {
  capacity_option = 'c',
  unbuffered_option = 'u',
  no_count_long = 256,
  unbuffered_long,
  capacity_long,
  help_long,
  version_long,
};

const option long_options[] = {
    {"capacity", required_argument, nullptr, capacity_long}, {"help", no_argument, nullptr, help_long},
    {"no-count", no_argument, nullptr, no_count_long},       {"unbuffered", no_argument, nullptr, unbuffered_long},
    {"version", no_argument, nullptr, version_long},         {nullptr, 0, nullptr, 0},
};
// A leading ':' has a missing value reported apart from an unknown option.
const char short_options[] = ":c:u";

// The entry of the long option whose value is `v`.
const option& long_option(int v) {
  const option* o = long_options;
  while (o->name != nullptr && o->val != v) ++o;
  return *o;
}

// The capacity N of --capacity=N: a whole number from 1 to
// largest_capacity, in decimal digits alone.
bool parse_capacity(const char* text, int64_t& capacity) {
  int64_t n = 0;
  if (*text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    if (n > largest_capacity) return false;
  }
  if (n < 1) return false;
  capacity = n;
  return true;
}

// The usage error for what getopt_long refused, `result` being what it
// returned ('?' or ':') and `element` the argument it was reading. A long
// option's own error is told from its entry, not from `result`: getopt_long
// returns ':' for a value given to an option that takes none on some
// platforms and '?' on others.
int refused_option(int result, const char* element) {
  if (optopt == 0) return usage_error<message_kind::unrecognized_option>(element);
  if (optopt < no_count_long) {
    char letter[2] = {static_cast<char>(optopt), '\0'};
    if (result == ':') return usage_error<message_kind::short_option_needs_value>(letter);
    return usage_error<message_kind::invalid_option>(letter);
  }
  const option& o = long_option(optopt);
  char name[32];
  std::snprintf(name, sizeof name, "--%s", o.name);
  if (o.has_arg == no_argument) return usage_error<message_kind::long_option_takes_no_value>(name);
  return usage_error<message_kind::long_option_needs_value>(name);
}

}  // namespace

int handle_command_line(int argc, char** argv, command_line& c) {
  // getopt_long's own messages would start with the program's path; these
  // are worded here instead.
  opterr = 0;
  optind = 0;  // a fresh scan, should an earlier one have run
  for (;;) {
    int o = getopt_long(argc, argv, short_options, long_options, nullptr);
    if (o == -1) break;
    switch (o) {
      case help_long: return print_and_exit(usage_text);
      case version_long: return print_and_exit(version_text);
      case no_count_long: c.options.counted = false; break;
      case unbuffered_option:
      case unbuffered_long: c.options.answer_before_waiting = true; break;
      case capacity_option:
      case capacity_long:
        if (!parse_capacity(optarg, c.capacity)) return usage_error<message_kind::invalid_capacity>(optarg);
        break;
      // A long option's error comes once getopt_long has moved past it.
      default: return refused_option(o, argv[optind - 1]);
    }
  }
  c.files = argv + optind;
  c.file_count = argc - optind;
  return run_filter;
}

}  // namespace rankset

// rankset: reads operations on standard input, keeps an ordered multiset of
// 32-bit integers, and writes one answer line per query to standard output.
// The command line is handled first, before anything is read.
#include <cstdio>

#include "command_line.h"
#include "console.h"
#include "operation_loop.h"

int main(int argc, char** argv) {
  RunOptions options;
  if (int status = handle_command_line(argc, argv, options); status != run_filter) return status;
  prepare_console();
  RunResult r = run_operations(in, out, options);
  if (r.message[0] != '\0') std::fprintf(stderr, "rankset: %s\n", r.message);
  return r.status;
}

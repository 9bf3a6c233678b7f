// rankset: reads an operation count and operations on standard input,
// keeps an ordered multiset of 32-bit integers, and writes one answer line
// per query to standard output. The options --help and --version are
// handled first, before anything is read.
#include <cstdio>

#include "command_line.h"
#include "console.h"
#include "operation_loop.h"

int main(int argc, char** argv) {
  if (int status = handle_command_line(argc, argv); status != run_filter) return status;
  prepare_console();
  RunResult r = run_operations(in, out);
  if (r.message[0] != '\0') std::fprintf(stderr, "rankset: %s\n", r.message);
  return r.status;
}

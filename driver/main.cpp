// rankset: reads an operation count and operations on standard input,
// keeps an ordered multiset of 32-bit integers, and writes one answer line
// per query to standard output.
#include <cstdio>

#include "console.h"
#include "operation_loop.h"

int main() {
  prepare_console();
  RunResult r = run_operations(in, out);
  if (r.message[0] != '\0') std::fprintf(stderr, "rankset: %s\n", r.message);
  return r.status;
}

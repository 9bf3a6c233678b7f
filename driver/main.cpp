// rankset: reads operations on standard input, keeps an ordered multiset of
// 32-bit integers, and writes one answer line per query to standard output.
// The command line is handled first, before anything is read.
#include <cstdio>

#include "driver/command_line.h"
#include "driver/operation_loop.h"
#include "streams/console.h"

int main(int argc, char** argv) {
  rankset::run_options options;
  if (int status = rankset::handle_command_line(argc, argv, options); status != rankset::run_filter) return status;
  rankset::prepare_console();
  rankset::run_result r = rankset::run_operations(rankset::in, rankset::out, options);
  if (r.message[0] != '\0') std::fprintf(stderr, "rankset: %s\n", r.message);
  return r.status;
}

// rankset: reads operations on standard input, keeps an ordered multiset of
// 32-bit integers, and writes one answer line per query to standard output.
// The command line is handled first, before anything is read, and the store
// is reserved for the run's capacity before the first operation.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/command_line.h"
#include "driver/operation_loop.h"
#include "streams/console.h"

// Temporary, until the command line takes --capacity itself: a leading
// "--capacity N" or "--capacity=N", with N a whole number from 1 to
// largest_capacity, sets the run's capacity and is taken off the arguments.
// Anything else is left to handle_command_line.
static int64_t take_leading_capacity(int& argc, char**& argv, int64_t capacity) {
  if (argc < 2) return capacity;
  const char* value = nullptr;
  int words = 0;
  if (std::strcmp(argv[1], "--capacity") == 0 && argc >= 3) {
    value = argv[2];
    words = 2;
  } else if (std::strncmp(argv[1], "--capacity=", 11) == 0) {
    value = argv[1] + 11;
    words = 1;
  } else {
    return capacity;
  }
  int64_t n = 0;
  for (const char* d = value; *d != '\0'; ++d) {
    if (*d < '0' || *d > '9' || n > rankset::largest_capacity) return capacity;
    n = n * 10 + (*d - '0');
  }
  if (n < 1 || n > rankset::largest_capacity) return capacity;
  argv[words] = argv[0];
  argv += words;
  argc -= words;
  return n;
}

int main(int argc, char** argv) {
  int64_t capacity = take_leading_capacity(argc, argv, rankset::default_capacity);
  rankset::run_options options;
  if (int status = rankset::handle_command_line(argc, argv, options); status != rankset::run_filter) return status;
  if (int error = rankset::reserve_store(capacity); error != 0) {
    char message[200];
    rankset::format_reserve_failure(message, sizeof message, capacity, error);
    std::fprintf(stderr, "rankset: %s\n", message);
    return 1;
  }
  rankset::prepare_console();
  rankset::run_result r = rankset::run_operations(rankset::in, rankset::out, options);
  if (r.message[0] != '\0') std::fprintf(stderr, "rankset: %s\n", r.message);
  return r.status;
}

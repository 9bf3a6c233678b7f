// rankset: reads operations on standard input, keeps an ordered multiset of
// 32-bit integers, and writes one answer line per query to standard output.
// The command line is handled first, before anything is read.
#include <cstdio>

#include "driver/command_line.h"
#include "driver/operation_loop.h"
#include "multiset/node_pool.h"
#include "multiset/order_queries.h"
#include "streams/console.h"
#include "streams/large_pages.h"

// The pool's slots from large_min_size on are taken only once the store has
// held that many values at once: a tree that large is many times the cache,
// and its walks find their pages' translations faster on large pages. A
// smaller store touches none of them, and keeps its small pages.
static void advise_large_pages_for_large_stores() {
  constexpr auto small_slots = static_cast<std::size_t>(rankset::large_min_size);
  if (rankset::pool_slots <= small_slots) return;
  rankset::advise_large_pages(rankset::pool + small_slots, (rankset::pool_slots - small_slots) * sizeof(rankset::sibling_pair));
}

int main(int argc, char** argv) {
  rankset::run_options options;
  if (int status = rankset::handle_command_line(argc, argv, options); status != rankset::run_filter) return status;
  rankset::prepare_console();
  advise_large_pages_for_large_stores();
  rankset::run_result r = rankset::run_operations(rankset::in, rankset::out, options);
  if (r.message[0] != '\0') std::fprintf(stderr, "rankset: %s\n", r.message);
  return r.status;
}

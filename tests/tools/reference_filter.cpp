// reference_filter: the whole filter worked out by the reference model, as a
// program. It reads all of standard input at once, reads the numbers with
// the reference's plain digit loop and prints the answers with the standard
// library's conversion, so none of rankset's streams, scanner or printer is
// in it: the benchmark agreement check holds rankset's output against it,
// where every other peer reads and prints with rankset's own streams. Its
// limit is rankset's default capacity.
#include <cstdio>
#include <string>

#include "engine/capacity.h"  // RANKSET_DEFAULT_CAPACITY
#include "tests/support/reference_model.h"

using namespace rankset;

int main() {
  std::string text;
  char block[65536];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, stdin)) > 0;) text.append(block, got);
  if (std::ferror(stdin)) {
    std::fputs("reference_filter: read error\n", stderr);
    return 1;
  }
  reference::ExpectedRun r = reference::expected_run(text, RANKSET_DEFAULT_CAPACITY);
  std::fwrite(r.out.data(), 1, r.out.size(), stdout);
  if (!r.message.empty()) std::fprintf(stderr, "rankset: %s\n", r.message.c_str());
  if (std::fflush(stdout) != 0) return 1;
  return r.status;
}

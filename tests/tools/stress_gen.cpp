// stress_gen: writes one of the stress profiles' texts to standard output
// and, when given a second argument, the expected output to that file, for
// runs by hand (under valgrind, say). With no arguments it lists the
// profiles. The capacity is the stress tests' own, `test_capacity`, which
// the text of store_full_at_the_end fills; run rankset on it with
// --capacity 100002.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tests/support/stress_generator.h"
#include "tests/support/test_store.h"

using namespace rankset;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stress_gen PROFILE [EXPECTED-OUTPUT-FILE]\nprofiles:");
    for (const auto& p : stress::profiles) std::fprintf(stderr, " %s", p.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  for (const auto& p : stress::profiles) {
    if (std::strcmp(p.name, argv[1]) != 0) continue;
    stress::Generated g = stress::generate(p, test_capacity);
    std::fwrite(g.input.data(), 1, g.input.size(), stdout);
    if (argc > 2) {
      std::ofstream f(argv[2], std::ios::binary);
      f << g.expected;
    }
    std::fprintf(stderr, "%s: %zu input bytes, %lld operations, %zu output bytes, exit status %d%s%s\n", p.name, g.input.size(),
                 static_cast<long long>(g.operations), g.expected.size(), g.status,
                 g.message.empty() ? "" : ", message: ", g.message.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "stress_gen: no profile named %s\n", argv[1]);
  return 2;
}

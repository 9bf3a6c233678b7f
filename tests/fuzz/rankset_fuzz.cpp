// libFuzzer entry point: every input runs the whole filter over in-memory
// streams and is compared with the reference model (see
// tests/support/differential.h for how the input is read). Any difference aborts the run with a report, so
// the fuzzer keeps the input as a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/differential.h"

using namespace rankset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  differential::Case c = differential::decode(data, size);
  std::string diff = differential::check(c);
  if (!diff.empty()) {
    std::fprintf(stderr,
                 "rankset differs from the reference (read size %zu, read error %d, "
                 "write error %d, count %s, answers before reads %s):\n%s",
                 c.chunk, c.conditions.read_error, c.conditions.write_error, c.options.counted ? "yes" : "no",
                 c.options.answer_before_waiting ? "yes" : "no", diff.c_str());
    std::abort();
  }
  return 0;
}

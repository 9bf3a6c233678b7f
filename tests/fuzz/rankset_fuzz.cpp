// libFuzzer entry point: every input runs the whole filter over in-memory
// streams and is compared with the reference model (see
// tests/support/differential.h for how the input is read). Any difference aborts the run with a report, so
// the fuzzer keeps the input as a crash. The same text is also scanned as
// operations through the portable form of the scanner's short operation,
// which the filter itself takes only off x86-64, against the plain path.
// The store is reserved once, at `differential::fuzz_capacity` values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "streams/scanner.h"
#include "tests/support/differential.h"

using namespace rankset;

namespace {

// The numbers of `text` read as operations, two at a time, by the plain
// path or by the portable short form first, with the status they end on.
std::vector<int32_t> scan_operations(const differential::Case& c, bool short_form, Fr<Cg>::read_status& status) {
  static std::optional<Fr<Cg>> in;
  memory_input input{c.text, c.chunk, c.conditions.read_error};
  in.emplace(memory_input::read, &input);
  std::vector<int32_t> values;
  for (int32_t op, x;;) {
    bool read = short_form
                    ? in->read_short_operation<scanner_detail::short_operation_portable>(op, x) || (in->read(op) && in->read(x))
                    : in->read_bytewise(op) && in->read_bytewise(x);
    if (!read) break;
    values.push_back(op);
    values.push_back(x);
  }
  status = in->status;
  return values;
}

// The fuzz target's store, for every input.
store& the_store() {
  static store s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (int error = the_store().reserve(differential::fuzz_capacity); error != 0) {
    std::fprintf(stderr, "cannot reserve the store: error %d\n", error);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  differential::Case c = differential::decode(data, size);
  std::string diff = differential::check(the_store(), c, differential::fuzz_capacity);
  if (!diff.empty()) {
    std::fprintf(stderr,
                 "rankset differs from the reference (read size %zu, read error %d, "
                 "write error %d, count %s, answers before reads %s):\n%s",
                 c.chunk, c.conditions.read_error, c.conditions.write_error, c.options.counted ? "yes" : "no",
                 c.options.answer_before_waiting ? "yes" : "no", diff.c_str());
    std::abort();
  }
  Fr<Cg>::read_status plain_status, short_status;
  if (scan_operations(c, false, plain_status) != scan_operations(c, true, short_status) || plain_status != short_status) {
    std::fprintf(stderr, "the portable short operation differs from the plain path (read size %zu)\n", c.chunk);
    std::abort();
  }
  return 0;
}

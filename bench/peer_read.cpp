// The read peer: reads its standard input in BSZ-byte blocks through the
// console's read function, as rankset's byte source does, and does nothing
// with the bytes. Its time is what moving the input costs: the mark the
// scanner and printer are measured against. It prints nothing.
#include <cstdio>

#include "streams/console.h"

using namespace rankset;

namespace {

char block[BSZ];
input_file input;

}  // namespace

int main() {
  prepare_console();
  int error = 0;
  long got;
  while ((got = read_file(&input, block, sizeof block, &error)) > 0) {
  }
  if (got < 0) {
    std::fprintf(stderr, "read: read error: %s\n", describe_error(error));
    return 1;
  }
  return 0;
}

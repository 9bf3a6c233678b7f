// The command line: options, then FILE operands. The long options follow the
// usual rules through the platform's getopt_long (glibc, and MinGW-w64 for
// the Windows build): an unambiguous prefix of a long option is accepted,
// short options group, an option's value may be attached or follow it, and
// "--" ends the options. --help and --version act where they stand. The
// command line is handled before the filter starts, so a bad argument ends
// the run without reading a byte of input or reserving the store.
#pragma once

#include <cstdint>

#include "driver/operation_loop.h"

namespace rankset {

// What handle_command_line returns when the filter should run.
inline constexpr int run_filter = -1;

// What the filter runs with.
struct command_line {
  run_options options;
  int64_t capacity = default_capacity;  // values the store holds at once
  char** files = nullptr;               // the FILE operands, in order; "-" is standard input
  int file_count = 0;
};

// Returns run_filter, with what the arguments ask for in `c`, when the
// filter should run. Otherwise prints what they ask for (help, version or a
// usage error) and returns the exit status to end with.
int handle_command_line(int argc, char** argv, command_line& c);

}  // namespace rankset

// The command line: rankset takes no operands. --help and --version stand
// alone; the filter's options --no-count and -u (--unbuffered) combine in
// any order, and "--" ends them, so that anything after it is an operand
// (and an error). It is handled before the filter starts, so a bad argument
// ends the run without reading a byte of standard input.
#pragma once

#include "driver/operation_loop.h"

namespace rankset {

// What handle_command_line returns when the filter should run.
inline constexpr int run_filter = -1;

// Returns run_filter, with the filter's options in `options`, when the
// arguments are filter options only (or none). Otherwise prints what they
// ask for (help, version or a usage error) and returns the exit status to
// end with.
int handle_command_line(int argc, char** argv, run_options& options);

}  // namespace rankset

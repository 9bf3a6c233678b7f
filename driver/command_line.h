// The command line: rankset takes no operands, only the options --help and
// --version. It is handled before the filter starts, so a bad option ends the
// run without reading a byte of standard input.
#pragma once

// What handle_command_line returns when the filter should run.
inline constexpr int run_filter = -1;

// Returns run_filter when there are no arguments. Otherwise prints the help
// or the version for a lone --help or --version, or reports a usage error
// for anything else, and returns the exit status to end with.
int handle_command_line(int argc, char** argv);

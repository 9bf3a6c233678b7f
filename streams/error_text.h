// What an errno-style code of a failed read or write means to the user:
// whether it only says that the reader of the output went away, and the
// system's words for it. Kept apart from the console, so that code which
// reports stream errors needs nothing of the standard streams themselves.
#pragma once

namespace rankset {

// True when a write error only means that the reader went away, which ends
// the run quietly.
bool is_broken_pipe(int error);

// The system's description of an errno-style code; negative codes, which
// no system call gives, are an unknown error.
const char* describe_error(int error);

}  // namespace rankset

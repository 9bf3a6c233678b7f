// What an errno-style code of a failed read or write means to the user:
// the system's words for it. Kept apart from the console, so that code
// which reports stream errors needs nothing of the standard streams
// themselves.
#pragma once

namespace rankset {

// The system's description of an errno-style code; negative codes, which
// no system call gives, are an unknown error.
const char* describe_error(int error);

}  // namespace rankset

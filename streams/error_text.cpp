// The error texts of the streams, over the C library's strerror.
#include "streams/error_text.h"

#include <cerrno>
#include <cstring>

namespace rankset {

bool is_broken_pipe(int error) { return error == EPIPE; }

const char* describe_error(int error) {
  if (error < 0) return "unknown error";
  return std::strerror(error);
}

}  // namespace rankset

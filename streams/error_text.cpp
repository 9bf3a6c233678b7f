// The error texts of the streams, over the C library's strerror.
#include "streams/error_text.h"

#include <cstring>

namespace rankset {

const char* describe_error(int error) {
  if (error < 0) return "unknown error";
  return std::strerror(error);
}

}  // namespace rankset

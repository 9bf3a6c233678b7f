// Standard input and output as block read and write functions, over the C
// library's fread and fwrite so that the same code serves every platform.
// Interrupted calls are resumed; anything else is reported with its errno.
// The C library calls go through `console_calls`, which tests can replace.
#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

Fr<Cg> in(read_stdin, nullptr);
Fw<Cp> out(write_stdout, nullptr);

namespace {

// The errno-style code of a failed write. On Windows a write into a pipe
// whose reader has gone fails with EINVAL, and only the system's own code
// tells it apart (ERROR_NO_DATA; ERROR_PIPE_NOT_CONNECTED or
// ERROR_BROKEN_PIPE on some systems); it is reported as EPIPE, as elsewhere.
int write_error() {
  int e = errno != 0 ? errno : EIO;
#ifdef _WIN32
  DWORD code = GetLastError();
  if (e == EINVAL &&
      (code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_BROKEN_PIPE)) {
    e = EPIPE;
  }
#endif
  return e;
}

}  // namespace

ConsoleCalls console_calls = {
    [](void* buf, std::size_t len, std::FILE* f) { return std::fread(buf, 1, len, f); },
    [](const void* buf, std::size_t len, std::FILE* f) { return std::fwrite(buf, 1, len, f); },
    [](std::FILE* f) { return std::fflush(f); },
    [](std::FILE* f) { return std::ferror(f); },
    [](std::FILE* f) { std::clearerr(f); },
    [](std::FILE* f) { return std::feof(f); },
};

void prepare_console() {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

long read_stdin(void*, char* buf, std::size_t cap, int* err) {
  // A read past the end of the input would ask the system again, and on a
  // terminal wait for a second end-of-file key: the read that found the end
  // may also have delivered the last bytes, so the stream's end-of-file
  // flag, not a read of nothing, is what says that the input is over.
  if (console_calls.at_end(stdin)) return 0;
  for (;;) {
    errno = 0;
    std::size_t got = console_calls.read(buf, cap, stdin);
    if (got > 0) {
      // An interrupted read that still delivered bytes leaves the error flag
      // set; cleared here, it cannot make the end of the input look like an
      // error later.
      if (errno == EINTR && console_calls.error(stdin)) console_calls.clear_error(stdin);
      return static_cast<long>(got);
    }
    if (!console_calls.error(stdin)) return 0;
    if (errno == EINTR) {
      console_calls.clear_error(stdin);
      continue;
    }
    *err = errno != 0 ? errno : EIO;
    return -1;
  }
}

bool write_stdout(void*, const char* buf, std::size_t len, int* err) {
  while (len > 0) {
    errno = 0;
    std::size_t put = console_calls.write(buf, len, stdout);
    buf += put;
    len -= put;
    if (len == 0) break;
    if (console_calls.error(stdout) && errno == EINTR) {
      console_calls.clear_error(stdout);
      continue;
    }
    if (put == 0) {
      *err = write_error();
      return false;
    }
  }
  if (console_calls.flush(stdout) != 0) {
    *err = write_error();
    return false;
  }
  return true;
}

bool is_broken_pipe(int error) { return error == EPIPE; }

const char* describe_error(int error) {
  if (error < 0) return "unknown error";
  return std::strerror(error);
}

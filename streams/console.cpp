// Standard input and output as block read and write functions. Input is
// read with the system's own read, which returns what there is where fread
// would wait for a whole block; output goes through the C library's fwrite,
// so that the same code serves every platform. Interrupted calls are
// resumed, and on POSIX a non-blocking stream that is not ready is waited
// for with poll; anything else is reported with its errno. The C library
// and system calls go through a table of `console_calls`, which tests can
// replace.
#include "streams/console.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace rankset {

namespace {

stdin_state standard_input;

}  // namespace

Fr<Cg> in(read_stdin, &standard_input);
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
  if (e == EINVAL && (code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_BROKEN_PIPE)) {
    e = EPIPE;
  }
#endif
  return e;
}

// Whether a failed transfer only means that a non-blocking stream has
// nothing to give or no room just now. The Windows C runtime reports no such
// state for the standard streams.
bool would_block(int e) {
#ifdef _WIN32
  (void)e;
  return false;
#else
  return e == EAGAIN || e == EWOULDBLOCK;
#endif
}

#ifdef _WIN32

long read_once(void* buf, std::size_t len) {
  return _read(_fileno(stdin), buf, static_cast<unsigned>(len < INT_MAX ? len : INT_MAX));
}

// A pipe is ready when it holds bytes or its writer has gone (the read then
// reports the end at once); a pipe that cannot be peeked into (Wine cannot,
// into a POSIX pipe) counts as not ready. A disk file never waits; a
// console, or anything else, counts as never ready. Not ready only means
// that the answers go out before the read.
bool input_ready_now() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: return true;
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      if (PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return available > 0;
      return GetLastError() == ERROR_BROKEN_PIPE;
    }
    default: return false;
  }
}

void wait_until_ready(std::FILE*) {}

#else

long read_once(void* buf, std::size_t len) { return static_cast<long>(::read(STDIN_FILENO, buf, len)); }

// Polls one descriptor, resuming after signals. Returns poll's result: 0
// when the timeout passed, -1 when poll itself failed.
int poll_one(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);  // not run: defensive (rankset sets no signal handler)
  return r;
}

// Ready also counts a hung-up or failed descriptor: the read reports it.
bool input_ready_now() { return poll_one(STDIN_FILENO, POLLIN, 0) != 0; }

void wait_until_ready(std::FILE* f) {
  int saved = errno;
  if (f == stdin) {
    poll_one(STDIN_FILENO, POLLIN, -1);
  } else {
    poll_one(STDOUT_FILENO, POLLOUT, -1);
  }
  errno = saved;
}

#endif

console_calls calls = {
    [](const void* buf, std::size_t len, std::FILE* f) { return std::fwrite(buf, 1, len, f); },
    [](std::FILE* f) { return std::fflush(f); },
    [](std::FILE* f) { return std::ferror(f); },
    [](std::FILE* f) { std::clearerr(f); },
    read_once,
    input_ready_now,
    wait_until_ready,
};

}  // namespace

console_calls& console_calls_for_testing() { return calls; }

void prepare_console() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  in.P.set_ready(stdin_ready);
}

long read_stdin(void* ctx, char* buf, std::size_t cap, int* err) {
  auto& input = *static_cast<stdin_state*>(ctx);
  std::size_t filled = 0;
  // Once a read has found the end, the system is not asked again: on a
  // terminal that would wait for a second end-of-file key.
  while (!input.ended) {
    errno = 0;
    long got = calls.read_some(buf + filled, cap - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
      if (filled == cap || !calls.input_ready()) break;
    } else if (got == 0) {
      input.ended = true;
    } else if (errno == EINTR) {
      continue;
    } else if (would_block(errno) && filled == 0) {
      calls.wait(stdin);
    } else if (filled > 0) {
      // With input in hand this read never waits: it ends here, and a
      // failure is met again by the next one.
      break;
    } else {
      *err = errno != 0 ? errno : EIO;
      return -1;
    }
  }
  return static_cast<long>(filled);
}

bool stdin_ready(void* ctx) { return static_cast<stdin_state*>(ctx)->ended || calls.input_ready(); }

bool write_stdout(void*, const char* buf, std::size_t len, int* err) {
  while (len > 0) {
    errno = 0;
    std::size_t put = calls.write(buf, len, stdout);
    buf += put;
    len -= put;
    if (len == 0) break;
    if (calls.error(stdout) && (errno == EINTR || would_block(errno))) {
      int e = errno;
      calls.clear_error(stdout);
      if (would_block(e)) calls.wait(stdout);
      continue;
    }
    if (put == 0) {
      *err = write_error();
      return false;
    }
  }
  if (calls.flush(stdout) != 0) {
    *err = write_error();
    return false;
  }
  return true;
}

}  // namespace rankset

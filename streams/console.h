// The two console streams: the scanner `in` over standard input and the
// printer `out` over standard output. Everything that touches the platform's
// standard streams lives behind this header.
#pragma once

#include <cstddef>
#include <cstdio>

#include "streams/byte_sink.h"
#include "streams/byte_source.h"
#include "streams/error_text.h"
#include "streams/printer.h"
#include "streams/scanner.h"

namespace rankset {

extern Fr<Cg> in;
extern Fw<Cp> out;

// Switches standard output to unbuffered mode, so each block goes to the
// system in one call, and lets `in` tell whether a read would wait. Call
// once, before the first read or write.
void prepare_console();

// The read and write functions behind `in` and `out`, exposed so that other
// streams can wrap them.
//
// read_stdin reads once, waiting if there is nothing yet, then goes on
// filling the block only for as long as more input is ready, so that it
// never waits while holding input: a file or a fast pipe fills whole
// blocks, and a run whose last operation has arrived is never kept waiting
// for bytes it does not need. stdin_ready says whether a read would return
// at once: POSIX polls with a zero timeout; Windows peeks into a pipe,
// counts a disk file as always ready and anything else (a console) as
// never. `ctx` is a stdin_state, which remembers the end of the input: a
// terminal's end is only reported once, and must not be read past.
//
// A stream in non-blocking mode that is not ready is waited for (POSIX)
// when nothing is in hand, so both work on such streams as on blocking ones.
struct stdin_state {
  bool ended = false;
};
long read_stdin(void* ctx, char* buf, std::size_t cap, int* err);
bool stdin_ready(void* ctx);
bool write_stdout(void* ctx, const char* buf, std::size_t len, int* err);

// The C library and system calls under read_stdin and write_stdout. Tests
// swap in scripted calls through console_calls_for_testing() to make a
// transfer come up short, be interrupted (EINTR) or fail at a chosen block,
// and put the saved ones back afterwards; the program never changes them.
//
// Standard input goes under stdio, to the system: `read_some` is one read
// (POSIX read, Windows _read) with its contract (the count, 0 at the end, -1
// and errno); `input_ready` tells whether a read would return at once.
// Standard output goes through the C library, with its contract: a short
// count comes with the stream's error flag set and errno saying why. `wait`
// blocks until a non-blocking stream (stdin or stdout) is ready, and is only
// called after a transfer failed with EAGAIN.
struct console_calls {
  std::size_t (*write)(const void* buf, std::size_t len, std::FILE* f);  // fwrite
  int (*flush)(std::FILE* f);                                            // fflush
  int (*error)(std::FILE* f);                                            // ferror
  void (*clear_error)(std::FILE* f);                                     // clearerr
  long (*read_some)(void* buf, std::size_t len);                         // read, _read
  bool (*input_ready)();                                                 // poll, PeekNamedPipe
  void (*wait)(std::FILE* f);                                            // poll
};

// The calls the console streams make, for tests to replace.
console_calls& console_calls_for_testing();

}  // namespace rankset

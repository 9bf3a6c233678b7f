// The two console streams: the scanner `in` over standard input and the
// printer `out` over standard output. Everything that touches the platform's
// standard streams lives behind this header.
#pragma once

#include <cstddef>
#include <cstdio>

#include "byte_sink.h"
#include "byte_source.h"
#include "printer.h"
#include "scanner.h"

extern Fr<Cg> in;
extern Fw<Cp> out;

// Switches the standard streams to unbuffered mode, so each block goes to
// the system in one call. Call once, before the first read or write.
void prepare_console();

// The read and write functions behind `in` and `out`, exposed so that other
// streams can wrap them.
long read_stdin(void* ctx, char* buf, std::size_t cap, int* err);
bool write_stdout(void* ctx, const char* buf, std::size_t len, int* err);

// The C library calls under read_stdin and write_stdout, with the C
// library's contract: a short count comes with the stream's error flag set
// and errno saying why. Tests swap in scripted calls to make a transfer come
// up short, be interrupted (EINTR) or fail at a chosen block, and put these
// back afterwards; the program never changes them.
struct ConsoleCalls {
  std::size_t (*read)(void* buf, std::size_t len, std::FILE* f);         // fread
  std::size_t (*write)(const void* buf, std::size_t len, std::FILE* f);  // fwrite
  int (*flush)(std::FILE* f);                                            // fflush
  int (*error)(std::FILE* f);                                            // ferror
  void (*clear_error)(std::FILE* f);                                     // clearerr
  int (*at_end)(std::FILE* f);                                           // feof
};
extern ConsoleCalls console_calls;

// True when a write error only means that the reader went away, which ends
// the run quietly.
bool is_broken_pipe(int error);

// The system's description of an errno-style code.
const char* describe_error(int error);

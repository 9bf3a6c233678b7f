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

extern Fr<Cg> in;   // the scanner over standard input, or the FILE operands in turn
extern Fw<Cp> out;  // the printer over standard output

// Finds the standard streams that were closed when rankset started and
// holds their descriptors on the null device, so that no file opened later
// takes the place of one: "-" never reads a FILE, and no answer or message
// goes into one. A closed standard input still fails every read, and a
// closed standard output every write, with EBADF, as the closed descriptor
// would. Call first, before anything else is opened.
void hold_standard_streams();

// Switches standard output to unbuffered mode, so each block goes to the
// system in one call, and lets `in` tell whether a read would wait. Call
// once, before the first read or write.
void prepare_console();

// The read and write functions behind `in` and `out`, exposed so that other
// streams can wrap them.
//
// read_file reads one input file once, waiting if there is nothing yet,
// then goes on filling the block only for as long as more input is ready,
// so that it never waits while holding input: a file or a fast pipe fills
// whole blocks, and a run whose last operation has arrived is never kept
// waiting for bytes it does not need. file_ready says whether a read would
// return at once: POSIX polls with a zero timeout; Windows peeks into a
// pipe, counts a disk file as always ready and anything else (a console) as
// never. `ctx` is an input_file, which remembers the end of its input: a
// terminal's end is only reported once, and must not be read past.
//
// A stream in non-blocking mode that is not ready is waited for (POSIX)
// when nothing is in hand, so both work on such streams as on blocking ones.
struct input_file {
  int fd = 0;                  // standard input unless opened by name; -1 until a named one is opened at its turn
  const char* name = nullptr;  // as given on the command line; null for standard input
  bool ended = false;
};
long read_file(void* ctx, char* buf, std::size_t cap, int* err);
bool file_ready(void* ctx);
bool write_stdout(void* ctx, const char* buf, std::size_t len, int* err);

// The inputs of a run, read in order as one stream: each read takes bytes
// from one file alone, so a window of the byte source never mixes two
// files and an error found in it belongs to the file being read. A number
// may still run from the end of one file into the next, as the scanner
// reads across reads. `ctx` is an input_list.
struct input_list {
  input_file* files = nullptr;
  int count = 0;
  int current = 0;  // the file the next read takes bytes from
};
long read_inputs(void* ctx, char* buf, std::size_t cap, int* err);
bool inputs_ready(void* ctx);

// Why an input cannot be read: a FILE that cannot be opened (a directory
// cannot: EISDIR), or an input that is standard output's own file, which
// the run would read as it writes it.
enum class input_problem { none, cannot_open, is_output };
struct input_failure {
  input_problem problem = input_problem::none;
  const char* name = nullptr;  // the FILE as given; null for standard input
  int error = 0;               // the errno-style code of cannot_open
};

// Takes the FILE operands, `count` names in order, as the inputs of `in`;
// "-" stands for standard input, and with no name standard input is read
// alone. Every FILE is opened and checked before anything is read, so that
// one that cannot be read is reported before any answer; a regular file is
// then closed, and opened again when its turn comes, so that the open-file
// limit bounds only the FILEs that are not regular files (pipes, devices),
// which stay open. When standard output is a regular file, no input may be
// that file (POSIX; the Windows build does not compare them). On failure
// returns false with the reason in `*failure`, nothing kept open.
bool open_inputs(char* const* names, int count, input_failure* failure);

// Why the input ended at a FILE's turn, when it did: the FILE cannot be
// opened again (removed or made unreadable since the start, or a directory
// now), or it is now standard output's file. The read reports a failure
// there (the code of cannot_open), and the run a read error, which the
// caller reports as this instead. Its problem is none otherwise.
const input_failure& input_failure_at_its_turn();

// The name of the named file being read, or null when it is standard
// input; once every file has ended, the last one's.
const char* input_name();

// Gives the `unread` bytes of the last read back to standard input when it
// is the file being read and it can seek, so that its offset is left just
// past the last byte used and whoever reads next gets the rest. A pipe
// cannot take bytes back: nothing happens there. One seek at most.
void give_back_unread_input(std::size_t unread);

// Whether standard input or standard output is a terminal, where answers
// should come before every wait for input, as someone typing expects.
bool console_is_a_terminal();

// The C library and system calls under read_file and write_stdout. Tests
// swap in scripted calls through console_calls_for_testing() to make a
// transfer come up short, be interrupted (EINTR) or fail at a chosen block,
// and put the saved ones back afterwards; the program never changes them.
//
// Input goes under stdio, to the system: `read_some` is one read of a
// descriptor (POSIX read, Windows _read) with its contract (the count, 0 at
// the end, -1 and errno); `input_ready` tells whether a read of it would
// return at once.
// Standard output goes through the C library, with its contract: a short
// count comes with the stream's error flag set and errno saying why. `wait`
// blocks until a non-blocking stream (stdin or stdout) is ready, and is only
// called after a transfer failed with EAGAIN.
struct console_calls {
  std::size_t (*write)(const void* buf, std::size_t len, std::FILE* f);  // fwrite
  int (*flush)(std::FILE* f);                                            // fflush
  int (*error)(std::FILE* f);                                            // ferror
  void (*clear_error)(std::FILE* f);                                     // clearerr
  long (*read_some)(int fd, void* buf, std::size_t len);                 // read, _read
  bool (*input_ready)(int fd);                                           // poll, PeekNamedPipe
  void (*wait)(std::FILE* f);                                            // poll
};

// The calls the console streams make, for tests to replace.
console_calls& console_calls_for_testing();

}  // namespace rankset

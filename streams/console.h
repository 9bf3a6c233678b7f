// The two console streams: the scanner `in` over standard input and the
// printer `out` over standard output. Everything that touches the platform's
// standard streams lives behind this header.
#pragma once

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

// True when a write error only means that the reader went away, which ends
// the run quietly.
bool is_broken_pipe(int error);

// The system's description of an errno-style code.
const char* describe_error(int error);

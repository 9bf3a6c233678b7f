// Cp: a block-buffered byte sink.
//
// Bytes collect in a BSZ-byte block. A full block is written only when the
// next byte arrives, and `flush` writes the remainder at the end of the run.
// The first failed write is remembered; after it nothing more is written, so
// the caller can stop at its leisure and report the error once.
#pragma once

#include <cstddef>

#include "streams/byte_source.h"  // BSZ

namespace rankset {

// Writes all `len` bytes of `buf`, or returns false after storing an
// errno-style code in `*err`.
using write_fn = bool (*)(void* ctx, const char* buf, std::size_t len, int* err);

// The sink: a block of output bytes and the write function it goes to.
struct Cp {
  char t[BSZ + 1];
  char* o = t;        // next free byte
  char* e = t + BSZ;  // end of the block
  write_fn write;
  void* ctx;
  int error = 0;  // errno-style code of the first failed write, 0 if none

  Cp(write_fn fn, void* context) : write(fn), ctx(context) {}
  Cp(const Cp&) = delete;
  Cp& operator=(const Cp&) = delete;

  void operator()(char c) {
    if (o == e) write_block();
    *o++ = c;
  }

  // Writes the pending bytes. Returns false if this or an earlier write failed.
  bool flush() {
    write_block();
    return error == 0;
  }

  bool failed() const { return error != 0; }

  // Whether bytes are waiting in the block.
  bool holds_bytes() const { return o != t; }

 private:
  void write_block() {
    std::size_t len = static_cast<std::size_t>(o - t);
    o = t;
    if (error == 0 && !write(ctx, t, len, &error) && error == 0) error = -1;
  }
};

}  // namespace rankset

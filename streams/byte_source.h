// Cg: a block-buffered byte source.
//
// Bytes arrive from a read function in blocks of up to BSZ bytes. The window
// [o, e) always covers exactly the bytes the last read delivered, so stale
// buffer contents are never handed out as data, and a NUL byte is kept at
// `e` so that a scan for digits stops at the window's end by itself. The
// per-byte path is one pointer comparison; knowing where the input ends is
// the refill's job, which then answers `end` (a value no byte can have) for
// every further request.
//
// A reader that answers a live stream sets a hook with `on_wait`: the
// refill calls it before a read that could wait for input, which the ready
// function (set by the source's owner with `set_ready`) rules out when more
// input is there already. Neither is set by default, and then a refill is
// just the read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rankset {

// The block size: the most bytes one read asks for and one write sends.
inline constexpr std::size_t BSZ = 131072;

// Reads up to `cap` bytes into `buf`. Returns the number of bytes read, 0 at
// the end of the input, or -1 after storing an errno-style code in `*err`.
using read_fn = long (*)(void* ctx, char* buf, std::size_t cap, int* err);

// Whether a read would return at once, without waiting for input.
using ready_fn = bool (*)(void* ctx);

// Runs before a read that could wait. Returns false to end the input there.
using wait_hook = bool (*)(void* hook_ctx);

// The source: a window over the bytes of the last read, and the read
// function they come from.
struct Cg {
  static constexpr int end = -1;

  // The spare bytes keep the NUL after a full block and let the scanner
  // read 16 bytes from any byte of the window.
  static constexpr std::size_t spare = 16;
  char t[BSZ + spare] = {};
  char* o = t;  // next byte to hand out
  char* e = t;  // end of the bytes the last read delivered
  read_fn read;
  void* ctx;

 private:
  ready_fn ready = nullptr;  // null: any read could wait
  wait_hook before_wait = nullptr;
  void* hook_ctx = nullptr;

 public:
  bool ended = false;  // the read function reported end of input or an error
  int error = 0;       // errno-style code of a failed read, 0 if none

  Cg(read_fn fn, void* context) : read(fn), ctx(context) {}
  Cg(const Cg&) = delete;
  Cg& operator=(const Cg&) = delete;

  // The next byte as 0..255, or `end` once the input is exhausted.
  int operator()() {
    if (o == e) return refill();
    return static_cast<unsigned char>(*o++);
  }

  bool failed() const { return error != 0; }

  // Has `hook` called with `context` before every read that could wait;
  // a null hook ends that.
  void on_wait(wait_hook hook, void* context) {
    before_wait = hook;
    hook_ctx = context;
  }

  // Has `fn`, called with the read function's context, tell whether a read
  // would return at once; null counts every read as one that could wait.
  void set_ready(ready_fn fn) { ready = fn; }

 private:
  int refill();
  int stop();
};

// A function of its own, apart from the byte get: that one runs once per
// byte and stays small enough to expand inside the scanner; this one runs
// once per block.
inline int Cg::refill() {
  if (ended) return end;
  if (before_wait != nullptr && (ready == nullptr || !ready(ctx)) && !before_wait(hook_ctx)) return stop();
  long got = read(ctx, t, BSZ, &error);
  if (got <= 0) {
    if (got < 0 && error == 0) error = -1;
    return stop();
  }
  o = t;
  e = t + got;
  *e = '\0';
  return static_cast<unsigned char>(*o++);
}

// Ends the input: the window empties, and every later request gets `end`.
inline int Cg::stop() {
  ended = true;
  o = e = t;
  *e = '\0';
  return end;
}

}  // namespace rankset

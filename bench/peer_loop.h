// The operation loop the online peers share with each other: the console
// scanner and printer that rankset itself uses, and a dispatch over the op
// codes, so that from one peer to the next only the store differs. What a
// store answers, at the edges too, is in peer_store.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/peer_store.h"
#include "streams/console.h"

namespace rankset {

// Reads one number or ends the run, naming the peer and what was missing.
inline void read_or_exit(const char* peer, int32_t& v) {
  if (!in.read(v)) {
    std::fprintf(stderr, "%s: input ended early or holds a number outside 32 bits\n", peer);
    std::exit(1);
  }
}

// Writes what is pending and returns the exit status.
inline int finish(const char* peer) {
  if (!out.P.flush()) {
    std::fprintf(stderr, "%s: write error: %s\n", peer, describe_error(out.P.error));
    return 1;
  }
  return 0;
}

inline void answer(int32_t v) {
  out.print(v);
  out.P('\n');
}

// Applies one operation; codes other than 1 to 6 do nothing.
template <class Store>
inline void apply(Store& s, int32_t op, int32_t x) {
  switch (op) {
    case 1: s.insert(x); break;
    case 2: s.remove(x); break;
    case 3: answer(s.rank(x)); break;
    case 4: answer(s.kth(x)); break;
    case 5: answer(s.predecessor(x)); break;
    case 6: answer(s.successor(x)); break;
    default: break;
  }
}

// Reads the operation count and applies each operation as it is read.
template <class Store>
int run_peer(const char* peer, Store& s) {
  prepare_console();
  int32_t n;
  read_or_exit(peer, n);
  for (int32_t i = 0; i < n; ++i) {
    int32_t op, x;
    if (!in.read_short_operation(op, x)) {
      read_or_exit(peer, op);
      read_or_exit(peer, x);
    }
    apply(s, op, x);
  }
  return finish(peer);
}

}  // namespace rankset

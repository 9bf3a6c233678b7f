// The multiset peer: std::multiset (multiset_store.h) behind the peers'
// operation loop; its rank and kth take linear time, so the benchmarks
// time it only on the small workload.
#include "bench/multiset_store.h"
#include "bench/peer_loop.h"

using namespace rankset;

int main() {
  multiset_peer::MultisetStore s;
  return run_peer("multiset", s);
}

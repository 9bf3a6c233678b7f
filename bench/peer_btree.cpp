// The btree peer: the counted B+tree of btree_store.h, the strongest
// reference rankset is timed against, behind the peers' operation loop.
#include "bench/btree_store.h"
#include "bench/peer_loop.h"

using namespace rankset;

int main() {
  static btree_peer::BtreeStore s;
  return run_peer("btree", s);
}

// The pbds peer: the policy-based tree of pbds_store.h behind the peers'
// operation loop.
#include "bench/pbds_store.h"
#include "bench/peer_loop.h"

using namespace rankset;

int main() {
  pbds_peer::PbdsStore s;
  return run_peer("pbds", s);
}

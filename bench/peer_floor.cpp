// The floor peer: parses every operation like the others and prints one
// answer per query, but keeps no store; each answer is the operand itself.
// Its time is what the shared input and output cost alone.
#include "bench/peer_loop.h"

using namespace rankset;

namespace {

struct NoStore {
  void insert(int32_t) {}
  void remove(int32_t) {}
  int32_t rank(int32_t x) const { return x; }
  int32_t kth(int32_t k) const { return k; }
  int32_t predecessor(int32_t x) const { return x; }
  int32_t successor(int32_t x) const { return x; }
};

}  // namespace

int main() {
  NoStore s;
  return run_peer("floor", s);
}

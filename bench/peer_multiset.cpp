// The multiset peer: std::multiset, whose iterators only step one element at
// a time, so rank and kth cost time linear in the stored count. The
// benchmarks time it only on the small workload.
#include <iterator>
#include <set>

#include "bench/peer_loop.h"

using namespace rankset;

namespace {

struct MultisetStore {
  std::multiset<int32_t> s;

  int32_t smallest() const { return s.empty() ? none : *s.begin(); }

  void insert(int32_t x) { s.insert(x); }

  void remove(int32_t x) {
    auto it = s.find(x);
    if (it != s.end()) s.erase(it);
  }

  int32_t rank(int32_t x) const { return 1 + static_cast<int32_t>(std::distance(s.begin(), s.lower_bound(x))); }

  int32_t kth(int32_t k) const {
    if (k <= 0) return smallest();
    if (static_cast<std::size_t>(k) > s.size()) return none;
    return *std::next(s.begin(), k - 1);
  }

  int32_t predecessor(int32_t x) const {
    auto it = s.lower_bound(x);
    if (it == s.begin()) return smallest();
    return *std::prev(it);
  }

  int32_t successor(int32_t x) const {
    if (x == INT32_MAX) return smallest();
    auto it = s.upper_bound(x);
    return it == s.end() ? none : *it;
  }
};

}  // namespace

int main() {
  MultisetStore s;
  return run_peer("multiset", s);
}

// The multiset peer's store: std::multiset, whose iterators only step one
// element at a time, so rank and kth cost time linear in the stored count.
// run.sh times the multiset peer only on the small workload, and the
// library benchmark times its other calls alone. The multiset peer and the
// library benchmark both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>

#include "bench/peer_store.h"

namespace rankset::multiset_peer {
// Internal linkage, as when the store was the peer's own file: each program
// includes it once, and the compiler inlines its calls as it did there
// (callgrind counts the peers' instructions unchanged; external linkage
// added 1 to 2%).
namespace {

struct MultisetStore {
  std::multiset<int32_t> s;

  int32_t smallest() const { return s.empty() ? no_answer : *s.begin(); }

  void insert(int32_t x) { s.insert(x); }

  void remove(int32_t x) {
    auto it = s.find(x);
    if (it != s.end()) s.erase(it);
  }

  int32_t rank(int32_t x) const { return 1 + static_cast<int32_t>(std::distance(s.begin(), s.lower_bound(x))); }

  int32_t count(int32_t x) const { return static_cast<int32_t>(s.count(x)); }

  int32_t kth(int32_t k) const {
    if (k <= 0) return smallest();
    if (static_cast<std::size_t>(k) > s.size()) return no_answer;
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
    return it == s.end() ? no_answer : *it;
  }
};

}  // namespace
}  // namespace rankset::multiset_peer

// The pbds peer's store: libstdc++'s policy-based red-black tree with order
// statistics. The tree holds distinct keys, so each copy is stored as the
// pair (value, insert number); a value's copies sort together and
// (x, INT32_MIN) sorts before all of x's copies, (x, INT32_MAX) after them.
// The pbds peer and the library benchmark both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <iterator>
#include <utility>

#include "bench/peer_store.h"

namespace rankset::pbds_peer {
// Internal linkage, as when the store was the peer's own file: each program
// includes it once, and the compiler inlines its calls as it did there
// (callgrind counts the peers' instructions unchanged; external linkage
// added 1 to 2%).
namespace {

using Key = std::pair<int32_t, int32_t>;
using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                              __gnu_pbds::tree_order_statistics_node_update>;

struct PbdsStore {
  Tree t;
  int32_t inserted = 0;

  int32_t smallest() const { return t.empty() ? no_answer : t.begin()->first; }

  void insert(int32_t x) { t.insert({x, inserted++}); }

  void remove(int32_t x) {
    auto it = t.lower_bound({x, INT32_MIN});
    if (it != t.end() && it->first == x) t.erase(it);
  }

  int32_t rank(int32_t x) const { return 1 + static_cast<int32_t>(t.order_of_key({x, INT32_MIN})); }

  int32_t count(int32_t x) const {
    return static_cast<int32_t>(t.order_of_key({x, INT32_MAX}) - t.order_of_key({x, INT32_MIN}));
  }

  int32_t kth(int32_t k) const {
    if (k <= 0) return smallest();
    if (static_cast<std::size_t>(k) > t.size()) return no_answer;
    return t.find_by_order(static_cast<std::size_t>(k) - 1)->first;
  }

  int32_t predecessor(int32_t x) const {
    auto it = t.lower_bound({x, INT32_MIN});
    if (it == t.begin()) return smallest();
    return std::prev(it)->first;
  }

  int32_t successor(int32_t x) const {
    if (x == INT32_MAX) return smallest();
    auto it = t.upper_bound({x, INT32_MAX});
    return it == t.end() ? no_answer : it->first;
  }
};

}  // namespace
}  // namespace rankset::pbds_peer

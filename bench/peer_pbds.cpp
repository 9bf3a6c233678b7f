// The pbds peer: libstdc++'s policy-based red-black tree with order
// statistics. The tree holds distinct keys, so each copy is stored as the
// pair (value, insert number); a value's copies sort together and
// (x, INT32_MIN) sorts before all of x's copies.
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <iterator>
#include <utility>

#include "bench/peer_loop.h"

using namespace rankset;

namespace {

using Key = std::pair<int32_t, int32_t>;
using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                              __gnu_pbds::tree_order_statistics_node_update>;

struct PbdsStore {
  Tree t;
  int32_t inserted = 0;

  int32_t smallest() const { return t.empty() ? none : t.begin()->first; }

  void insert(int32_t x) { t.insert({x, inserted++}); }

  void remove(int32_t x) {
    auto it = t.lower_bound({x, INT32_MIN});
    if (it != t.end() && it->first == x) t.erase(it);
  }

  int32_t rank(int32_t x) const { return 1 + static_cast<int32_t>(t.order_of_key({x, INT32_MIN})); }

  int32_t kth(int32_t k) const {
    if (k <= 0) return smallest();
    if (static_cast<std::size_t>(k) > t.size()) return none;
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
    return it == t.end() ? none : it->first;
  }
};

}  // namespace

int main() {
  PbdsStore s;
  return run_peer("pbds", s);
}

// The read-ahead's choice of which searches of a group of operations read
// ahead to walk for the cache, and how long its groups are.
//
// On a tree too large for the cache the store walks the searches of the
// operations after the current one first, only to bring their paths into
// the cache (store::warm_paths). A search walked a moment ago is still
// there, so walking it again is only work: with few distinct values every
// search for x ends at the leftmost leaf at least x, and the paths are few.
// The choice is made here, in three regimes:
//
//  - looking: each search is looked up in the table of searches walked
//    lately and walked only when it is not there;
//  - unlooked: after a group in which no search was found there, the next
//    groups_unlooked groups walk every search, as random keys almost never
//    meet again and looking them up costs a few instructions each;
//  - hot: after a group in which at least hot_share_num / hot_share_den of
//    the searches were found, the searches by value are left out without
//    looking and only the k-th searches are walked, whose positions are
//    what misses the cache; the groups are read_ahead_hot_group long, so
//    that more of those misses are in flight together. The regime lasts
//    hot_regime_ops operations; the group after them looks again, and is
//    either hot, which starts the regime anew, or ends it.
//
// Only speed depends on the choice: the plain path it stands in for is
// walking every search of every group with an update in it.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/order_queries.h"  // op_code, query, search_key
#include "multiset/tuning.h"

namespace rankset {

// The searches walked lately, one per slot of a small direct-mapped table
// keyed by the search: a kth walk by its k, any other by its search key.
// Random keys almost never meet again in the table, and other keys soon
// take their slots.
struct recent_searches {
  static constexpr int32_t slot_bits = recent_search_bits;
  uint64_t slot[int32_t{1} << slot_bits] = {};  // 0: empty; else the search's tag

  // Whether q's search is in the table; puts it there either way.
  bool seen(const query& q) {
    uint32_t key = static_cast<uint32_t>(q.kind == query_kth ? q.x : search_key(q));
    uint32_t kth = q.kind == query_kth;
    uint64_t tag = uint64_t{key} << 2 | kth << 1 | 1u;
    uint32_t at = ((key ^ kth << 31) * 0x9E3779B1u) >> (32 - slot_bits);
    bool hit = slot[at] == tag;
    slot[at] = tag;
    return hit;
  }
};

class read_ahead {
 public:
  // The longest group, and the most searches one group walks.
  static constexpr int32_t largest_group = read_ahead_hot_group;
  static_assert(read_ahead_group <= largest_group && read_ahead_large_group <= largest_group, "the hot groups are the longest");
  static_assert(largest_group <= cache_walks_max, "a group's searches walk at once");

  // The operations wanted in the next group, the current one included, on a
  // tree of `leaves` leaves: a group, on a large tree twice as many, so
  // that twice as many cache misses are in flight together, and in the hot
  // regime the longest.
  int32_t group_wanted(int32_t leaves) const {
    if (hot_left_ > 0) return read_ahead_hot_group;
    return leaves >= large_min_size ? read_ahead_large_group : read_ahead_group;
  }

  // Whether the hot regime is on: the next group walks only its k-th
  // searches.
  bool hot() const { return hot_left_ > 0; }

  // Puts into walks[0..m) the searches to walk of ops[0..count), the
  // operations of a group in input order, and returns m: an update's and a
  // rank's search by value, the other queries' as they are, other op codes
  // none; none at all when no update is among them, as queries alone wait
  // for their batch, whose lockstep walks prefetch by themselves.
  int32_t choose(const query* ops, int32_t count, query* walks) {
    assert(count >= 1 && count <= largest_group);
    int32_t updates = 0;
    for (int32_t j = 0; j < count; ++j) updates += ops[j].kind == op_insert || ops[j].kind == op_remove;
    if (updates == 0) return 0;
    if (hot_left_ > 0) {
      hot_left_ -= count;
      return kth_searches(ops, count, walks);
    }
    if (unlooked_ > 0) {
      --unlooked_;
      return every_search(ops, count, walks);
    }
    return searches_not_walked_lately(ops, count, walks);
  }

 private:
  // The walk of an operation's search: by value for an update and a rank.
  static query walk_of(const query& op) { return {op.kind <= op_remove ? query_rank : op.kind, op.x}; }
  static bool walks_tree(op_code op) { return op >= op_insert && op <= query_successor; }

  static int32_t every_search(const query* ops, int32_t count, query* walks) {
    int32_t m = 0;
    for (int32_t j = 0; j < count; ++j) {
      walks[m] = walk_of(ops[j]);
      m += walks_tree(ops[j].kind);
    }
    return m;
  }

  static int32_t kth_searches(const query* ops, int32_t count, query* walks) {
    int32_t m = 0;
    for (int32_t j = 0; j < count; ++j) {
      walks[m] = ops[j];
      m += ops[j].kind == query_kth;
    }
    return m;
  }

  // Looks every search up, walks those not found, and sets the regime of
  // the groups after this one by how many were found.
  int32_t searches_not_walked_lately(const query* ops, int32_t count, query* walks) {
    int32_t m = 0, searches = 0, found = 0;
    for (int32_t j = 0; j < count; ++j) {
      walks[m] = walk_of(ops[j]);
      bool walks_the_tree = walks_tree(ops[j].kind);
      bool walked_lately = walks_the_tree && lately_.seen(walks[m]);
      searches += walks_the_tree;
      found += walked_lately;
      m += walks_the_tree && !walked_lately;
    }
    if (found == 0) unlooked_ = groups_unlooked;
    if (found * hot_share_den >= searches * hot_share_num) hot_left_ = hot_regime_ops;
    return m;
  }

  int32_t unlooked_ = 0;  // groups left that walk without looking
  int32_t hot_left_ = 0;  // operations left in the hot regime
  recent_searches lately_;
};

}  // namespace rankset

// Tests of the read-ahead's choice of the searches to walk for the cache:
// which searches each regime walks (looking, unlooked, hot), when the hot
// regime starts and when it ends, and the group lengths each regime asks
// for. That the choice changes no answer is the differential tests' part.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/read_ahead.h"

namespace rankset {

namespace {

using walk_list = std::vector<std::pair<int32_t, int32_t>>;  // (kind, x) of each search walked

walk_list choose(read_ahead& r, const std::vector<query>& ops) {
  query walks[read_ahead::largest_group];
  int32_t m = r.choose(ops.data(), static_cast<int32_t>(ops.size()), walks);
  walk_list got;
  for (int32_t i = 0; i < m; ++i) got.emplace_back(walks[i].kind, walks[i].x);
  return got;
}

// Every search of ops, as the plain path walks them: updates by value.
walk_list every_search(const std::vector<query>& ops) {
  walk_list all;
  for (const query& q : ops) {
    if (q.kind == op_insert || q.kind == op_remove) all.emplace_back(query_rank, q.x);
    if (is_query(q.kind)) all.emplace_back(q.kind, q.x);
  }
  return all;
}

walk_list kth_searches(const std::vector<query>& ops) {
  walk_list kth;
  for (const query& q : ops) {
    if (q.kind == query_kth) kth.emplace_back(q.kind, q.x);
  }
  return kth;
}

// A group of `length` operations over few values: an update and a query in
// turn, the queries' kinds in turn, the k-th ones' k from `first_k` on, so
// that each call gives new k.
std::vector<query> few_values_group(int32_t length, int32_t first_k) {
  std::vector<query> ops;
  const op_code kinds[] = {query_rank, query_kth, query_predecessor, query_successor};
  for (int32_t i = 0; static_cast<int32_t>(ops.size()) < length; ++i) {
    ops.push_back({i % 4 == 0 ? op_remove : op_insert, i % 3});
    if (static_cast<int32_t>(ops.size()) == length) break;
    op_code kind = kinds[i % 4];
    ops.push_back({kind, kind == query_kth ? first_k + i : i % 3});
  }
  return ops;
}

// A group whose searches are all different: a fresh table finds none.
const std::vector<query> warm = {{op_insert, 1}, {query_rank, 2}, {query_predecessor, 3}, {query_successor, 4},
                                 {query_kth, 5}, {op_remove, 6},  {query_rank, 7},        {query_rank, 8}};

// A read-ahead that has seen `warm` once, which puts its searches in the
// table, and has then spent the groups that walk without looking (the first
// look finds nothing): the next group looks its searches up against warm's.
read_ahead looking_after() {
  read_ahead r;
  EXPECT_EQ(choose(r, warm), every_search(warm)) << "a fresh table finds nothing";
  for (int32_t g = 0; g < groups_unlooked; ++g) EXPECT_EQ(choose(r, warm), every_search(warm)) << "unlooked group " << g;
  EXPECT_FALSE(r.hot());
  return r;
}

// One group looked up against a table that holds `warm`'s searches: which
// searches it walks, and whether the regime after it is hot.
TEST(ReadAhead, AGroupsShapeSetsTheRegimeAfterIt) {
  struct shape_case {
    const char* name;
    std::vector<query> group;
    walk_list walks;  // the searches not found
    bool hot;
  } cases[] = {
      {"all found", warm, {}, true},
      {"k-th only missing, 1 in 8",
       {{op_insert, 1},
        {query_rank, 2},
        {query_predecessor, 3},
        {query_successor, 4},
        {query_kth, 50},
        {op_remove, 6},
        {query_rank, 7},
        {query_rank, 8}},
       {{query_kth, 50}},
       true},
      {"3 of 4 found, the edge",
       {{op_insert, 1},
        {query_rank, 2},
        {query_kth, 51},
        {query_kth, 52},
        {query_predecessor, 3},
        {query_successor, 4},
        {op_remove, 6},
        {query_rank, 7}},
       {{query_kth, 51}, {query_kth, 52}},
       true},
      {"5 of 7 found, just below",
       {{op_insert, 1},
        {query_rank, 2},
        {query_kth, 51},
        {query_kth, 52},
        {query_predecessor, 3},
        {query_successor, 4},
        {op_remove, 6}},
       {{query_kth, 51}, {query_kth, 52}},
       false},
      {"k-th only, none found",
       {{op_insert, 1}, {query_kth, 60}, {query_kth, 61}, {query_kth, 62}, {query_kth, 63}},
       {{query_kth, 60}, {query_kth, 61}, {query_kth, 62}, {query_kth, 63}},
       false},
      {"none found",
       {{op_insert, 100}, {query_rank, 101}, {query_kth, 102}, {op_remove, 103}},
       {{query_rank, 100}, {query_rank, 101}, {query_kth, 102}, {query_rank, 103}},
       false},
      {"a k that is a value found", {{op_insert, 1}, {query_kth, 2}, {query_kth, 7}}, {{query_kth, 2}, {query_kth, 7}}, false},
      {"a successor's search is for x + 1", {{op_insert, 1}, {query_successor, 1}, {query_rank, 4}}, {{query_rank, 4}}, false},
      {"op codes that do nothing walk nothing",
       {{op_insert, 1}, {static_cast<op_code>(0), 2}, {static_cast<op_code>(7), 3}, {static_cast<op_code>(-1), 4}},
       {},
       true},
  };
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.name);
    read_ahead r = looking_after();
    EXPECT_EQ(choose(r, c.group), c.walks);
    EXPECT_EQ(r.hot(), c.hot);
    EXPECT_EQ(r.group_wanted(read_ahead_min_size), c.hot ? read_ahead_hot_group : read_ahead_group);
    EXPECT_EQ(r.group_wanted(large_min_size), c.hot ? read_ahead_hot_group : read_ahead_large_group);
    // The group after it: in the hot regime exactly its k-th searches, in
    // input order; else, looked up, the searches that group did not share.
    std::vector<query> next = few_values_group(read_ahead_hot_group, 1000);
    walk_list walked = choose(r, next);
    if (c.hot) {
      EXPECT_EQ(walked, kth_searches(next));
    } else {
      EXPECT_NE(walked, kth_searches(next));
    }
  }
}

// A group with no update walks nothing, in every regime, and leaves the
// regime as it was: its queries wait for their batch.
TEST(ReadAhead, AGroupOfQueriesAloneWalksNothing) {
  const std::vector<query> queries = {{query_rank, 1}, {query_kth, 2}, {query_predecessor, 3}, {query_successor, 4}};
  read_ahead fresh;
  EXPECT_EQ(choose(fresh, queries), walk_list{});
  EXPECT_EQ(choose(fresh, {{op_insert, 9}, {query_rank, 1}}), (walk_list{{query_rank, 9}, {query_rank, 1}}))
      << "nothing was put in the table";

  read_ahead hot = looking_after();
  choose(hot, warm);
  ASSERT_TRUE(hot.hot());
  for (int32_t g = 0; g < 2 * hot_regime_ops / 4; ++g) EXPECT_EQ(choose(hot, queries), walk_list{});
  EXPECT_TRUE(hot.hot()) << "groups of queries alone spend none of the regime";
}

// The hot regime lasts hot_regime_ops operations, at most, whatever its
// groups hold; the group after them looks again, and starts the regime
// anew when it is hot, or ends it.
TEST(ReadAhead, TheHotRegimeEndsAfterItsOperations) {
  for (bool hot_again : {true, false}) {
    SCOPED_TRACE(hot_again ? "hot again" : "cold after");
    read_ahead r = looking_after();
    choose(r, warm);
    ASSERT_TRUE(r.hot());
    int32_t spent = 0;
    for (int32_t k = 10000; spent < hot_regime_ops; k += read_ahead::largest_group) {
      ASSERT_TRUE(r.hot()) << "after " << spent << " operations";
      ASSERT_EQ(r.group_wanted(large_min_size), read_ahead_hot_group);
      // Cold groups too walk only their k-th searches while the regime lasts.
      std::vector<query> group = few_values_group(read_ahead_hot_group, k);
      for (query& q : group) q.x += q.kind == query_kth ? 0 : k;
      ASSERT_EQ(choose(r, group), kth_searches(group)) << "after " << spent << " operations";
      spent += read_ahead_hot_group;
    }
    EXPECT_EQ(spent, hot_regime_ops);
    EXPECT_FALSE(r.hot());
    EXPECT_EQ(r.group_wanted(large_min_size), read_ahead_large_group);
    std::vector<query> cold = {{op_insert, -1}, {query_rank, -2}, {query_kth, -3}};
    const std::vector<query>& looked = hot_again ? warm : cold;
    EXPECT_EQ(choose(r, looked), hot_again ? walk_list{} : every_search(cold)) << "the group after the regime looks";
    EXPECT_EQ(r.hot(), hot_again);
  }
}

// A regime cut short by a group shorter than asked for, as at the end of
// the input window, counts the operations the groups held.
TEST(ReadAhead, ShortGroupsSpendTheRegimeByTheirLength) {
  read_ahead r = looking_after();
  choose(r, warm);
  for (int32_t spent = 0; spent < hot_regime_ops; spent += 3) {
    ASSERT_TRUE(r.hot()) << "after " << spent << " operations";
    choose(r, {{op_insert, 1}, {query_kth, spent}, {query_rank, 2}});
  }
  EXPECT_FALSE(r.hot());
}

}  // namespace

}  // namespace rankset

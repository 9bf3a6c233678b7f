// The store's front on its own, with a `print` that refuses: at each point
// where the store hands over answers (a full batch, the batch before an
// update, an update with no query before it, the batch at the end, with
// and without the sorted copy answering), a refusal stops the run there.
// The answers handed over up to then are the reference's, the update whose
// answers were refused is not applied, and the tree holds exactly the
// updates before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/store.h"
#include "tests/support/name_of_case.h"
#include "tests/support/reference_model.h"
#include "tests/support/test_store.h"

namespace rankset {

namespace {

struct operation {
  op_code op;
  int32_t x;
};

// What the store handed over, and when print refuses.
struct handed {
  std::vector<int32_t> answers;
  int calls = 0;
  int refuse_at = 0;  // the call that returns false; 0: none
};

struct refusing_print {
  handed* h;
  bool operator()(const int32_t* answers, int32_t count) const {
    h->answers.insert(h->answers.end(), answers, answers + count);
    return ++h->calls != h->refuse_at;
  }
};

// How a run on the front ended.
struct run_end {
  std::size_t stopped_at;  // the operation whose call was refused, or ops.size()
  bool full = false;       // stopped by an insert into a full store
};

// Hands ops to the store as the driver does, then the batch left at the
// end, and stops where the store says to.
run_end run_front(store& s, const std::vector<operation>& ops, handed& h) {
  s.start_run();
  refusing_print print{&h};
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const operation& o = ops[i];
    if (is_query(o.op)) {
      if (!s.add_query(o.op, o.x, print)) return {i};
      continue;
    }
    update_result u = s.update(o.op, o.x, print);
    if (u == update_result::stopped) return {i};
    if (u == update_result::full) return {i, true};
  }
  if (s.waiting() > 0 && !s.answer_waiting(print)) return {ops.size()};
  return {ops.size()};
}

// The reference's answers of ops[0..end) and its values after their
// updates.
struct expected {
  std::vector<int32_t> answers;
  std::vector<int32_t> values;
};
expected reference_of(const std::vector<operation>& ops, std::size_t end) {
  reference::Reference r;
  expected e;
  for (std::size_t i = 0; i < end; ++i) {
    const operation& o = ops[i];
    if (is_query(o.op)) {
      e.answers.push_back(r.answer(o.op, o.x));
    } else if (o.op == op_insert) {
      r.insert(o.x);
    } else {
      r.remove(o.x);
    }
  }
  e.values = r.v;
  return e;
}

std::vector<int32_t> stored_values(const store& s) { return {s.container().begin(), s.container().end()}; }

struct front_case {
  const char* name;
  int64_t capacity;
  std::vector<operation> ops;
};

std::vector<operation> inserts(int32_t n, int32_t step) {
  std::vector<operation> ops;
  for (int32_t i = 0; i < n; ++i) ops.push_back({op_insert, i * step});
  return ops;
}

std::vector<operation> queries(int32_t n) {
  std::vector<operation> ops;
  for (int32_t i = 0; i < n; ++i) ops.push_back({static_cast<op_code>(query_rank + i % 4), i * 7 - 50});
  return ops;
}

std::vector<operation> joined(std::vector<std::vector<operation>> parts) {
  std::vector<operation> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const front_case front_cases[] = {
    // Updates with no query before them, then one query before each.
    {"updates_alone_and_after_a_query",
     test_capacity,
     {{op_insert, 5}, {op_insert, 9}, {query_rank, 9}, {op_remove, 5}, {query_kth, 1}, {op_insert, 7}, {query_successor, 7}}},
    // A run of queries that fills the batch twice, the first time answered
    // from the tree (its 3001 leaves are more than four times the batch),
    // the second from the copy then taken, and the rest before an update.
    {"full_batches_then_an_update", test_capacity,
     joined({inserts(3000, 3), queries(2 * batch_capacity + 10), {{op_remove, 300}, {query_predecessor, 301}}})},
    // A run long enough for the sorted copy, which then answers the rest of
    // the batch before the update and at the end.
    {"batches_from_the_sorted_copy", test_capacity,
     joined({inserts(100, 5), queries(batch_capacity + 40), {{op_insert, 17}}, queries(batch_capacity + 3)})},
    // A full store: the insert that finds it full is refused after its
    // batch is handed over.
    {"insert_into_a_full_store", 4, joined({inserts(4, 1), queries(3), {{op_insert, 2}, {query_rank, 2}}})},
};

class StoreFront : public ::testing::TestWithParam<front_case> {};

// Every call to print, refused in turn, stops the run at its operation.
TEST_P(StoreFront, ARefusalStopsTheRunWhereItComes) {
  const front_case& c = GetParam();
  capacity_for_the_test limit(c.capacity);
  store& s = the_store();

  handed all;
  run_end whole = run_front(s, c.ops, all);
  std::size_t completed = whole.full ? whole.stopped_at : c.ops.size();
  expected want = reference_of(c.ops, completed);
  ASSERT_EQ(all.answers, want.answers);
  ASSERT_EQ(stored_values(s), want.values);
  ASSERT_TRUE(s.container().check());
  ASSERT_GT(all.calls, 0);

  for (int refuse = 1; refuse <= all.calls; ++refuse) {
    SCOPED_TRACE("print refuses its call " + std::to_string(refuse) + " of " + std::to_string(all.calls));
    handed h;
    h.refuse_at = refuse;
    run_end end = run_front(s, c.ops, h);
    ASSERT_EQ(h.calls, refuse) << "the run goes on after a refusal";
    ASSERT_FALSE(end.full);
    // The refused call's operation is not applied; everything before it
    // is, and its answers, the refused call's among them, were handed over.
    expected before = reference_of(c.ops, end.stopped_at);
    EXPECT_EQ(stored_values(s), before.values) << "stopped at operation " << end.stopped_at;
    EXPECT_TRUE(s.container().check());
    std::vector<int32_t> handed_before(all.answers.begin(),
                                       all.answers.begin() + static_cast<std::ptrdiff_t>(h.answers.size()));
    EXPECT_EQ(h.answers, handed_before);
    std::size_t answered = reference_of(c.ops, std::min(end.stopped_at + 1, c.ops.size())).answers.size();
    EXPECT_EQ(h.answers.size(), answered) << "every query up to the one stopped at is answered";
  }
}

INSTANTIATE_TEST_SUITE_P(Store, StoreFront, ::testing::ValuesIn(front_cases), name_of_case{});

}  // namespace

}  // namespace rankset

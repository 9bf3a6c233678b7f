// The store the in-process tests run on: each test program that links
// tests/support/test_store.cpp has one, `the_store()`, reserved once,
// before its first test, for `test_capacity` values, few enough that
// filling it takes a moment; `run_operations` without a store runs on it. A test that runs a store of another capacity puts
// this one back with `capacity_for_the_test`. The tests of the tree reach its node pool through `test_nodes`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "driver/operation_loop.h"

namespace rankset {

inline constexpr int64_t test_capacity = 100002;

// The test program's store (test_store.cpp).
store& the_store();

// The store's reserve, for the tests that change its capacity.
inline int reserve_store(int64_t capacity) { return the_store().reserve(capacity); }

// The filter's run on the test program's store.
inline run_result run_operations(Fr<Cg>& input, Fw<Cp>& output, const run_options& options = {}) {
  return run_operations(the_store(), input, output, options);
}

// The node pool of the process's store, which the tests of the tree build
// their trees in.
inline node_pool& test_nodes() { return the_store().nodes(); }

// Sets the store's capacity for the rest of a test, and the tests'
// own capacity back after it; the store's memory stays as it is when the
// capacity fits in it.
class capacity_for_the_test {
 public:
  explicit capacity_for_the_test(int64_t capacity) { EXPECT_EQ(reserve_store(capacity), 0) << "capacity " << capacity; }
  ~capacity_for_the_test() { EXPECT_EQ(reserve_store(test_capacity), 0); }
  capacity_for_the_test(const capacity_for_the_test&) = delete;
  capacity_for_the_test& operator=(const capacity_for_the_test&) = delete;
};

}  // namespace rankset

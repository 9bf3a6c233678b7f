// Reserves the in-process tests' store before the first test of the
// program that links this file (see test_store.h).
#include "tests/support/test_store.h"

#include <cstring>

#include "driver/operation_loop.h"

namespace rankset {

store& the_store() {
  static store s;
  return s;
}

namespace {

class TestStore : public ::testing::Environment {
 public:
  void SetUp() override {
    int error = reserve_store(test_capacity);
    ASSERT_EQ(error, 0) << "cannot reserve the tests' store of " << test_capacity << " values: " << std::strerror(error);
  }
};

::testing::Environment* const test_store = ::testing::AddGlobalTestEnvironment(new TestStore);

}  // namespace

}  // namespace rankset

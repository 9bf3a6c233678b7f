// Tests of the store's reservation: the memory a capacity takes, the
// refusals and their messages, a limit set on the reservation already made,
// a new reservation for a larger capacity, and pages that stay untouched
// until values need them. The cases that reserve anew or under a lowered
// address-space limit run in a forked child, so that the tests' own store
// stays as it was reserved.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/operation_loop.h"
#include "engine/sorted_leaves.h"
#include "multiset/tuning.h"
#include "streams/large_pages.h"
#include "streams/memory_ends.h"
#include "streams/reserved_memory.h"
#include "tests/support/mapped_memory.h"
#include "tests/support/test_store.h"

namespace rankset {

namespace {

// The answers of a run of the filter on `text` over the reserved store, or
// "status S" when it fails.
std::string answers_of(const std::string& text) {
  memory_input input{text};
  memory_output output;
  auto in = std::make_unique<Fr<Cg>>(memory_input::read, &input);
  auto out = std::make_unique<Fw<Cp>>(memory_output::write, &output);
  run_result r = run_operations(*in, *out);
  return r.status == 0 ? output.text : "status " + std::to_string(r.status) + ": " + r.message;
}

// The exit status of `child` run in a forked process: what it returns, or
// -1 when it does not exit normally. The child ends with exit, so that a
// coverage build writes the child's profile too; what the parent has
// buffered goes out first, so that it is not written twice.
template <class Child>
int in_a_child(Child child) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) std::exit(child());
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid || !WIFEXITED(raw)) return -1;
  return WEXITSTATUS(raw);
}

// The pool's slots, the sorted copy's 4 bytes a leaf and its search levels,
// a quarter byte more: 52.25 bytes a value and at most a few hundred more,
// each part rounded up to a cache line.
TEST(StoreReservation, BytesFollowTheCapacity) {
  for (int64_t capacity : {int64_t{1}, int64_t{2}, int64_t{15}, int64_t{16}, int64_t{271}, int64_t{272}, test_capacity,
                           int64_t{16777216}, largest_capacity}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    const std::size_t parts =
        detail::head_bytes + pool_slots(capacity) * sizeof(sibling_pair) +
        (sorted_leaves::bottom_values(capacity) + sorted_leaves::upper_values(capacity)) * sizeof(int32_t);
    EXPECT_GE(store_bytes(capacity), parts);
    EXPECT_LT(store_bytes(capacity), parts + 128);
    EXPECT_GE(sorted_leaves::bottom_values(capacity), static_cast<std::size_t>(capacity + 1))
        << "a leaf for every value and the sentinel";
    EXPECT_GE(static_cast<double>(store_bytes(capacity)), 52.25 * static_cast<double>(capacity));
    EXPECT_LE(static_cast<double>(store_bytes(capacity)), 52.25 * static_cast<double>(capacity) + 1024);
    EXPECT_GE(store_bytes(capacity), store_bytes(capacity - 1));
  }
  EXPECT_EQ(store_bytes(1), 320u);  // the container's head, two slots, a block of the copy, the one block above it
}

// A capacity outside 1 to largest_capacity is refused, and the store stays
// as it was.
TEST(StoreReservation, CapacitiesOutsideTheRangeAreRefused) {
  sibling_pair* before = test_nodes().pool;
  for (int64_t capacity : {int64_t{0}, int64_t{-1}, largest_capacity + 1, int64_t{1} << 40}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    EXPECT_EQ(reserve_store(capacity), EINVAL);
    EXPECT_EQ(test_nodes().pool, before);
    EXPECT_EQ(the_store().capacity(), test_capacity);
  }
  EXPECT_EQ(answers_of("2 1 5 3 9"), "2\n");
}

// A capacity that fits in the reservation sets the limit on the same
// memory, lower or back up to what was reserved.
TEST(StoreReservation, ASmallerCapacityKeepsTheReservation) {
  sibling_pair* before = test_nodes().pool;
  for (int64_t capacity : {int64_t{1}, int64_t{7}, test_capacity - 1, test_capacity}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    capacity_for_the_test limit(capacity);
    EXPECT_EQ(test_nodes().pool, before);
    EXPECT_EQ(the_store().capacity(), capacity);
  }
  EXPECT_EQ(the_store().capacity(), test_capacity);
}

// A larger capacity takes a new block, holds that many values and refuses
// one more; setting a smaller one again keeps the new block.
TEST(StoreReservation, ALargerCapacityReservesAnew) {
  constexpr int64_t larger = 2 * test_capacity + 3;
  std::string fill = std::to_string(larger + 2);
  for (int64_t i = 0; i < larger; ++i) fill += " 1 " + std::to_string(i);
  const std::string full = "status 1: store full in operation " + std::to_string(larger + 2) + ": at most " +
                           std::to_string(larger) + " values can be stored at once";
  int status = in_a_child([&] {
    sibling_pair* before = test_nodes().pool;
    if (reserve_store(larger) != 0) return 10;
    if (test_nodes().pool == before || the_store().capacity() != larger) return 11;
    if (answers_of(fill + " 4 " + std::to_string(larger) + " 1 -1") != full) return 12;
    sibling_pair* grown = test_nodes().pool;
    if (reserve_store(test_capacity) != 0 || test_nodes().pool != grown || the_store().capacity() != test_capacity) return 13;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// Under an address-space limit too low for the store (ulimit -v 524288,
// where the default capacity's 836 MiB cannot be had), the reservation
// reports the system's refusal, and the store stays as it was: the tests'
// capacity still reserves, without asking for more.
TEST(StoreReservation, RefusalReportsTheSystemsError) {
  int status = in_a_child([] {
    rlimit was;
    if (getrlimit(RLIMIT_AS, &was) != 0) return 10;
    rlimit low = was;
    low.rlim_cur = rlim_t{512} << 20;
    if (setrlimit(RLIMIT_AS, &low) != 0) return 10;
    sibling_pair* before = test_nodes().pool;
    int error = reserve_store(16777216);
    bool unchanged = test_nodes().pool == before && the_store().capacity() == test_capacity;
    bool kept = reserve_store(test_capacity) == 0 && test_nodes().pool == before;
    // The limit goes back up for the child's exit, whose checks (the leak
    // checker's, under the sanitizers) take memory of their own.
    if (setrlimit(RLIMIT_AS, &was) != 0) return 10;
    if (!unchanged) return 11;
    if (!kept) return 12;
    return error;
  });
  EXPECT_EQ(status, ENOMEM);
}

// The configuration states the default's store as the program works it
// out, for the texts that name it.
TEST(StoreReservation, ConfigurationStatesTheDefaultsMemory) {
  char mib[32];
  std::snprintf(mib, sizeof mib, "%.1f MiB", static_cast<double>(store_bytes(default_capacity)) / (1024 * 1024));
  EXPECT_STREQ(RANKSET_STATIC_MEMORY_TEXT, mib);
}

TEST(StoreReservation, RefusalMessageStatesTheCapacityAndItsMemory) {
  const struct {
    int64_t capacity;
    int error;
    const char* message;
  } cases[] = {
      {16777216, ENOMEM,
       "cannot reserve memory for 16777216 values (836.0 MiB): Cannot allocate memory; a smaller --capacity needs less"},
      {1, ENOMEM, "cannot reserve memory for 1 value (0.0 MiB): Cannot allocate memory; a smaller --capacity needs less"},
      {100002, EAGAIN,
       "cannot reserve memory for 100002 values (5.0 MiB): Resource temporarily unavailable; a smaller --capacity needs less"},
  };
  for (const auto& c : cases) {
    char message[200];
    format_reserve_failure(message, sizeof message, c.capacity, c.error);
    EXPECT_STREQ(message, c.message);
  }
}

// The system's memory: zeroed and writable, given back whole; an absurd
// size is refused with the system's error.
TEST(ReservedMemory, IsZeroedWritableAndRefusedBeyondTheAddressSpace) {
  constexpr std::size_t bytes = std::size_t{3} << 20;
  int error = 0;
  auto* at = static_cast<unsigned char*>(reserve_memory(bytes, error));
  ASSERT_NE(at, nullptr) << std::strerror(error);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % 4096, 0u);
  for (std::size_t i = 0; i < bytes; i += 4096) {
    ASSERT_EQ(at[i], 0) << "at byte " << i;
    at[i] = 1;
  }
  at[bytes - 1] = 2;
  release_memory(at, bytes);

  error = 0;
  EXPECT_EQ(reserve_memory(std::size_t{1} << 62, error), nullptr);
  EXPECT_EQ(error, ENOMEM);
}

// The filter's store asks for large pages as the container does: for the
// pool from large_pages_from bytes into its block, placed to start on a
// large page, and not for the sorted copy after the pool.
TEST(StoreReservation, LargePagesForThePoolFromTheirOffset) {
  if (!large_pages_on_request()) GTEST_SKIP() << "no large pages on request here";
  int status = in_a_child([] {
    constexpr int64_t capacity = 1000000;
    if (reserve_store(capacity) != 0) return 10;
    const auto* block = static_cast<const unsigned char*>(the_store().block());
    if ((reinterpret_cast<std::uintptr_t>(block) + large_pages_from) % large_page_bytes != 0) return 11;
    if (advised_for_large_pages(block) != false || advised_for_large_pages(block + large_pages_from - 1) != false) return 12;
    if (advised_for_large_pages(block + large_pages_from) != true) return 13;
    if (advised_for_large_pages(block + store_bytes(capacity) - 1) != false) return 14;
    return 0;
  });
  EXPECT_EQ(status, 0) << "11: not placed, 12: small pages advised, 13: the pool not advised, 14: the copy advised";
}

// A store reserved for many values uses only the pages its stored values
// and its queries touch: after a run of a few values over a store of
// 10^6, nearly all of its 50 MiB are still untouched.
TEST(StoreReservation, PagesAreUsedOnlyAsValuesAreStored) {
  int status = in_a_child([] {
    constexpr int64_t capacity = 1000000;
    if (reserve_store(capacity) != 0) return 10;
    std::string text = "2000";
    for (int i = 0; i < 1000; ++i) text += " 1 " + std::to_string(i * 7 % 1000) + " 3 500";
    if (answers_of(text).empty()) return 11;
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t pages = (store_bytes(capacity) + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    if (mincore(the_store().block(), store_bytes(capacity), resident.data()) != 0) return 12;
    std::size_t touched = 0;
    for (unsigned char r : resident) touched += r & 1;
    // 1000 values take 24 pages of slots and a page of the copy; the
    // large-page advice may round the slots' part up to one 2 MiB page.
    return touched <= 600 ? 0 : 13;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace

}  // namespace rankset

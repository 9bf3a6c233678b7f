// The consumers' program: built over an installed rankset, over rankset's
// source tree and over the shared library, it checks the answers of
// stores made in each way the header offers (memory of their own, the
// caller's block, capacity 1), the extremes stored as values, and the
// errors the constructors throw across the library's boundary. It prints
// every wrong answer and exits 1 after any.

// First, so that the header is seen to include everything it uses.
#include <rankset/multiset.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();

int failures = 0;
int checks = 0;

void expect(bool ok, const char* what) {
  ++checks;
  if (!ok) {
    ++failures;
    std::printf("wrong: %s\n", what);
  }
}

// The answers of a store holding lowest, 10, 10, 30 and largest, whatever
// holds its memory.
void check_answers(const rankset::multiset& s) {
  expect(s.size() == 5, "size");
  expect(s.rank(30) == 3 && s.rank(lowest) == 0 && s.rank(largest) == 4, "rank");
  expect(s.kth(0) == lowest && s.kth(2) == 10 && s.kth(4) == largest, "kth");
  expect(s.count(10) == 2 && s.count(largest) == 1 && s.count(11) == 0, "count");
  expect(s.count_between(10, 30) == 3 && s.count_between(30, 10) == 0, "count_between");
  expect(s.successor(30) == largest && s.successor(largest) == std::nullopt, "successor at the largest value");
  expect(s.predecessor(10) == lowest && s.predecessor(lowest) == std::nullopt, "predecessor at the lowest value");
  std::vector<std::int32_t> walked(s.begin(), s.end());
  expect(walked == std::vector<std::int32_t>{lowest, 10, 10, 30, largest}, "iteration in ascending order");

  const std::int32_t xs[] = {lowest, 11, largest};
  std::size_t ranks[3] = {};
  s.rank(std::span<const std::int32_t>(xs), std::span<std::size_t>(ranks));
  expect(ranks[0] == 0 && ranks[1] == 3 && ranks[2] == 4, "batch rank");
  std::optional<std::int32_t> next[3];
  s.successor(std::span<const std::int32_t>(xs), std::span<std::optional<std::int32_t>>(next));
  expect(next[0] == 10 && next[1] == 30 && next[2] == std::nullopt, "batch successor");
  expect(s.check(), "check");
}

void fill(rankset::multiset& s) {
  for (std::int32_t v : {30, largest, 10, lowest, 10}) expect(s.insert(v), "insert into a store with room");
}

template <class Error, class Make>
void expect_throws(Make make, const char* what) {
  try {
    make();
    expect(false, what);
  } catch (const Error&) {
    expect(true, what);
  }
}

}  // namespace

int main() {
  rankset::multiset own(100);
  fill(own);
  check_answers(own);

  // A copy is a store of its own: changing one leaves the other.
  rankset::multiset copy = own;
  expect(copy == own, "a copy equals its source");
  expect(copy.erase_one(10) && copy.erase_all(largest) == 1, "erase from the copy");
  expect(copy.count(10) == 1 && copy.successor(30) == std::nullopt, "the copy's answers after erasing");
  check_answers(own);

  // The caller's block, aligned as the header asks.
  const std::size_t bytes = rankset::multiset::bytes_for(8);
  void* block = ::operator new (bytes, std::align_val_t{64});
  {
    rankset::multiset in_block(block, bytes, 8);
    fill(in_block);
    check_answers(in_block);
    expect(in_block.capacity() == 8, "the block's capacity");
  }
  ::operator delete (block, std::align_val_t{64});

  // A store of one value is full after its first insert.
  rankset::multiset one(1);
  expect(one.insert(largest), "the first insert into a store of one");
  expect(!one.insert(lowest) && one.size() == 1 && !one.contains(lowest), "an insert into a full store");
  expect(one.kth(0) == largest && one.successor(0) == largest, "the full store's answers");

  expect_throws<std::length_error>([] { rankset::multiset none(0); }, "capacity 0 throws std::length_error");
  expect_throws<std::length_error>([] { (void)rankset::multiset::bytes_for(rankset::multiset::max_capacity + 1); },
                                   "bytes_for past max_capacity throws std::length_error");
  expect_throws<std::invalid_argument>([] { rankset::multiset none(nullptr, 4096, 1); },
                                       "a null block throws std::invalid_argument");

  if (failures != 0) {
    std::printf("store_checks: %d of %d checks failed\n", failures, checks);
    return 1;
  }
  std::printf("store_checks: %d checks passed\n", checks);
  return 0;
}

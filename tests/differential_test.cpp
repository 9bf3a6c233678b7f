// The fuzz target's differential check, run by every test preset: the
// committed seed corpus, then seeded random texts of numbers, separators and
// stray minus signs under every stream behaviour the first byte can choose.
// The fuzz preset explores further; this keeps the check itself in the
// ordinary test suite, under both compilers and the sanitizers.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "multiset/order_queries.h"
#include "tests/support/differential.h"
#include "tests/support/files.h"

namespace rankset {

namespace {

std::string check(const std::string& bytes) {
  return differential::check(differential::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

TEST(Differential, SeedCorpusAgreesWithTheModel) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(RANKSET_FUZZ_CORPUS)) {
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(check(read_file(entry.path())), "");
    ++seeds;
  }
  EXPECT_GE(seeds, 20);
}

// Random texts: an operation count near the number of pairs that follow, op
// codes mostly 1 to 6, operands around zero, at the 32-bit ends and just past
// them, and separators that include lone minus signs and letters.
std::string random_text(std::mt19937& rng) {
  static const char* const numbers[] = {"0",           "1",          "2",           "3",     "4",  "5",
                                        "6",           "7",          "-1",          "-3",    "9",  "2147483647",
                                        "-2147483648", "2147483648", "-2147483649", "00012", "-0", "99999999999999999999"};
  static const char* const separators[] = {" ", " ", "\n", "-", "- ", "--", "\r\n", "a", "\t", ""};
  std::string s(1, static_cast<char>(rng() % 256));
  int pairs = static_cast<int>(rng() % 40);
  s += std::to_string(pairs + static_cast<int>(rng() % 5) - 2);
  for (int i = 0; i < 2 * pairs; ++i) {
    s += separators[rng() % std::size(separators)];
    if (s.back() != ' ' && s.back() != '\n' && s.back() != '\t' && rng() % 2) s += ' ';
    s += i % 2 == 0 && rng() % 4 != 0 ? std::to_string(1 + rng() % 6) : numbers[rng() % std::size(numbers)];
  }
  if (rng() % 2) s += separators[rng() % std::size(separators)];
  return s;
}

TEST(Differential, RandomTextsAgreeWithTheModel) {
  std::mt19937 rng(424242);
  for (int i = 0; i < 20000; ++i) {
    std::string bytes = random_text(rng);
    std::string diff = check(bytes);
    ASSERT_EQ(diff, "") << "input #" << i << ": " << ::testing::PrintToString(bytes);
  }
}

// A store beyond prefetch_min_size, where each group of operations read
// ahead first walks its searches for the cache; then one update and one
// query in turn, and now and then an op code that does nothing, which the
// walks leave out. Whole blocks, reads of 7, and reads of 64 with a read
// error at the end: everything as the model says.
TEST(Differential, UpdatesAndQueriesOnALargeStoreAgreeWithTheModel) {
  std::mt19937 rng(5);
  std::vector<int32_t> stored;
  std::string ops;
  int32_t count = 0;
  auto add = [&](int32_t op, int32_t x) {
    ops += ' ';
    ops += std::to_string(op);
    ops += ' ';
    ops += std::to_string(x);
    ++count;
  };
  auto any_value = [&] { return static_cast<int32_t>(rng() % 200000) - 100000; };
  while (count < prefetch_min_size + 2000) {
    stored.push_back(any_value());
    add(1, stored.back());
  }
  for (int32_t i = 0; i < 6000; ++i) {
    if (rng() % 2) {
      stored.push_back(any_value());
      add(1, stored.back());
    } else {
      // A stored value, or one above it, which may not be stored.
      std::swap(stored[rng() % stored.size()], stored.back());
      add(2, stored.back() + static_cast<int32_t>(rng() % 2));
      stored.pop_back();
    }
    int32_t kind = 3 + static_cast<int32_t>(rng() % 4);
    add(kind, kind == 4 ? static_cast<int32_t>(rng() % (stored.size() + 2)) : any_value());
    if (rng() % 8 == 0) add(std::array{0, -3, 7}[rng() % 3], any_value());
  }
  for (char streams : {' ', '\x06', '\x3b'}) {  // whole blocks; reads of 7; of 64, then EIO
    SCOPED_TRACE(static_cast<int>(streams));
    std::string bytes = std::string(1, streams) + std::to_string(count) + ops;
    EXPECT_EQ(check(bytes), "");
  }
}

}  // namespace

}  // namespace rankset

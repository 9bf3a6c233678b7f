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

#include "engine/batch_forms.h"
#include "engine/order_queries.h"
#include "tests/support/differential.h"
#include "tests/support/files.h"
#include "tests/support/test_store.h"

namespace rankset {

namespace {

std::string check(const std::string& bytes, int64_t capacity = test_capacity) {
  return differential::check(the_store(), differential::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                             capacity);
}

// Operations written one by one, then given as a text that starts with
// their count.
struct operation_list {
  std::string ops;
  int32_t count = 0;

  void add(int32_t op, int32_t x) {
    ops += ' ' + std::to_string(op) + ' ' + std::to_string(x);
    ++count;
  }
  std::string text() const { return std::to_string(count) + ops; }
};

// At the tests' capacity, and at the fuzz target's, where the seeds that
// insert most fill the store.
TEST(Differential, SeedCorpusAgreesWithTheModel) {
  for (int64_t capacity : {test_capacity, differential::fuzz_capacity}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    capacity_for_the_test limit(capacity);
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RANKSET_FUZZ_CORPUS)) {
      SCOPED_TRACE(entry.path().filename().string());
      EXPECT_EQ(check(read_file(entry.path()), capacity), "");
      ++seeds;
    }
    EXPECT_GE(seeds, 20);
  }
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

// A store beyond read_ahead_min_size, where each group of operations read
// ahead first walks its searches for the cache; then one update and one
// query in turn, and now and then an op code that does nothing, which the
// walks leave out. Whole blocks, reads of 7, and reads of 64 with a read
// error at the end: everything as the model says.
TEST(Differential, UpdatesAndQueriesOnALargeStoreAgreeWithTheModel) {
  std::mt19937 rng(5);
  std::vector<int32_t> stored;
  operation_list list;
  auto add = [&](int32_t op, int32_t x) { list.add(op, x); };
  auto any_value = [&] { return static_cast<int32_t>(rng() % 200000) - 100000; };
  while (list.count < read_ahead_min_size + 2000) {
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
    std::string bytes = std::string(1, streams) + list.text();
    EXPECT_EQ(check(bytes), "");
  }
}

// Runs of 0 to few_max + 4 queries of any kinds, each run followed by an
// update, over a store of 400 values or so: the queries before an update
// walk in step with its search, in the forms compiled for the smallest
// batches, in the form for any number up to few_max, and beyond that on
// their own. Where search paths are short (the low-thresholds variant),
// the search in each of these forms goes deeper than its path holds, and
// the update takes the recursive form.
TEST(Differential, QueryRunsOfEveryLengthBeforeAnUpdateAgreeWithTheModel) {
  std::mt19937 rng(17);
  std::vector<int32_t> stored;
  operation_list list;
  auto add = [&](int32_t op, int32_t x) { list.add(op, x); };
  auto any_value = [&] { return static_cast<int32_t>(rng() % 2000) - 1000; };
  while (list.count < 400) {
    stored.push_back(any_value());
    add(1, stored.back());
  }
  for (int32_t round = 0; round < 8; ++round) {
    for (int32_t run = 0; run <= few_max + 4; ++run) {
      for (int32_t i = 0; i < run; ++i) {
        int32_t kind = 3 + static_cast<int32_t>(rng() % 4);
        add(kind, kind == 4 ? static_cast<int32_t>(rng() % (stored.size() + 2)) : any_value());
      }
      if (rng() % 2) {
        stored.push_back(any_value());
        add(1, stored.back());
      } else {
        std::swap(stored[rng() % stored.size()], stored.back());
        add(2, stored.back());
        stored.pop_back();
      }
    }
  }
  for (char streams : {' ', '\x06'}) {  // whole blocks; reads of 7
    SCOPED_TRACE(static_cast<int>(streams));
    EXPECT_EQ(check(std::string(1, streams) + list.text()), "");
  }
}

// Operation texts in phases over a store beyond read_ahead_min_size, for
// the read-ahead that leaves out the searches walked lately: each phase
// draws its values from 0 to `values` - 1 (0: from a wide range, where
// searches almost never meet again) and its k from 1 to `ks`.
struct phase {
  int32_t values;
  int32_t ks;  // 0: any k from 0 to two beyond the stored count
  int32_t ops;
  bool kth_only = false;  // every query a k-th one
};

class operation_text {
 public:
  explicit operation_text(uint32_t seed) : rng_(seed) {}

  // Fills the store, then runs the phases: an update and a query in turn,
  // the removes now and then of a value that may not be stored.
  std::string run(int32_t fill_values, const std::vector<phase>& phases) {
    while (list_.count < read_ahead_min_size + 2000) insert(value(fill_values));
    for (const phase& p : phases) {
      for (int32_t i = 0; i < p.ops; ++i) {
        if (rng_() % 2 || stored_.empty()) {
          insert(value(p.values));
        } else {
          std::swap(stored_[rng_() % stored_.size()], stored_.back());
          add(2, rng_() % 4 == 0 ? value(p.values) : stored_.back());
          stored_.pop_back();
        }
        int32_t kind = p.kth_only ? 4 : 3 + static_cast<int32_t>(rng_() % 4);
        int32_t k = p.ks > 0 ? 1 + static_cast<int32_t>(rng_() % p.ks) : static_cast<int32_t>(rng_() % (stored_.size() + 3));
        add(kind, kind == 4 ? k : value(p.values));
      }
    }
    return list_.text();
  }

 private:
  int32_t value(int32_t values) {
    return values > 0 ? static_cast<int32_t>(rng_() % values) : static_cast<int32_t>(rng_() % 2000000) - 1000000;
  }
  void insert(int32_t x) {
    stored_.push_back(x);
    add(1, x);
  }
  void add(int32_t op, int32_t x) { list_.add(op, x); }

  std::mt19937 rng_;
  std::vector<int32_t> stored_;
  operation_list list_;
};

// Groups whose searches were all walked lately, groups with none, and the
// turns between them: after a group in which no search was found, the next
// ones walk everything without looking, and a later look finds the hot
// searches again; after a group in which 3/4 were found, the hot regime
// walks only the k-th searches for its 1024 operations, and a cold phase
// may begin inside it. Skipping a walk changes no answer: every phase
// agrees with the model, which walks nothing for the cache.
TEST(Differential, ReadAheadOverSearchesWalkedLatelyAgreesWithTheModel) {
  struct run_case {
    const char* name;
    int32_t fill_values;
    std::vector<phase> phases;
  } cases[] = {
      {"few values, every search walked lately", 16, {{16, 0, 4000}}},
      {"wide values, no search walked lately", 0, {{0, 0, 4000}}},
      {"hot, then cold, then hot again", 16, {{16, 0, 2000}, {0, 0, 2000}, {16, 0, 2000}}},
      {"cold store, hot phase", 0, {{0, 0, 500}, {16, 0, 3000}}},
      {"the same numbers as k and as values", 16, {{16, 16, 4000}}},
      {"a wider range than the fill, removes of values not stored", 16, {{40, 16, 3000}}},
      {"k-th queries only, few values", 16, {{16, 0, 3000, true}}},
      {"hot, cold from inside the regime, k-th only, hot",
       16,
       {{16, 0, 1700}, {0, 0, 300}, {16, 0, 1000, true}, {16, 0, 1500}}},
  };
  uint32_t seed = 11;
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ops = operation_text(seed++).run(c.fill_values, c.phases);
    for (char streams : {' ', '\x06'}) {  // whole blocks; reads of 7
      SCOPED_TRACE(static_cast<int>(streams));
      EXPECT_EQ(check(std::string(1, streams) + ops), "");
    }
  }
}

}  // namespace

}  // namespace rankset

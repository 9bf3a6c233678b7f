// Tests of the byte source and sink, the scanner and the printer over
// in-memory ends. Every scanner case runs with several read sizes, so block
// boundaries fall inside numbers, inside separators and right after a minus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_sink.h"
#include "byte_source.h"
#include "memory_ends.h"
#include "printer.h"
#include "scanner.h"

namespace {

using Scanner = Fr<Cg>;
using Printer = Fw<Cp>;

struct ScanResult {
  std::vector<int32_t> values;
  Scanner::Status status;
};

ScanResult scan_all(const std::string& text, std::size_t chunk) {
  MemoryInput input{text, chunk};
  auto in = std::make_unique<Scanner>(MemoryInput::read, &input);
  ScanResult r;
  int32_t v;
  while (in->read(v)) r.values.push_back(v);
  r.status = in->status;
  return r;
}

struct ScanCase {
  const char* name;
  std::string text;
  std::vector<int32_t> values;
  Scanner::Status status;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScannerCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerCases, ReadsTheNumbersWhateverTheReadSize) {
  const ScanCase& c = GetParam();
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, BSZ}) {
    SCOPED_TRACE("read size " + std::to_string(chunk));
    ScanResult r = scan_all(c.text, chunk);
    EXPECT_EQ(r.values, c.values);
    EXPECT_EQ(r.status, c.status);
  }
}

const int32_t kMin = -2147483647 - 1;

INSTANTIATE_TEST_SUITE_P(
    Syntax, ScannerCases,
    ::testing::Values(
        ScanCase{"blank_and_line_feed", "12 -7\n", {12, -7}, Scanner::ended},
        ScanCase{"letters_separate", "ab12cd", {12}, Scanner::ended},
        ScanCase{"ends_at_end_of_input", "3 1 -5", {3, 1, -5}, Scanner::ended},
        ScanCase{"crlf_and_tabs", "1\r\n2\t3", {1, 2, 3}, Scanner::ended},
        ScanCase{"nul_bytes_separate", std::string("12\0 34", 6), {12, 34}, Scanner::ended},
        ScanCase{"high_bytes_separate", "\xff\x80-\xc0 7", {7}, Scanner::ended},
        ScanCase{"minus_then_letter", "-a5", {5}, Scanner::ended},
        ScanCase{"minus_then_blank", "- 5", {5}, Scanner::ended},
        ScanCase{"two_minus_signs", "--5", {-5}, Scanner::ended},
        ScanCase{"minus_at_end", "4 -", {4}, Scanner::ended},
        ScanCase{"minus_after_digits_ends_the_number", "5-3", {5, 3}, Scanner::ended},
        ScanCase{"negative_zero", "-0", {0}, Scanner::ended},
        ScanCase{"leading_zeros", "0000000000000000000042", {42}, Scanner::ended},
        ScanCase{"largest_int", "2147483647", {2147483647}, Scanner::ended},
        ScanCase{"smallest_int", "-2147483648", {kMin}, Scanner::ended},
        ScanCase{"just_above_range", "1 2147483648", {1}, Scanner::out_of_range},
        ScanCase{"just_below_range", "-2147483649", {}, Scanner::out_of_range},
        ScanCase{"long_enough_to_wrap_64_bits", "18446744073709551617", {}, Scanner::out_of_range},
        ScanCase{"empty", "", {}, Scanner::ended},
        ScanCase{"no_digits_at_all", "abc - \n-", {}, Scanner::ended}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scanner, NumberSplitAcrossAFullBlockIsReadWhole) {
  std::string text(BSZ - 3, ' ');
  text += "123456 -98765";
  ScanResult r = scan_all(text, BSZ);
  EXPECT_EQ(r.values, (std::vector<int32_t>{123456, -98765}));
}

// Long numbers are read a word at a time, and a word can reach past the
// window into bytes that an earlier, longer read left there. Here a first
// block full of eight-digit numbers leaves digits right behind a shorter
// second block; they must not join its last number, whatever its length.
TEST(Scanner, DigitsLeftFromAnEarlierBlockAreNotRead) {
  std::string first;
  while (first.size() < BSZ) first += "87654321 ";
  first.resize(BSZ);
  first[BSZ - 1] = ' ';
  for (std::size_t tail = 1; tail <= 10; ++tail) {
    std::string text = first + "5 " + std::string("1234567891").substr(0, tail);
    SCOPED_TRACE("digits in the short block: " + std::to_string(tail));
    std::vector<int32_t> expected;
    std::istringstream words(text);
    for (long long v; words >> v;) expected.push_back(static_cast<int32_t>(v));
    ScanResult r = scan_all(text, BSZ);
    EXPECT_EQ(r.values, expected);
    EXPECT_EQ(r.status, Scanner::ended);
  }
}

// A failed read ends the input and is recorded. Digits that run into the
// failure are not a number: the read might have brought more of them.
TEST(Scanner, ReadErrorEndsTheInputAndIsRecorded) {
  const std::pair<const char*, std::vector<int32_t>> cases[] = {
      {"12 34 ", {12, 34}},
      {"12 34", {12}},
      {"12 -", {12}},
  };
  for (const auto& [text, values] : cases) {
    for (std::size_t chunk : {std::size_t{1}, BSZ}) {
      SCOPED_TRACE(std::string(text) + ", read size " + std::to_string(chunk));
      MemoryInput input{text, chunk, EIO};
      auto in = std::make_unique<Scanner>(MemoryInput::read, &input);
      std::vector<int32_t> got;
      int32_t v;
      while (in->read(v)) got.push_back(v);
      EXPECT_EQ(got, values);
      EXPECT_EQ(in->status, Scanner::ended);
      EXPECT_EQ(in->P.error, EIO);
    }
  }
}

TEST(Scanner, CommaChainsReads) {
  MemoryInput input{"4 -9"};
  auto in = std::make_unique<Scanner>(MemoryInput::read, &input);
  int32_t op = 0, x = 0;
  *in, op, x;
  EXPECT_EQ(op, 4);
  EXPECT_EQ(x, -9);
  EXPECT_EQ(in->status, Scanner::ok);
}

// Reading ahead takes a pair of numbers only when both lie, terminated, in
// the bytes already read; otherwise it consumes nothing, reads nothing and
// leaves the status alone, so that read() then finds the input as it was.
TEST(Scanner, PairFromTheWindowIsAllOrNothing) {
  const struct {
    const char* name;
    const char* text;   // the first byte is a blank, taken to fill the window
    std::size_t chunk;  // read size: the window holds the first chunk
    bool taken;
    std::vector<int32_t> after;  // what read() then gives, to the end
  } cases[] = {
      {"both_in_the_window", " 3 -70 4 5 ", BSZ, true, {4, 5}},
      {"second_ends_at_the_window_end", " 3 70", BSZ, false, {3, 70}},
      {"second_split_by_the_block", " 3 70 ", 4, false, {3, 70}},
      {"first_split_by_the_block", " 33 7 ", 2, false, {33, 7}},
      {"second_outside_the_range", " 3 2147483648 ", BSZ, false, {3}},
      {"no_number", "   ", BSZ, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryInput input{c.text, c.chunk};
    auto in = std::make_unique<Scanner>(MemoryInput::read, &input);
    ASSERT_EQ(in->P(), ' ');
    int32_t a = 12345, b = 12345;
    EXPECT_EQ(in->read_in_window(a, b), c.taken);
    if (c.taken) {
      EXPECT_EQ(a, 3);
      EXPECT_EQ(b, -70);
    }
    EXPECT_EQ(in->status, Scanner::ok);
    EXPECT_EQ(input.data.size(), std::string_view(c.text).size() - std::min(c.chunk, std::string_view(c.text).size()))
        << "read from the source";
    std::vector<int32_t> rest;
    for (int32_t v; in->read(v);) rest.push_back(v);
    EXPECT_EQ(rest, c.after);
  }
}

struct Sink {
  MemoryOutput output;
  std::unique_ptr<Printer> out = std::make_unique<Printer>(MemoryOutput::write, &output);
};

TEST(Printer, PrintsTheDecimalForm) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"},         {7, "7"},          {-1, "-1"},
      {-120, "-120"},   {1000000000, "1000000000"},
      {2147483647, "2147483647"}, {kMin, "-2147483648"},
  };
  for (auto [v, text] : cases) {
    Sink s;
    *s.out, v, '\n';
    ASSERT_TRUE(s.out->P.flush());
    EXPECT_EQ(s.output.text, std::string(text) + "\n");
  }
}

// Every digit count on both sides of each power of ten, with both signs,
// then values spread over the whole range; the digits are worked out in
// lanes of a word, so a wrong lane shows in some place of some value.
TEST(Printer, MatchesToStringAtEveryLengthAndAcrossTheRange) {
  std::vector<int32_t> values = {0, kMin, 2147483647, -2147483647};
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    for (int64_t v : {power - 1, power, power + 1, 2 * power - 1, 9 * power}) {
      if (v > 2147483647) continue;
      values.push_back(static_cast<int32_t>(v));
      values.push_back(static_cast<int32_t>(-v));
    }
  }
  uint32_t lcg = 12345;
  for (int i = 0; i < 200000; ++i) {
    lcg = lcg * 1664525u + 1013904223u;
    values.push_back(static_cast<int32_t>(lcg));
  }
  Sink s;
  std::string expected;
  for (int32_t v : values) {
    *s.out, v, '\n';
    expected += std::to_string(v) + "\n";
  }
  ASSERT_TRUE(s.out->P.flush());
  EXPECT_EQ(s.output.text, expected);
}

TEST(Printer, WritesFullBlocksDuringTheRunAndTheRestAtTheEnd) {
  Sink s;
  std::string expected;
  for (int32_t i = 0; expected.size() < 3 * BSZ + 100; ++i) {
    int32_t v = i * 7919 - 1000000;
    *s.out, v, '\n';
    expected += std::to_string(v) + "\n";
  }
  std::size_t full_blocks = (expected.size() - 1) / BSZ;
  EXPECT_EQ(s.output.writes, full_blocks);
  EXPECT_EQ(s.output.text.size(), full_blocks * BSZ);
  ASSERT_TRUE(s.out->P.flush());
  EXPECT_EQ(s.output.writes, full_blocks + 1);
  EXPECT_EQ(s.output.text, expected);
}

TEST(Printer, ExactlyOneBlockLeavesInOneWriteAtTheEnd) {
  Sink s;
  for (std::size_t i = 0; i < BSZ; ++i) s.out->P('x');
  EXPECT_EQ(s.output.writes, 0u);
  ASSERT_TRUE(s.out->P.flush());
  EXPECT_EQ(s.output.writes, 1u);
  EXPECT_EQ(s.output.text, std::string(BSZ, 'x'));
}

TEST(Printer, FailedWriteIsRememberedAndNothingMoreIsWritten) {
  Sink s;
  s.output.fail_at = 2;
  s.output.fail_with = ENOSPC;
  for (std::size_t i = 0; i < 3 * BSZ + 5; ++i) s.out->P('y');
  EXPECT_FALSE(s.out->P.flush());
  EXPECT_EQ(s.out->P.error, ENOSPC);
  EXPECT_EQ(s.output.writes, 2u);
  EXPECT_EQ(s.output.text, std::string(BSZ, 'y'));
}

}  // namespace

// Tests of the byte source and sink, the scanner and the printer over
// in-memory ends. Every scanner case runs with several read sizes, so block
// boundaries fall inside numbers, inside separators and right after a minus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "streams/byte_sink.h"
#include "streams/byte_source.h"
#include "streams/large_pages.h"
#include "streams/memory_ends.h"
#include "streams/printer.h"
#include "streams/reserved_memory.h"
#include "streams/scanner.h"
#include "tests/support/mapped_memory.h"
#include "tests/support/name_of_case.h"
#include "tests/support/reference_model.h"

namespace rankset {

namespace {

using Scanner = Fr<Cg>;
using Printer = Fw<Cp>;

struct ScanResult {
  std::vector<int32_t> values;
  Scanner::read_status status;
};

ScanResult scan_all(const std::string& text, std::size_t chunk) {
  memory_input input{text, chunk};
  auto in = std::make_unique<Scanner>(memory_input::read, &input);
  ScanResult r;
  int32_t v;
  while (in->read(v)) r.values.push_back(v);
  r.status = in->status;
  // A read after the end fails too, without asking the source again.
  if (r.status == Scanner::ended) {
    EXPECT_FALSE(in->read(v));
  }
  EXPECT_EQ(input.calls_after_end, 0u) << "a read was made after the end of the input";
  return r;
}

struct ScanCase {
  const char* name;
  std::string text;
  std::vector<int32_t> values;
  Scanner::read_status status;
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
    ::testing::Values(ScanCase{"blank_and_line_feed", "12 -7\n", {12, -7}, Scanner::ended},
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
                      ScanCase{"empty", "", {}, Scanner::ended}, ScanCase{"no_digits_at_all", "abc - \n-", {}, Scanner::ended}),
    name_of_case());

// The scanner's fast path takes a number straight from the window, long
// ones a word at a time, and must agree with the plain byte-at-a-time path
// on every input: the same numbers, the same status, the same bytes
// consumed (which shows in the numbers after). The plain path in turn must
// agree with the reference's reading of the syntax.
ScanResult scan_plain(const std::string& text) {
  memory_input input{text};
  auto in = std::make_unique<Scanner>(memory_input::read, &input);
  ScanResult r;
  int32_t v;
  while (in->read_bytewise(v)) r.values.push_back(v);
  r.status = in->status;
  return r;
}

ScanResult scan_reference(const std::string& text) {
  reference::Lexer lex{text};
  ScanResult r;
  reference::Lexer::Kind k;
  for (int32_t v; (k = lex.next(v)) == reference::Lexer::number;) r.values.push_back(v);
  r.status = k == reference::Lexer::ended ? Scanner::ended : Scanner::out_of_range;
  return r;
}

// Checks `text` through the fast path with each read size against the plain
// path, and the plain path against the reference. The first number of a run
// comes through the first refill, on the plain path, so the text follows
// one; a read size below BSZ counts from the start of `case_text`, so that
// the window can be made to end at a chosen byte of it.
void expect_paths_agree(const std::string& case_text, std::initializer_list<std::size_t> case_chunks) {
  const std::string lead = "1 ";
  const std::string text = lead + case_text;
  std::vector<std::size_t> chunks;
  for (std::size_t c : case_chunks) chunks.push_back(c < BSZ ? lead.size() + c : c);
  SCOPED_TRACE(::testing::PrintToString(text));
  ScanResult plain = scan_plain(text);
  ScanResult want = scan_reference(text);
  EXPECT_EQ(plain.values, want.values) << "plain path";
  EXPECT_EQ(plain.status, want.status) << "plain path";
  for (std::size_t chunk : chunks) {
    ScanResult fast = scan_all(text, chunk);
    EXPECT_EQ(fast.values, plain.values) << "read size " << chunk;
    EXPECT_EQ(fast.status, plain.status) << "read size " << chunk;
  }
}

// Long numbers, leading zeros and all: eight digits fill the word read, nine
// and ten take the digit loop after it, and more than ten are either padded
// or out of range. Each runs unsigned and negative, after 0 to 12 zeros,
// ending the text or followed by more.
TEST(ScannerPaths, LongNumbersAndLeadingZeros) {
  const char* digits[] = {"0",
                          "7",
                          "42",
                          "1234567",
                          "12345678",
                          "99999999",
                          "10000000",
                          "123456789",
                          "100000000",
                          "999999999",
                          "1000000000",
                          "1234567890",
                          "2147483647",
                          "2147483648",
                          "2147483649",
                          "4294967295",
                          "4294967296",
                          "9999999999",
                          "12345678901",
                          "18446744073709551615",
                          "18446744073709551616",
                          "99999999999999999999999"};
  for (const char* d : digits) {
    for (std::size_t zeros = 0; zeros <= 12; ++zeros) {
      for (const char* sign : {"", "-"}) {
        std::string number = sign + std::string(zeros, '0') + d;
        expect_paths_agree(number, {BSZ});
        expect_paths_agree(number + " 5 ", {BSZ, number.size(), number.size() + 1});
        expect_paths_agree("3 " + number + "\n-6", {BSZ, 2, 3});
      }
    }
  }
}

// Every byte value right after numbers of 1 to 11 digits, signed or not:
// the digits run to the first byte that is not '0' to '9' ('/' and ':' sit
// on either side of them), and that byte, a minus sign or a NUL included,
// is consumed with the number. The byte is also tried before a number and
// after a minus sign.
TEST(ScannerPaths, EveryByteAfterNumbersOfEveryLength) {
  const std::string digits = "98765432101";
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    for (std::size_t length = 1; length <= digits.size(); ++length) {
      for (const char* sign : {"", "-"}) {
        std::string number = sign + digits.substr(0, length);
        expect_paths_agree(number + byte + "3 4", {BSZ});
        expect_paths_agree("1 " + number + byte, {BSZ});
      }
    }
    expect_paths_agree(byte + "12 " + byte + "-34" + byte, {BSZ});
    expect_paths_agree("-" + byte + "5 -" + byte, {BSZ});
  }
}

// NUL bytes inside the data separate numbers like any other byte; only the
// end of the window, where the source keeps a NUL of its own, ends the
// digits there. Every read size puts the window's end somewhere else.
TEST(ScannerPaths, NulBytesInsideTheDataAtEveryReadSize) {
  const std::string nul(1, '\0');
  const std::string texts[] = {
      "12" + nul + "34",
      nul + nul + "5" + nul + nul + "-6" + nul,
      "1" + nul + "2" + nul + "-" + nul + "3" + nul + nul,
      "12345678" + nul + "9" + nul + "123456789" + nul + "87654321",
      "2147483647" + nul + "-2147483648" + nul + "0000000000042" + nul + "7",
      "-" + nul + "5" + nul + "2147483648",
  };
  for (const std::string& text : texts) {
    expect_paths_agree(text, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, BSZ});
  }
}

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
      memory_input input{text, chunk, EIO};
      auto in = std::make_unique<Scanner>(memory_input::read, &input);
      std::vector<int32_t> got;
      int32_t v;
      while (in->read(v)) got.push_back(v);
      EXPECT_EQ(got, values);
      EXPECT_EQ(in->status, Scanner::ended);
      EXPECT_EQ(in->P.error, EIO);
    }
  }
}

// Reads chained with commas stop at the first that fails: the numbers
// after it are not read, their variables keep their values, and the status
// says why the chain stopped.
TEST(Scanner, CommaChainsReads) {
  memory_input input{"4 -9"};
  auto in = std::make_unique<Scanner>(memory_input::read, &input);
  int32_t op = 0, x = 0;
  *in, op, x;
  EXPECT_EQ(op, 4);
  EXPECT_EQ(x, -9);
  EXPECT_EQ(in->status, Scanner::ok);

  memory_input cut{"4 99999999999 5 6"};
  auto chained = std::make_unique<Scanner>(memory_input::read, &cut);
  int32_t a = 0, b = 0, c = 0;
  *chained, a, b, c;
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(chained->status, Scanner::out_of_range);
  int32_t next = 0;
  EXPECT_TRUE(chained->read(next));
  EXPECT_EQ(next, 5) << "the chain read past the number that stopped it";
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
    memory_input input{c.text, c.chunk};
    auto in = std::make_unique<Scanner>(memory_input::read, &input);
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

// An operation of the short shape is scanned as one unit, by the target's
// own form and by the portable one, and must agree with read_bytewise
// twice: the same op code and operand and the same bytes consumed when it
// takes the operation, nothing consumed and nothing read when it leaves it
// to the plain path. The window holds the text's first `window` bytes.
using short_form = scanner_detail::short_scan (*)(const unsigned char*);

template <short_form Form>
bool take_short(Scanner& in, int32_t& op, int32_t& x) {
  return in.read_short_operation<Form>(op, x);
}

struct short_forms_case {
  const char* name;
  bool (*take)(Scanner&, int32_t&, int32_t&);
};

const short_forms_case short_forms[] = {
    {"portable", take_short<scanner_detail::short_operation_portable>},
#ifdef RANKSET_SCANNER_SSE2
    {"sse2", take_short<scanner_detail::short_operation_sse2>},
#endif
    {"chosen", take_short<scanner_detail::short_operation>},
};

// Bytes consumed from the input so far: delivered less what the window holds.
std::size_t consumed(const Scanner& in, const memory_input& input, std::size_t size) {
  return size - input.data.size() - static_cast<std::size_t>(in.P.e - in.P.o);
}

// Whether the form took the operation, checking it against the plain path.
bool expect_short_operation_agrees(const std::string& line, std::size_t window, const short_forms_case& form) {
  // A leading blank, taken by the first byte get, fills the window.
  const std::string text = " " + line;
  SCOPED_TRACE(std::string(form.name) + " form, window " + std::to_string(window) + ": " + ::testing::PrintToString(line));
  memory_input plain_input{text, 1 + window};
  auto plain = std::make_unique<Scanner>(memory_input::read, &plain_input);
  plain->P();
  int32_t plain_op = 0, plain_x = 0;
  bool plain_read = plain->read_bytewise(plain_op) && plain->read_bytewise(plain_x);

  memory_input input{text, 1 + window};
  auto in = std::make_unique<Scanner>(memory_input::read, &input);
  in->P();
  int32_t op = 12345, x = 12345;
  bool taken = form.take(*in, op, x);
  EXPECT_EQ(in->status, Scanner::ok);
  if (!taken) {
    EXPECT_EQ(op, 12345);
    EXPECT_EQ(x, 12345);
    EXPECT_EQ(consumed(*in, input, text.size()), 1u) << "consumed bytes without taking the operation";
    EXPECT_EQ(input.data.size(), text.size() - std::min(text.size(), 1 + window)) << "read from the source";
    return false;
  }
  EXPECT_TRUE(plain_read) << "took an operation the plain path does not read";
  EXPECT_EQ(op, plain_op);
  EXPECT_EQ(x, plain_x);
  EXPECT_EQ(consumed(*in, input, text.size()), consumed(*plain, plain_input, text.size())) << "bytes consumed";
  return true;
}

// Every op code digit before every separator byte, then operands of every
// length with and without a sign, leading zeros, the edges of the range,
// every kind of terminating byte, and the next operation right after it,
// whose digits must not join the operand. The usual forms must be taken.
TEST(ScannerPaths, ShortOperationsAgreeWithThePlainPath) {
  const std::string nul(1, '\0');
  std::vector<std::pair<std::string, bool>> lines;  // text, taken for certain with the window holding all of it
  for (int b = 0; b < 256; ++b) {
    std::string separator(1, static_cast<char>(b));
    bool is_digit = b >= '0' && b <= '9';
    for (const char* operand : {"7", "-7", "123456789", "-987654321"}) {
      lines.push_back({"3" + separator + operand + "\n5 6\n", !is_digit});
    }
    lines.push_back({separator + " 5\n", false});
    lines.push_back({"4 5" + separator + "6 7\n", false});
  }
  const std::string digits = "98765432109";
  const std::string terminators[] = {" ", "\n", "\r\n", "\t", nul, "\xff", "\x80", "-", "/", ":", "a", "-8"};
  for (std::size_t length = 1; length <= digits.size(); ++length) {
    for (const char* sign : {"", "-", "--", "-a"}) {
      for (const std::string& end : terminators) {
        std::string line = "6 " + std::string(sign) + digits.substr(0, length) + end + "1 2345\n";
        // Ten of these digits lie beyond the range.
        lines.push_back({line, length <= 9 && (std::string(sign) == "" || std::string(sign) == "-")});
      }
    }
  }
  for (const char* operand :
       {"0", "-0", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296", "9999999999",
        "0000000001", "00000000001", "0000000000", "-0000000042", "1000000000", "999999999", "99999999", "10000000", "01"}) {
    for (const char* op : {"0", "1", "4", "6", "9"}) {
      std::string line = op + std::string(" ") + operand + "\n2 -5\n";
      std::string magnitude = operand[0] == '-' ? operand + 1 : operand;
      bool fits =
          magnitude.size() < 10 || (magnitude.size() == 10 && magnitude <= (operand[0] == '-' ? "2147483648" : "2147483647"));
      // A minus zero is left to the plain path, which reads it as 0.
      bool minus_zero = operand[0] == '-' && magnitude.find_first_not_of('0') == std::string::npos;
      lines.push_back({line, fits && !minus_zero});
    }
  }
  for (const auto& form : short_forms) {
    for (const auto& [line, usual] : lines) {
      // The window ends at every byte of the line, and past all of it.
      for (std::size_t window = 0; window <= line.size(); ++window) {
        expect_short_operation_agrees(line, window, form);
      }
      bool taken = expect_short_operation_agrees(line, BSZ, form);
      if (usual) {
        EXPECT_TRUE(taken) << form.name << " form left the usual " << ::testing::PrintToString(line);
      }
    }
  }
}

#ifdef RANKSET_SCANNER_SSE2
// The SSE2 form divides the value of the 16 places by 10^(16 - end) with a
// reciprocal, digits of the next line below the operand included: every
// end the short shape allows, operands at the edges of each length, and
// the places below them empty, full of nines, or just short of either.
TEST(ScannerPaths, QuotientsByPowersOfTenFromTheirReciprocals) {
  for (int end = 3; end <= 13; ++end) {
    uint64_t power = 1;
    for (int k = 0; k < 16 - end; ++k) power *= 10;
    for (uint64_t operand : {uint64_t{0}, uint64_t{1}, uint64_t{9}, uint64_t{10}, uint64_t{2147483647}, uint64_t{2147483648},
                             uint64_t{9999999999}}) {
      if (operand * power >= 10000000000000000u) continue;  // more places than 16
      for (uint64_t below : {uint64_t{0}, uint64_t{1}, power / 10, power / 2, power - 2, power - 1}) {
        uint64_t places = operand * power + below;
        ASSERT_EQ(scanner_detail::operand_above(places, end), operand) << places << " at end " << end;
      }
    }
  }
}
#endif

struct Sink {
  memory_output output;
  std::unique_ptr<Printer> out = std::make_unique<Printer>(memory_output::write, &output);
};

TEST(Printer, PrintsTheDecimalForm) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {-120, "-120"},
      {1000000000, "1000000000"},
      {2147483647, "2147483647"},
      {kMin, "-2147483648"},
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
  EXPECT_EQ(s.output.text.size(), expected.size());
  EXPECT_TRUE(s.output.text == expected) << "the output differs";
}

// The printer's eight-digit forms against its plain path, the digit pairs
// written backwards: every value a half of four digits can take, in both
// halves, each beside a different other half. The SSE2 form works the
// halves out in lanes of their own, so a wrong constant for one place shows
// at some value of it.
TEST(Printer, EightDigitFormsAgreeWithThePlainPath) {
  if (!printer_detail::word_digits) GTEST_SKIP() << "the word forms serve little-endian targets alone";
  std::vector<uint32_t> values;
  for (uint32_t x = 0; x < 10000; ++x) {
    values.push_back(x * 10000 + x);
    values.push_back(x * 10000 + (9999 - x));
    values.push_back(x * 10000 + (x * 7919) % 10000);
  }
  values.push_back(99999999);
  for (uint32_t m : values) {
    char plain[8];
    std::memset(plain, '0', sizeof plain);
    printer_detail::write_digits_backwards(plain + 8, m);
    for (auto [form, word] : {std::pair{"portable", printer_detail::eight_digits_portable(m)},
                              std::pair{"chosen", printer_detail::eight_digits(m)}}) {
      char got[8];
      std::memcpy(got, &word, 8);
      ASSERT_EQ(std::string(got, 8), std::string(plain, 8)) << form << " form of " << m;
    }
  }
}

// Near the end of a block the printer leaves its fast path for the byte
// put. Values of every length and both signs, all nines among them, placed
// to end at each of the last 11 bytes of the block or to cross its end; the
// block must leave whole, in one write, when the byte after it arrives.
TEST(Printer, NumbersAtTheEndOfABlock) {
  std::vector<int32_t> values = {0, kMin, 2147483647};
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    // The smallest, the largest and a mixed value of the length.
    for (int64_t m : {power, std::min<int64_t>(power * 10 - 1, 2147483647), 1234567891 / (1000000000 / power)}) {
      values.push_back(static_cast<int32_t>(m));
      values.push_back(static_cast<int32_t>(-m));
    }
  }
  for (int32_t v : values) {
    const std::string text = std::to_string(v);
    const std::size_t first = BSZ - text.size() - 11;  // ends 11 bytes before the block's end
    for (std::size_t start = first; start <= BSZ; ++start) {
      SCOPED_TRACE(text + " at offset " + std::to_string(start));
      Sink s;
      for (std::size_t i = 0; i < start; ++i) s.out->P('x');
      *s.out, v, '\n', int32_t{-7}, '\n';
      ASSERT_LE(s.out->P.o, s.out->P.e) << "the printer ran past its block";
      const std::string expected = std::string(start, 'x') + text + "\n-7\n";
      EXPECT_EQ(s.output.writes, expected.size() > BSZ ? 1u : 0u);
      ASSERT_TRUE(s.out->P.flush());
      EXPECT_TRUE(s.output.text == expected) << "got " << s.output.text.substr(first);
    }
  }
  // Every pair of digits, as the last two of a number and as a number of
  // its own, written byte by byte across the block's end.
  for (int32_t v = 10; v < 200; ++v) {
    for (int32_t sign : {1, -1}) {
      SCOPED_TRACE(v * sign);
      Sink s;
      for (std::size_t i = 0; i + 1 < BSZ; ++i) s.out->P('x');
      *s.out, v *sign, '\n';
      ASSERT_TRUE(s.out->P.flush());
      EXPECT_EQ(s.output.text.substr(BSZ - 1), std::to_string(v * sign) + "\n");
    }
  }
}

// A batch of lines goes in with one check of the room when the block holds
// it at its longest, else value by value; either way it must come out as
// print and a line feed for each. Batches of values of every length and
// sign, longest first or last, start at every offset from where the whole
// batch at its longest just fits to past the block's end.
TEST(Printer, LinesAgreeWithPrintingEachValue) {
  std::vector<int32_t> lengths = {0, kMin, 2147483647, -1};
  for (int64_t power = 10; power <= 1000000000; power *= 10) {
    lengths.push_back(static_cast<int32_t>(power - 1));
    lengths.push_back(static_cast<int32_t>(-power));
  }
  std::vector<int32_t> reversed(lengths.rbegin(), lengths.rend());
  const std::vector<std::vector<int32_t>> batches = {{}, {7}, {kMin}, lengths, reversed, {5, 5, 5}};
  for (const auto& batch : batches) {
    std::string lines;
    for (int32_t v : batch) lines += std::to_string(v) + "\n";
    const std::size_t room = 12 * batch.size();
    for (std::size_t start = BSZ - std::min(BSZ, room + 3); start <= BSZ; ++start) {
      SCOPED_TRACE(::testing::PrintToString(lines) + " at offset " + std::to_string(start));
      Sink s;
      for (std::size_t i = 0; i < start; ++i) s.out->P('x');
      s.out->print_lines(batch.data(), static_cast<int32_t>(batch.size()));
      *s.out, int32_t{-7}, '\n';
      ASSERT_LE(s.out->P.o, s.out->P.e) << "the printer ran past its block";
      const std::string expected = std::string(start, 'x') + lines + "-7\n";
      EXPECT_EQ(s.output.writes, expected.size() > BSZ ? 1u : 0u);
      ASSERT_TRUE(s.out->P.flush());
      EXPECT_TRUE(s.output.text == expected)
          << "got " << ::testing::PrintToString(s.output.text.substr(std::min(start, BSZ - 16)));
    }
  }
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
  EXPECT_EQ(s.output.text.size(), expected.size());
  EXPECT_TRUE(s.output.text == expected) << "the output differs";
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

// Only the whole large pages inside a range are advised: the range's ends
// rounded inwards, nothing when no whole page fits, and nothing when
// rounding up would wrap past the top of the address space.
TEST(LargePages, OnlyWholePagesInsideTheRange) {
  constexpr std::size_t page = 4096;
  constexpr std::uintptr_t top = ~std::uintptr_t{0};
  struct Case {
    std::uintptr_t begin;
    std::size_t bytes;
    std::uintptr_t want_begin;
    std::size_t want_bytes;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{8192, 4096, 8192, 4096}, Case{8192, 4095, 8192, 0},
                        Case{8193, 8191, 12288, 4096}, Case{8193, 8190, 12288, 0}, Case{4095, 3 * 4096 + 2, 4096, 3 * 4096},
                        Case{1, 4094, 4096, 0}, Case{top - 100, 50, 0, 0}}) {
    page_range r = whole_pages_inside(c.begin, c.bytes, page);
    EXPECT_EQ(r.bytes, c.want_bytes) << "begin " << c.begin << ", bytes " << c.bytes;
    if (c.want_bytes != 0) {
      EXPECT_EQ(r.begin, c.want_begin) << "begin " << c.begin << ", bytes " << c.bytes;
    }
  }
}

// A block whose large pages are to begin `large_from` bytes into it starts
// at the first address at or after the one given where that part begins
// on a large page.
TEST(LargePages, APlacedBlockStartsItsLargePartOnABoundary) {
  constexpr std::size_t page = std::size_t{1} << 21, mib = std::size_t{1} << 20;
  struct Case {
    std::uintptr_t base;
    std::size_t large_from;
    std::uintptr_t want;
  };
  for (const Case& c :
       {Case{0, 0, 0}, Case{page, 0, page}, Case{page + 4096, 0, 2 * page}, Case{page - 4096, 0, page},
        Case{page, mib, 3 * mib}, Case{mib, mib, mib}, Case{mib + 4096, mib, 3 * mib}, Case{mib - 4096, mib, mib},
        Case{5 * page, page + 4096, 6 * page - 4096}, Case{5 * page - 4096, page + 4096, 5 * page - 4096}}) {
    std::uintptr_t at = start_for_large_pages(c.base, c.large_from, page);
    EXPECT_EQ(at, c.want) << "base " << c.base << ", large from " << c.large_from;
    EXPECT_GE(at, c.base);
    EXPECT_LT(at, c.base + page);
  }
}

// A block reserved for large pages from an offset: on Linux that part
// starts on a large page; everywhere the block is zeroed, writable and
// page-aligned, and only its own bytes stay mapped, the extra address
// space taken to place it given back.
TEST(ReservedMemory, APlacedBlockKeepsOnlyItsOwnAddressSpace) {
  constexpr std::size_t mib = std::size_t{1} << 20;
  for (std::size_t bytes : {std::size_t{1}, std::size_t{3 * 4096 + 5}, 3 * mib, 64 * mib + 100}) {
    for (std::size_t large_from : {std::size_t{0}, std::size_t{4096}, mib}) {
      SCOPED_TRACE("bytes " + std::to_string(bytes) + ", large from " + std::to_string(large_from));
      std::optional<int64_t> before = mapped_kib();
      int error = 0;
      auto* at = static_cast<unsigned char*>(reserve_memory_for_large_pages(bytes, large_from, error));
      ASSERT_NE(at, nullptr) << std::strerror(error);
      std::optional<int64_t> after = mapped_kib();
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % 4096, 0u);
#if defined(__linux__)
      EXPECT_EQ((reinterpret_cast<std::uintptr_t>(at) + large_from) % large_page_bytes, 0u);
      ASSERT_TRUE(before && after);
      EXPECT_EQ(*after - *before, static_cast<int64_t>((bytes + 4095) / 4096 * 4));
#endif
      for (std::size_t i = 0; i < bytes; i += 4096) {
        ASSERT_EQ(at[i], 0) << "at byte " << i;
        at[i] = 1;
      }
      at[bytes - 1] = 2;
      release_memory(at, bytes);
#if defined(__linux__)
      EXPECT_EQ(mapped_kib(), before) << "given back whole";
#endif
    }
  }
  int error = 0;
  EXPECT_EQ(reserve_memory_for_large_pages(std::size_t{1} << 62, mib, error), nullptr);
  EXPECT_EQ(error, ENOMEM);
  error = 0;
  EXPECT_EQ(reserve_memory_for_large_pages(SIZE_MAX - 4096, mib, error), nullptr) << "no room for the extra";
  EXPECT_EQ(error, ENOMEM);
}

// The advice leaves what the memory holds as it was, on a range with ends
// inside pages and on one that holds no whole page.
TEST(LargePages, AdviceKeepsTheContents) {
  static char block[3 << 21];
  for (std::size_t i = 0; i < sizeof block; i += 4093) block[i] = static_cast<char>(i % 251);
  advise_large_pages(block + 1, sizeof block - 2);
  advise_large_pages(block + 5, 100);
  for (std::size_t i = 0; i < sizeof block; i += 4093) ASSERT_EQ(block[i], static_cast<char>(i % 251)) << i;
}

}  // namespace rankset

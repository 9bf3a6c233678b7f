// Names as the messages quote them for the shell (driver/shell_quoted.h).
// Each expected form is what bash reads back as the name; all but the two
// marked are also byte for byte what `ls --quoting-style=shell-escape-always`
// shows under C.UTF-8 (the end-to-end tests compare the two where ls and
// bash are installed).
#include "driver/shell_quoted.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <string>

#include "tests/support/name_of_case.h"

namespace rankset {

namespace {

struct QuotingCase {
  const char* name;
  std::string text;
  std::string quoted;
};

void PrintTo(const QuotingCase& c, std::ostream* os) { *os << c.name; }

const QuotingCase quoting_cases[] = {
    // Single quotes around anything that needs no escape.
    {"plain", "ops.txt", "'ops.txt'"},
    {"empty", "", "''"},
    {"specials_of_the_shell", "a b$x`y`\\z\"!*?[]{}|&;<>()=^#~", "'a b$x`y`\\z\"!*?[]{}|&;<>()=^#~'"},
    {"option_like", "--help", "'--help'"},
    // A single quote: in double quotes when nothing else there needs
    // quoting, and otherwise as '\''.
    {"single_quote", "it's", "\"it's\""},
    {"single_quote_alone", "'", "\"'\""},
    {"single_quote_among_harmless_bytes", "dir/it's: 50%+,-._]@ \xc3\xa9", "\"dir/it's: 50%+,-._]@ \xc3\xa9\""},
    {"single_quote_after_a_hash_or_tilde_first", "#it's~x'", "'#it'\\''s~x'\\'''"},
    {"single_quote_after_a_tilde_first", "~it's", "\"~it's\""},
    {"single_quote_and_a_hash_later", "it's#", "'it'\\''s#'"},
    {"single_quote_and_a_question_mark", "it's?", "'it'\\''s?'"},
    {"single_quote_and_a_brace", "{'", "'{'\\'''"},
    {"single_quote_and_a_dollar_sign", "it's $x", "'it'\\''s $x'"},
    // Control characters in $'...', by name or in octal; a run of them
    // shares one $'...'.
    {"named_controls", "\a\b\t\n\v\f\r", "''$'\\a\\b\\t\\n\\v\\f\\r'"},
    {"controls_in_octal", "\001\033\037\177", "''$'\\001\\033\\037\\177'"},
    {"tab_between_letters", "t\tn", "'t'$'\\t''n'"},
    {"control_then_a_single_quote", "\t'", "''$'\\t'\\'''"},
    {"single_quote_around_a_control", "'\t'", "''\\'''$'\\t'\\'''"},
    // UTF-8 that can be printed is kept; every byte of a character that
    // cannot be printed is escaped, and so is every byte that starts no
    // character, each alone.
    {"printable_utf8", "e\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", "'e\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80'"},
    {"no_break_space_kept", "a\xc2\xa0z", "'a\xc2\xa0z'"},
    {"first_and_last_c1_control", "a\xc2\x80\xc2\x9f", "'a'$'\\302\\200\\302\\237'"},
    {"c1_control_csi",
     "a\xc2\x9b"
     "b",
     "'a'$'\\302\\233''b'"},
    {"line_separator", "a\xe2\x80\xa8", "'a'$'\\342\\200\\250'"},
    {"unassigned", "\xcd\xb8", "''$'\\315\\270'"},
    {"noncharacter", "\xef\xbf\xbf", "''$'\\357\\277\\277'"},
    {"byte_that_is_not_utf8", "no\377such", "'no'$'\\377''such'"},
    {"lone_continuation_byte", "\x80z", "''$'\\200''z'"},
    {"cut_short_at_the_end", "a\xe4\xb8", "'a'$'\\344\\270'"},
    {"cut_short_by_a_letter", "\xf0\x9f\x98z", "''$'\\360\\237\\230''z'"},
    {"overlong_forms", "\xc0\x80\xe0\x80\x80\xf0\x80\x80\x80", "''$'\\300\\200\\340\\200\\200\\360\\200\\200\\200'"},
    {"surrogate", "\xed\xa0\x80", "''$'\\355\\240\\200'"},
    {"past_the_last_code_point", "\xf4\x90\x80\x80\xf5\x80", "''$'\\364\\220\\200\\200\\365\\200'"},
    {"first_and_last_of_each_length", "\xc2\xa1\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbd",
     "'\xc2\xa1\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbd'"},
    // With a single quote, and an escape at the end, '' follows the
    // opening quote, as the listing has it; not when the text starts with
    // a quote, nor with an escape, where the listing's form would not read
    // back as the name (marked: the listing shows '\t'\'''$'\t' for the
    // first of them).
    {"quote_and_an_escape_at_the_end", "it's\t", "'''it'\\''s'$'\\t'"},
    {"starts_with_a_quote", "'a\t", "''\\''a'$'\\t'"},
    {"starts_with_an_escape", "\t'\t", "''$'\\t'\\'''$'\\t'"},                    // marked
    {"starts_with_a_control_character", "\001'\001", "''$'\\001'\\'''$'\\001'"},  // marked
};

class Quoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(Quoting, AsTheShellReadsItBack) { EXPECT_EQ(shell_quoted(GetParam().text.c_str()).c_str(), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(Names, Quoting, ::testing::ValuesIn(quoting_cases), name_of_case());

// A quoted form longer than the room is cut before the character that does
// not fit, the quotes closed, and "..." after them.
TEST(Quoting, LongTextIsCutAtACharacter) {
  const std::size_t room = shell_quoted::room;
  // `n` letters, and in single quotes with `tail` after them.
  auto letters = [](std::size_t n) { return std::string(n, 'a'); };
  auto single = [&](std::size_t n, const char* tail) { return std::string("'").append(letters(n)).append(tail); };
  const std::size_t most = room - 2;  // letters that fit, with their quotes
  const struct {
    const char* name;
    std::string text, quoted;
  } cases[] = {
      {"fits", letters(most), single(most, "'")},
      {"one_byte_too_many", letters(most + 1), single(most, "'...")},
      {"a_character_that_does_not_fit_whole", letters(most - 1) + "\xc3\xa9", single(most - 1, "'...")},
      {"an_escape_that_does_not_fit_whole", letters(most - 4) + "\t", single(most - 4, "'...")},
      {"cut_inside_escapes", letters(most - 10) + "\001\001\001", single(most - 10, "'$'\\001'...")},
      {"in_double_quotes", std::string("'").append(letters(most)),
       std::string("\"'").append(letters(most - 1)).append("\"...")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell_quoted(c.text.c_str()).c_str(), c.quoted);
  }
}

// The table of characters that cannot be printed against the C library's
// own, for every code point past ASCII, where the C.UTF-8 locale exists.
TEST(Quoting, PrintableCodePointsAreTheCLibrarysUnderCUtf8) {
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = saved != nullptr ? saved : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here";
  int differences = 0;
  for (uint32_t c = 0x80; c <= 0x10ffff; ++c) {
    bool library = std::iswprint(static_cast<wint_t>(c)) != 0;
    if (printable_code_point(c) != library && ++differences <= 10) {
      ADD_FAILURE() << "U+" << std::hex << c << (library ? " can be printed" : " cannot be printed");
    }
  }
  std::setlocale(LC_CTYPE, before.c_str());
  EXPECT_EQ(differences, 0);
}

}  // namespace

}  // namespace rankset

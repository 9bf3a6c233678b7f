// The table of messages (driver/messages.h) against the two lists of them:
// every entry, with each argument shown as the word the table names it by,
// must be a row of the README's table of errors and a tag of the manual
// page's DIAGNOSTICS as man renders it, and neither list may hold an entry
// that the table lacks. The line that follows a usage error is in both.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "tests/support/files.h"

namespace rankset {

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(const std::string& s) {
  std::size_t from = s.find_first_not_of(' ');
  return from == std::string::npos ? "" : s.substr(from, s.find_last_not_of(' ') + 1 - from);
}

// The lines after the line `heading` up to the next line for which
// `ends(line)` holds.
template <class Ends>
std::vector<std::string> section(const std::string& text, const std::string& heading, Ends ends) {
  std::vector<std::string> all = lines_of(text), part;
  bool inside = false;
  for (const std::string& line : all) {
    if (inside && ends(line)) break;
    if (inside) part.push_back(line);
    inside = inside || line == heading;
  }
  return part;
}

// Message m as the documentation shows it: each conversion replaced by its
// argument's word, with `mark` on both sides of the word.
std::string documented(const message_text& m, const std::string& mark) {
  std::string r;
  std::size_t k = 0;
  for (const char* f = m.format; *f != '\0';) {
    std::size_t length = 0;
    if (*f == '%' && message_checks::conversion_at(f, length) != message_checks::conversion::none) {
      r += mark + m.arguments[k++] + mark;
      f += length;
    } else {
      r += *f++;
    }
  }
  return r;
}

// `line` with every run of blanks as one blank, as a justified line would be
// without its widening.
std::string squeezed(const std::string& line) {
  std::string r;
  for (char c : line) {
    if (c != ' ' || r.empty() || r.back() != ' ') r += c;
  }
  return r;
}

// Whether some line of `lines` starts the tag `tag`, which ends a line: on
// that line alone, or wrapped onto the lines after it, as man wraps a tag
// wider than the page, at a blank or right after a hyphen. The lines that
// wrap are justified, their blanks widened; the tag's last line is not.
bool has_tag(const std::vector<std::string>& lines, const std::string& tag) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string shown = lines[i];
    if (shown == tag) return true;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      shown = squeezed(shown);
      if (shown.empty() || shown.size() >= tag.size() || tag.compare(0, shown.size(), shown) != 0) break;
      if (shown.back() != '-' || tag[shown.size()] == ' ') shown += ' ';
      shown += lines[j];
      if (shown == tag) return true;
    }
  }
  return false;
}

// The lines as one, every run of blanks and line ends as one blank, as
// justified and wrapped text has them.
std::string joined(const std::vector<std::string>& lines) {
  std::string r;
  for (const std::string& l : lines) {
    for (char c : l + ' ') {
      if (c != ' ' || (!r.empty() && r.back() != ' ')) r += c;
    }
  }
  return r;
}

// The README's rows read "| message | when | status |", with each argument
// in italics.
TEST(MessageDocs, EveryMessageIsARowOfTheReadmesErrors) {
  std::vector<std::string> errors =
      section(read_file(RANKSET_README), "### Errors", [](const std::string& l) { return l.rfind("## ", 0) == 0; });
  ASSERT_FALSE(errors.empty()) << "no '### Errors' section in the README";
  std::vector<std::string> rows;
  for (const std::string& line : errors) {
    if (line.rfind("| ", 0) == 0 && line.rfind("| message |", 0) != 0) rows.push_back(line);
  }
  for (const message_text& m : messages) {
    std::string message = "| " + documented(m, "*") + " |";
    bool found = false;
    for (const std::string& row : rows) found = found || row.rfind(message, 0) == 0;
    EXPECT_TRUE(found) << "no row starting '" << message << "'";
  }
  EXPECT_EQ(rows.size(), message_count) << "the README lists messages that the table lacks";
  EXPECT_NE(joined(errors).find(std::string("`") + usage_hint + "`"), std::string::npos);
}

// DIAGNOSTICS as man renders it, without hyphenation and on lines wide
// enough for most tags; each message is a tag that starts a line and ends
// one, wrapped if it is wider still. The page's own source counts the tags.
TEST(MessageDocs, EveryMessageIsATagOfTheManualPagesDiagnostics) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  std::string rendered;
  if (std::FILE* p = popen("LC_ALL=C MANWIDTH=160 MANROFFOPT=-rHY=0 man -l '" RANKSET_MAN_PAGE "' 2>/dev/null", "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) rendered.append(buf, n);
    pclose(p);
  }
  std::vector<std::string> diagnostics =
      section(rendered, "DIAGNOSTICS", [](const std::string& l) { return !l.empty() && l[0] != ' '; });
  ASSERT_FALSE(diagnostics.empty()) << "no DIAGNOSTICS section in the rendered page";
  std::vector<std::string> lines;
  for (const std::string& line : diagnostics) lines.push_back(trimmed(line));
  for (const message_text& m : messages) {
    EXPECT_TRUE(has_tag(lines, documented(m, ""))) << "no tag '" << documented(m, "") << "'";
  }
  EXPECT_NE(joined(diagnostics).find(std::string("\"") + usage_hint + "\""), std::string::npos);

  std::vector<std::string> source =
      section(read_file(RANKSET_MAN_PAGE), ".SH DIAGNOSTICS", [](const std::string& l) { return l.rfind(".SH ", 0) == 0; });
  std::size_t tags = 0;
  for (const std::string& line : source) tags += line == ".TP";
  EXPECT_EQ(tags, message_count) << "DIAGNOSTICS lists messages that the table lacks";
}

}  // namespace

}  // namespace rankset

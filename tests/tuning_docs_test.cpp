// The design notes' table of settings against the tuning header: every
// setting the table quotes has the header's value, and every setting of
// the header is in the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>

#include "multiset/tuning.h"
#include "tests/support/files.h"

namespace rankset {

namespace {

// The header's settings by name, as the build being tested has them. The
// test runs on the program's own build, whose cache variables are at
// their defaults in CI.
const std::map<std::string, int64_t> header_settings = {
    {"lockstep_min_size", lockstep_min_size},
    {"prefetch_min_size", prefetch_min_size},
    {"read_ahead_min_size", read_ahead_min_size},
    {"large_min_size", large_min_size},
    {"search_path_capacity", search_path_capacity},
    {"few_max", few_max},
    {"lockstep_lanes", lockstep_lanes},
    {"lane_chunk", lane_chunk},
    {"batch_capacity", batch_capacity},
    {"capture_share", capture_share},
    {"read_ahead_group", read_ahead_group},
    {"read_ahead_large_group", read_ahead_large_group},
    {"cache_walks_max", cache_walks_max},
    {"recent_search_bits", recent_search_bits},
    {"groups_unlooked", groups_unlooked},
};

// The rows "| `name` | value | ..." of the section "## Settings".
std::map<std::string, int64_t> quoted_settings(const std::string& notes) {
  std::map<std::string, int64_t> quoted;
  auto start = notes.find("\n## Settings\n");
  if (start == std::string::npos) return quoted;
  auto end = notes.find("\n## ", start + 1);
  std::string section = notes.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::regex row(R"(\n\| `([a-z_]+)` \| ([0-9]+) \|)");
  for (std::sregex_iterator i(section.begin(), section.end(), row), none; i != none; ++i) {
    quoted[(*i)[1]] = std::stoll((*i)[2]);
  }
  return quoted;
}

TEST(TuningDocs, TheDesignNotesQuoteTheHeadersSettings) {
  std::string notes = read_file(RANKSET_DESIGN_NOTES);
  ASSERT_FALSE(notes.empty()) << RANKSET_DESIGN_NOTES;
  auto quoted = quoted_settings(notes);
  for (const auto& [name, value] : header_settings) {
    auto it = quoted.find(name);
    if (it == quoted.end()) {
      ADD_FAILURE() << name << " is not in the design notes' table of settings";
      continue;
    }
    EXPECT_EQ(it->second, value) << name << ": the notes say " << it->second << ", the header " << value;
  }
  for (const auto& [name, value] : quoted) {
    EXPECT_TRUE(header_settings.count(name)) << name << " in the notes is no setting of the header";
  }
}

}  // namespace

}  // namespace rankset

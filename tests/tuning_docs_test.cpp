// The design notes' table of settings against the tuning header: every
// setting the table quotes has the header's value, and every setting of
// the header is in the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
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
    {"large_pages_from", static_cast<int64_t>(large_pages_from)},
    {"few_max", few_max},
    {"lockstep_lanes", lockstep_lanes},
    {"copy_search_lanes", copy_search_lanes},
    {"lane_chunk", lane_chunk},
    {"batch_capacity", batch_capacity},
    {"capture_share", capture_share},
    {"read_ahead_group", read_ahead_group},
    {"read_ahead_large_group", read_ahead_large_group},
    {"read_ahead_hot_group", read_ahead_hot_group},
    {"cache_walks_max", cache_walks_max},
    {"recent_search_bits", recent_search_bits},
    {"groups_unlooked", groups_unlooked},
    {"hot_share_num", hot_share_num},
    {"hot_share_den", hot_share_den},
    {"hot_regime_ops", hot_regime_ops},
};

// The rows "| `name` | value | ..." of the section "## Settings".
std::map<std::string, int64_t> quoted_settings(const std::string& notes) {
  std::map<std::string, int64_t> quoted;
  auto start = notes.find("\n## Settings\n");
  if (start == std::string::npos) return quoted;
  auto end = notes.find("\n## ", start + 1);
  std::string section = notes.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::istringstream lines(section);
  for (std::string line; std::getline(lines, line);) {
    // | `name` | digits | ...
    if (line.rfind("| `", 0) != 0) continue;
    auto name_end = line.find("` | ", 3);
    if (name_end == std::string::npos) continue;
    auto value_end = line.find(" |", name_end + 4);
    std::string value = line.substr(name_end + 4, value_end - (name_end + 4));
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) continue;
    quoted[line.substr(3, name_end - 3)] = std::stoll(value);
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

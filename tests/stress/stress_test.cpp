// Stress through the real binary: each generated text of at least 20 MiB
// goes to rankset's standard input, and its standard output must equal the
// reference's byte for byte, with the expected exit status and message.
// The texts keep within the tests' capacity, 100002 values; the one that
// fills the store and one value more runs rankset with --capacity 100002,
// the others at the default capacity, which prints the same for them.
// These runs carry the CTest label `stress`, so a quick run can leave them out.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "streams/byte_source.h"
#include "tests/support/first_difference.h"
#include "tests/support/name_of_case.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/stress_generator.h"
#include "tests/support/test_store.h"

namespace rankset {

namespace stress {
void PrintTo(const Profile& p, std::ostream* os) { *os << p.name; }
}  // namespace stress

namespace {

class Stress : public ScratchFolder, public ::testing::WithParamInterface<stress::Profile> {};

TEST_P(Stress, BinaryMatchesTheReferenceByteForByte) {
  stress::Generated g = stress::generate(GetParam(), test_capacity);
  ASSERT_GE(g.input.size(), 20 * stress::mib);
  ASSERT_GT(g.expected.size(), 10 * BSZ) << "the output should cross many blocks";
  write_file(dir + "/in", g.input);
  const std::string capacity = GetParam().overfill ? " --capacity " + std::to_string(test_capacity) : "";
  std::string cmd = "'" RANKSET_BINARY "'" + capacity + " <'" + dir + "/in' >'" + dir + "/out' 2>'" + dir + "/err'";
  int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  std::string out = read_file(dir + "/out");
  EXPECT_EQ(out.size(), g.expected.size());
  EXPECT_TRUE(out == g.expected) << first_difference(out, g.expected);
  EXPECT_EQ(WEXITSTATUS(raw), g.status);
  EXPECT_EQ(read_file(dir + "/err"), g.message.empty() ? "" : "rankset: " + g.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Profiles, Stress, ::testing::ValuesIn(stress::profiles), name_of_case());

}  // namespace

}  // namespace rankset

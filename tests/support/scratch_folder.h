// A test fixture that gives each test a fresh folder, removed afterwards,
// for the files the runs of the binary read and write. The folder is made
// under TMPDIR, or /tmp when that is unset or empty, as other programs
// place their temporary files.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/files.h"

namespace rankset {

class ScratchFolder : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/rankset-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr) << "cannot make a folder from " << pattern;
    dir = name.data();
  }
  void TearDown() override {
    if (dir.empty()) return;  // defensive: SetUp failed before making it
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    EXPECT_FALSE(error) << "cannot remove " << dir << ": " << error.message();
  }
};

}  // namespace rankset

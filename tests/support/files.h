// Whole files read and written as bytes, for the tests that hand files to
// the binary or compare documents and seeds with what the code holds.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace rankset {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

}  // namespace rankset

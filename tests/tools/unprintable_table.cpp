// unprintable_table: writes the table of driver/unprintable.h, the ranges
// of code points past ASCII that the C library counts as not printable
// under the C.UTF-8 locale, to standard output. The messages quote a name
// with those characters escaped; rerun this when the C library's Unicode
// data should be followed to a newer version, and replace the table:
//
//   build/release/tests/unprintable_table > driver/unprintable.h
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <utility>
#include <vector>

int main() {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
    std::fputs("unprintable_table: no C.UTF-8 locale here\n", stderr);
    return 1;
  }
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (uint32_t c = 0x80; c <= 0x10ffff; ++c) {
    if (std::iswprint(static_cast<wint_t>(c))) continue;
    if (!ranges.empty() && ranges.back().second + 1 == c) {
      ranges.back().second = c;
    } else {
      ranges.emplace_back(c, c);
    }
  }
  std::printf(
      "// The code points past ASCII that a message escapes as not printable:\n"
      "// the ranges, in order, of those the C library counts as not printable\n"
      "// under the C.UTF-8 locale (tests/tools/unprintable_table.cpp writes this\n"
      "// file).\n"
      "#pragma once\n\n"
      "#include <cstdint>\n\n"
      "namespace rankset {\n\n"
      "struct code_point_range {\n"
      "  uint32_t first, last;\n"
      "};\n\n"
      "// clang-format off\n"
      "inline constexpr code_point_range unprintable_ranges[] = {\n");
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::printf("%s{0x%05x, 0x%05x},%s", i % 4 == 0 ? "    " : " ", static_cast<unsigned>(ranges[i].first),
                static_cast<unsigned>(ranges[i].second), i % 4 == 3 || i + 1 == ranges.size() ? "\n" : "");
  }
  std::printf(
      "};\n"
      "// clang-format on\n\n"
      "}  // namespace rankset\n");
  return 0;
}

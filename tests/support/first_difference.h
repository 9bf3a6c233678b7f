// Where two outputs first differ, said so that a failure of a long output
// can be read: the byte offset, both sizes, the line and the text of both
// around the first difference.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace rankset {

inline std::string first_difference(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  std::size_t line_start = i == 0 ? std::string::npos : want.rfind('\n', i - 1);
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  const auto line = 1 + std::count(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
  // From the start of the line, or 40 bytes before the difference on a
  // long line, to 20 bytes past it.
  const std::size_t from = std::max(line_start, i < 40 ? 0 : i - 40);
  auto quoted = [from, i](const std::string& s) {
    return '"' + (from < s.size() ? s.substr(from, i + 20 - from) : std::string()) + '"';
  };
  return "output differs at byte " + std::to_string(i) + " (got " + std::to_string(got.size()) + " bytes, want " +
         std::to_string(want.size()) + "), answer line " + std::to_string(line) + ": got " + quoted(got) + ", want " +
         quoted(want);
}

}  // namespace rankset

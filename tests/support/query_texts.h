// Operation texts of many queries, for runs whose output crosses several
// blocks: inserts of values spread over the 32-bit range, then queries
// whose answers vary from line to line, so that a lost, repeated or
// reordered byte shows. One operation a line; the expected answers come
// from the reference model (tests/support/reference_model.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rankset {

namespace query_texts {

// `count` inserts of distinct values spread over the whole 32-bit range,
// negative and positive, of every width.
inline std::string spread_inserts(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    int32_t v = static_cast<int32_t>(int64_t{i} * 2147483 % 4294967291 - 1073741823) * (i % 2 ? 1 : -1);
    text += "1 " + std::to_string(v) + "\n";
  }
  return text;
}

// `count` queries taking the op codes of `kinds` in turn. A k-th query asks
// for k from 0 to 1002, so past the ends of a store of 1000 values too; the
// other queries search for values spread over the whole 32-bit range.
inline std::string queries(int count, std::string_view kinds) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char op = kinds[static_cast<std::size_t>(i) % kinds.size()];
    text += op;
    text += ' ';
    text += std::to_string(op == '4' ? i % 1003 : int64_t{i} * 1000003 % 4294967291 - 2147483645);
    text += '\n';
  }
  return text;
}

// `operations`, one a line, after their count.
inline std::string counted(const std::string& operations) {
  std::size_t lines = 0;
  for (char c : operations) lines += c == '\n';
  return std::to_string(lines) + "\n" + operations;
}

}  // namespace query_texts

}  // namespace rankset

// In-memory read and write functions for byte sources and sinks: the input
// is a string delivered in chunks of a chosen size (so tests can place block
// boundaries anywhere), and the output is appended to a string. Writes can be
// made to fail from a chosen call on, to exercise the error paths, and the
// input counts the reads asked for after it has reported its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace rankset {

struct memory_input {
  std::string_view data;
  std::size_t chunk = static_cast<std::size_t>(-1);  // largest read to deliver
  int fail_with = 0;                                 // errno-style code returned once the data is used up
  bool ended = false;                                // a read has returned 0 or -1
  std::size_t calls_after_end = 0;                   // reads asked for after that

  static long read(void* ctx, char* buf, std::size_t cap, int* err) {
    auto& self = *static_cast<memory_input*>(ctx);
    if (self.ended) ++self.calls_after_end;  // not run: counts a fault the tests check is absent
    if (self.data.empty()) {
      self.ended = true;
      if (self.fail_with == 0) return 0;
      *err = self.fail_with;
      return -1;
    }
    std::size_t n = std::min({cap, self.chunk, self.data.size()});
    std::copy_n(self.data.data(), n, buf);
    self.data.remove_prefix(n);
    return static_cast<long>(n);
  }
};

struct memory_output {
  std::string text;
  std::size_t writes = 0;   // calls made, including failed ones
  std::size_t fail_at = 0;  // 1-based call that fails; 0 never fails
  int fail_with = 0;        // errno-style code of the failure

  static bool write(void* ctx, const char* buf, std::size_t len, int* err) {
    auto& self = *static_cast<memory_output*>(ctx);
    ++self.writes;
    if (self.fail_at != 0 && self.writes >= self.fail_at) {
      *err = self.fail_with;
      return false;
    }
    self.text.append(buf, len);
    return true;
  }
};

}  // namespace rankset

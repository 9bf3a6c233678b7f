// What the system says of the process's own mappings, for the tests of the
// reservations and their large-page advice: the address space mapped, and
// whether the mapping holding an address was advised to take large pages.
// Linux only, from /proc/self; elsewhere they report that they cannot tell.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace rankset {

// Whether the system hands out large pages on request (Linux's transparent
// huge pages in "madvise" or "always" mode).
inline bool large_pages_on_request() {
  std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(f, modes);
  return modes.find("[madvise]") != std::string::npos || modes.find("[always]") != std::string::npos;
}

// The process's mapped address space in KiB (VmSize), or nothing.
inline std::optional<int64_t> mapped_kib() {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7));
  }
  return std::nullopt;
}

// Whether the mapping that holds `at` is advised to take large pages (its
// VmFlags hold "hg"); nothing when no mapping holds it or smaps cannot be
// read.
inline std::optional<bool> advised_for_large_pages(const void* at) {
  const auto a = reinterpret_cast<std::uintptr_t>(at);
  std::ifstream f("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(f, line);) {
    unsigned long long begin = 0, end = 0;
    // A mapping's first line starts "begin-end " in hex; its other lines
    // start with a name and a colon, which never reads as two numbers.
    if (std::sscanf(line.c_str(), "%llx-%llx ", &begin, &end) == 2) {
      inside = a >= begin && a < end;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) {
      std::istringstream flags(line.substr(8));
      for (std::string flag; flags >> flag;) {
        if (flag == "hg") return true;
      }
      return false;
    }
  }
  return std::nullopt;
}

}  // namespace rankset

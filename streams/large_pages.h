// Advice that a large part of the store's memory be backed by large pages,
// where the system takes such advice. The store's pool is far larger than
// the cache once many values are stored, and a walk through it needs a
// page's address translation at nearly every level: with 2 MiB pages the
// translations of a whole large store stay in the processor's buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rankset {

// The bytes of the whole large pages inside [begin, begin + bytes): the
// first boundary of `page` bytes at or after begin, and the number of bytes
// up to the last boundary at or before the end, 0 when no whole page fits.
struct page_range {
  std::uintptr_t begin;
  std::size_t bytes;
};
inline page_range whole_pages_inside(std::uintptr_t begin, std::size_t bytes, std::size_t page) {
  std::uintptr_t first = (begin + page - 1) / page * page;
  std::uintptr_t end = (begin + bytes) / page * page;
  if (first < begin || end <= first) return {first, 0};  // wrapped past the top of the address space, or no page
  return {first, static_cast<std::size_t>(end - first)};
}

// The large pages' size where the system has them (2 MiB on Linux), and
// the alignment a block takes to start its large pages where asked.
inline constexpr std::size_t large_page_bytes = std::size_t{1} << 21;

// The first address at or after `base` at which a block whose large pages
// are to begin `large_from` bytes into it can start: one with
// start + large_from on a boundary of `page` bytes. It lies within one
// `page` of base.
inline std::uintptr_t start_for_large_pages(std::uintptr_t base, std::size_t large_from, std::size_t page) {
  std::uintptr_t boundary = (base + large_from + page - 1) / page * page;
  return boundary - large_from;
}

// Asks that the whole 2 MiB pages inside [begin, begin + bytes) be large
// pages when they are first touched: on Linux with madvise, elsewhere not at
// all. It is only advice: what the memory holds and how it is used stay as
// they are, and a refusal changes nothing.
void advise_large_pages(void* begin, std::size_t bytes) noexcept;

}  // namespace rankset

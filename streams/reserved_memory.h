// Memory for the store, taken once from the system before the first run:
// address space whose pages the system provides, zeroed, only as they are
// first touched, so that a run uses what its stored values need, whatever
// the capacity it reserved.
#pragma once

#include <cstddef>

namespace rankset {

// Reserves `bytes` (at least 1) of readable and writable memory, zeroed and
// aligned to a page: anonymous mmap without a claim on swap
// (MAP_NORESERVE) on POSIX, VirtualAlloc elsewhere. Returns null and sets
// `error` to an errno-style code when the system refuses.
void* reserve_memory(std::size_t bytes, int& error) noexcept;

// The same, placed where the system has large pages (Linux) so that the
// block's part from `large_from` bytes on, a whole number of small pages,
// starts on a large page: it reserves a large page and a small one more of
// address space and gives back what lies before and after the block. Where the address
// space has no room for the extra, the block is reserved as reserve_memory
// reserves it, unplaced. Either way it is given back by release_memory.
void* reserve_memory_for_large_pages(std::size_t bytes, std::size_t large_from, int& error) noexcept;

// Gives back what reserve_memory returned for the same `bytes`.
void release_memory(void* at, std::size_t bytes) noexcept;

}  // namespace rankset

// The store's memory from the system: anonymous mmap on POSIX,
// VirtualAlloc on Windows.
#include "streams/reserved_memory.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cstdint>

#include "streams/large_pages.h"
#endif

namespace rankset {

#ifdef _WIN32

// Committed as well as reserved, so that no page can fail once handed out;
// the system still provides each page only when it is first touched. Its
// refusals all come down to too little memory or address space.
void* reserve_memory(std::size_t bytes, int& error) noexcept {
  void* at = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (at == nullptr) error = ENOMEM;
  return at;
}

void release_memory(void* at, std::size_t) noexcept { VirtualFree(at, 0, MEM_RELEASE); }

#else

#if !defined(MAP_ANONYMOUS) && defined(MAP_ANON)
#define MAP_ANONYMOUS MAP_ANON
#endif
#ifndef MAP_NORESERVE
#define MAP_NORESERVE 0
#endif

// MAP_NORESERVE: a large capacity claims no swap up front, so a machine
// starts a run whose store it could not hold whole, and the pages come as
// values are stored.
void* reserve_memory(std::size_t bytes, int& error) noexcept {
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at != MAP_FAILED) return at;
  error = errno;
  return nullptr;
}

void release_memory(void* at, std::size_t bytes) noexcept { munmap(at, bytes); }

#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)

// The block takes its own pages, rounded up, and one large page and one
// small page more: its start, placed within the large page past the first
// small page, always leaves some of the extra before it and after it to
// give back.
void* reserve_memory_for_large_pages(std::size_t bytes, std::size_t large_from, int& error) noexcept {
  const auto small_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  assert(large_from % small_page == 0 && "the large part starts on a small page");
  const std::size_t extra = large_page_bytes + small_page;
  if (bytes > SIZE_MAX - extra - small_page) return reserve_memory(bytes, error);
  const std::size_t own = (bytes + small_page - 1) / small_page * small_page;
  const std::size_t wide_bytes = own + extra;
  int no_room = 0;
  void* wide = reserve_memory(wide_bytes, no_room);
  if (wide == nullptr) return reserve_memory(bytes, error);
  const auto base = reinterpret_cast<std::uintptr_t>(wide);
  const std::uintptr_t at = start_for_large_pages(base + small_page, large_from, large_page_bytes);
  assert(at > base && at + own < base + wide_bytes);
  munmap(wide, at - base);
  munmap(reinterpret_cast<void*>(at + own), base + wide_bytes - (at + own));
  return reinterpret_cast<void*>(at);
}

#else

// No large pages on request (Windows' need a privilege a filter does not
// have): nothing to place for.
void* reserve_memory_for_large_pages(std::size_t bytes, std::size_t, int& error) noexcept {
  return reserve_memory(bytes, error);
}

#endif

}  // namespace rankset

// The store's memory from the system: anonymous mmap on POSIX,
// VirtualAlloc on Windows.
#include "streams/reserved_memory.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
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

}  // namespace rankset

// Large pages on request: Linux's madvise, and no-op elsewhere.
#include "streams/large_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rankset {

void advise_large_pages(void* begin, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  page_range r = whole_pages_inside(reinterpret_cast<std::uintptr_t>(begin), bytes, large_page_bytes);
  // A refusal (no such pages configured, an old kernel) leaves the pages as
  // they are, which is all there is to do about it.
  if (r.bytes != 0) (void)madvise(reinterpret_cast<void*>(r.begin), r.bytes, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace rankset

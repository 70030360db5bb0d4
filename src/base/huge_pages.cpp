#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

void adviseHugePages(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  if (bytes < kHugePageBlock) return;
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  // Only whole huge pages inside the block: the memory around it is not
  // the block's to advise.
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

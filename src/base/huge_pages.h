#pragma once

#include <cstddef>

// Asks the kernel to back the 2 MiB-aligned part of a large block with
// huge pages (Linux's madvise(MADV_HUGEPAGE); nothing elsewhere, and a
// refusal changes nothing). A large graph's blocks are touched first page by
// page as the reader fills them, and later read at random by the scene
// walk: in 4 KiB pages that is a fault per page (about 20,000 for a million
// nodes) and a TLB miss for most neighbour lookups; with huge pages the
// million-node layout is read faster (bench/RESULTS.md, "Figures behind the
// tuning constants"). Blocks below kHugePageBlock, where a huge page would
// hold more than the block needs, are left as they are.
inline constexpr size_t kHugePageBlock = size_t{4} << 20;

void adviseHugePages(void* block, size_t bytes);

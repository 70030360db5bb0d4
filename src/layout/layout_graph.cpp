#include "layout/layout_graph.h"

#include <cstddef>

void LayoutGraph::allocate(int32_t nodeCount, int32_t edgeCount, int64_t nodeSlots,
                           int64_t idSlots) {
  // A new block is in place before the old one goes, as with realloc; no
  // caller loads twice, but a second load is still whole.
  ids_ = HeapArray<int32_t>(static_cast<size_t>(idSlots));
  listStarts_ = HeapArray<int64_t>(static_cast<size_t>(nodeSlots) + 1);
  listStarts_[0] = 0;
  x_ = HeapArray<double>(static_cast<size_t>(nodeSlots));
  y_ = HeapArray<double>(static_cast<size_t>(nodeSlots));
  z_ = HeapArray<double>(static_cast<size_t>(nodeSlots));
  nodeCount_ = nodeCount;
  edgeCount_ = edgeCount;
}

void LayoutGraph::growNodes(int64_t nodeSlots) {
  size_t slots = static_cast<size_t>(nodeSlots);
  listStarts_.resize(slots + 1);
  x_.resize(slots);
  y_.resize(slots);
  z_.resize(slots);
}

int32_t* LayoutGraph::growIds(int64_t idSlots) {
  ids_.resize(static_cast<size_t>(idSlots));
  return ids_.data();
}

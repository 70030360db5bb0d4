#include "layout/layout_graph.h"

#include <algorithm>
#include <cstdlib>

#include "base/run_end.h"

namespace {

template <typename T>
T* allocateArray(int64_t count) {
  // Never ask for zero bytes: malloc(0) may return null, which would read as
  // a failure.
  size_t bytes = sizeof(T) * static_cast<size_t>(std::max<int64_t>(count, 1));
  void* block = std::malloc(bytes);
  if (block == nullptr) failOutOfMemory();
  return static_cast<T*>(block);
}

// Resizes `*array` to `count` elements; the old block stays in place, and
// owned, when that fails.
template <typename T>
void growArray(T** array, int64_t count) {
  void* block = std::realloc(*array, sizeof(T) * static_cast<size_t>(std::max<int64_t>(count, 1)));
  if (block == nullptr) failOutOfMemory();
  *array = static_cast<T*>(block);
}

}  // namespace

void buildGraph(LayoutGraph& graph, int64_t nodeCount, int64_t idSlots) {
  int32_t* idBuffer = allocateArray<int32_t>(idSlots);
  releaseNodeTable(&graph.nodeTable);
  graph.nodeTable = allocateArray<NodeEntry>(nodeCount);
  // Entry 0 holds the IdBuffer from the start, so the block is never without
  // an owner, even when the file turns out to have no node lines.
  graph.nodeTable[0].listLength = 0;
  graph.nodeTable[0].ids = idBuffer;
  graph.positionTable = allocateArray<PositionTable>(1);
  graph.positionTable->x = nullptr;
  graph.positionTable->y = nullptr;
  graph.positionTable->z = nullptr;
  graph.positionTable->x = allocateArray<double>(nodeCount);
  graph.positionTable->y = allocateArray<double>(nodeCount);
  graph.positionTable->z = allocateArray<double>(nodeCount);
}

void growGraph(LayoutGraph& graph, int64_t nodeCapacity) {
  growArray(&graph.nodeTable, nodeCapacity);
  growArray(&graph.positionTable->x, nodeCapacity);
  growArray(&graph.positionTable->y, nodeCapacity);
  growArray(&graph.positionTable->z, nodeCapacity);
}

void releaseNodeTable(NodeTable* table) {
  if (*table != nullptr) {
    if ((*table)[0].ids != nullptr) std::free((*table)[0].ids);
    std::free(*table);
  }
  *table = nullptr;
}

void releasePositionTable(PositionTable** table) {
  if (*table == nullptr) return;
  std::free((*table)->z);
  std::free((*table)->y);
  std::free((*table)->x);
  std::free(*table);
  *table = nullptr;
}

void releaseGraph(LayoutGraph& graph) {
  releasePositionTable(&graph.positionTable);
  releaseNodeTable(&graph.nodeTable);
}

#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "base/heap_array.h"

// The graph of one layout: for every node its position and the list of its
// neighbours. Node indices are 0-based places of the node lines in the file.
//
// The graph owns its memory and frees it when it goes; it moves but is never
// copied. The lists lie back to back in one id block (compressed sparse
// rows): node i's list is ids [listStart(i), listStart(i + 1)), its own index
// first, then its neighbours' indices (the file's 1-based ids less one) in
// the order of the line. Positions are three arrays, x, y and z.
//
// Only the reader builds a graph (the building calls below); after that only
// the fit writes into it, and only the coordinates.

// The three coordinate arrays of a graph, one element per node: a view, not
// an owner.
struct ConstPositionTable {
  const double* x;
  const double* y;
  const double* z;
};

struct PositionTable {
  double* x;
  double* y;
  double* z;
  operator ConstPositionTable() const { return {x, y, z}; }
};

class LayoutGraph {
 public:
  LayoutGraph() = default;
  // A moved-from graph is empty (no nodes, no blocks).
  LayoutGraph(LayoutGraph&& other) noexcept { *this = std::move(other); }
  LayoutGraph& operator=(LayoutGraph&& other) noexcept {
    nodeCount_ = std::exchange(other.nodeCount_, 0);
    edgeCount_ = std::exchange(other.edgeCount_, 0);
    listStarts_ = std::move(other.listStarts_);
    ids_ = std::move(other.ids_);
    x_ = std::move(other.x_);
    y_ = std::move(other.y_);
    z_ = std::move(other.z_);
    return *this;
  }

  int32_t nodeCount() const { return nodeCount_; }
  // The header's edge count, as declared: it only sizes the first id block.
  int32_t declaredEdgeCount() const { return edgeCount_; }

  // Node i's list, its own index first; at least one element.
  std::span<const int32_t> list(int32_t node) const {
    return {ids_.data() + listStarts_[static_cast<size_t>(node)],
            static_cast<size_t>(listLength(node))};
  }
  int32_t listLength(int32_t node) const {
    size_t i = static_cast<size_t>(node);
    return static_cast<int32_t>(listStarts_[i + 1] - listStarts_[i]);
  }
  // Where node i's list begins in the id block; listStart(nodeCount()) is
  // the end of the last list.
  int64_t listStart(int32_t node) const { return listStarts_[static_cast<size_t>(node)]; }
  std::span<const int32_t> ids() const {
    return {ids_.data(), static_cast<size_t>(nodeCount_ == 0 ? 0 : listStart(nodeCount_))};
  }

  PositionTable positions() { return {x_.data(), y_.data(), z_.data()}; }
  ConstPositionTable positions() const { return {x_.data(), y_.data(), z_.data()}; }

  // Building (the reader). Sets the counts and allocates room for
  // `nodeSlots` nodes and `idSlots` list ids, nothing cleared; node 0's list
  // starts at slot 0. A failed allocation ends the run (status 1, no
  // message), and the graph still frees what it holds.
  void allocate(int32_t nodeCount, int32_t edgeCount, int64_t nodeSlots, int64_t idSlots);
  // Room for `nodeSlots` nodes, more than before; what is held stays.
  void growNodes(int64_t nodeSlots);
  // Room for `idSlots` ids, more than before; lists are offsets, so they
  // stay valid. Returns the block's new start.
  int32_t* growIds(int64_t idSlots);
  int32_t* idBlock() { return ids_.data(); }
  // Node i's list ends at slot `end` (the next list begins there).
  void endList(int32_t node, int64_t end) { listStarts_[static_cast<size_t>(node) + 1] = end; }

 private:
  int32_t nodeCount_ = 0;
  int32_t edgeCount_ = 0;
  HeapArray<int64_t> listStarts_;  // nodeSlots + 1 entries
  HeapArray<int32_t> ids_;
  HeapArray<double> x_;
  HeapArray<double> y_;
  HeapArray<double> z_;
};

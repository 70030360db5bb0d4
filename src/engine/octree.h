#pragma once

#include <cstdint>
#include <vector>

class WorkerPool;

// A Barnes-Hut octree over points in 3D, as one flat array of cells in depth
// first order: a cell's first child, when it has children, is the cell right
// after it, and `next` is the cell after its whole subtree, so a walk needs
// no stack (go on to c + 1 to open a cell, jump to next to pass it by).
//
// Built from the points' Morton codes (21 bits an axis in the bounding
// cube), sorted with the node index as the tie: the tree is a function of
// the positions alone, whatever the number of threads. The points are kept
// in that sorted order too (`points`), so that the points of a leaf, and
// nodes near in space, lie near in memory.
struct OctreeCell {
  double x, y, z;  // centre of mass
  double mass;     // points below (each weighs 1)
  double width2;   // the cell's width, squared
  uint32_t next;   // the first cell after this subtree
  uint32_t first;  // a leaf's first point (in sorted order)
  uint32_t count;  // a leaf's points; 0 for a cell with children
};

struct Octree {
  std::vector<OctreeCell> cells;
  std::vector<uint32_t> leaves;  // the leaf cells, in order
  std::vector<uint32_t> order;   // sorted place -> node
  std::vector<double> points;    // x, y, z of each sorted place
  // Scratch kept between builds, so a build allocates nothing once warm.
  std::vector<uint64_t> keys, keysSwap;
  std::vector<uint32_t> orderSwap;
  std::vector<uint32_t> digitCounts;               // per sorting block and digit
  std::vector<double> blockBounds;                 // per block: low and high corner
  std::vector<std::vector<OctreeCell>> partCells;  // subtrees built side by side
  std::vector<std::vector<uint32_t>> partLeaves;
};

// The most points a leaf holds (unless they share one finest cell).
inline constexpr uint32_t kOctreeLeafSize = 16;

// Builds the tree of the n points xyz[3i .. 3i + 2].
void buildOctree(const std::vector<double>& xyz, uint32_t n, Octree& tree, WorkerPool& pool);

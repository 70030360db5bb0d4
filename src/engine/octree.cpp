#include "engine/octree.h"

#include <algorithm>
#include <cmath>

#include "engine/parallel_for.h"

namespace {

// The 21 low bits of v spread to every third bit.
uint64_t spreadBits(uint64_t v) {
  v &= 0x1fffff;
  v = (v | v << 32) & 0x1f00000000ffffULL;
  v = (v | v << 16) & 0x1f0000ff0000ffULL;
  v = (v | v << 8) & 0x100f00f00f00f00fULL;
  v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
  v = (v | v << 2) & 0x1249249249249249ULL;
  return v;
}

constexpr int kLevels = 21;

struct Moments {
  double x, y, z, mass;
};

// Whether the places [lo, hi) at `depth` make a leaf.
bool isLeaf(uint32_t lo, uint32_t hi, int depth) {
  return hi - lo <= kOctreeLeafSize || depth == kLevels;
}

// The end of the run of keys from `start` that share its prefix above `shift`.
uint32_t runEnd(const std::vector<uint64_t>& keys, uint32_t start, uint32_t hi, int shift) {
  const uint64_t child = keys[start] >> shift;
  return static_cast<uint32_t>(
      std::upper_bound(keys.begin() + start, keys.begin() + hi, child,
                       [shift](uint64_t value, uint64_t key) { return value < (key >> shift); }) -
      keys.begin());
}

void finishCell(OctreeCell& cell, const Moments& sum, double width, size_t next) {
  cell.x = sum.x / sum.mass;
  cell.y = sum.y / sum.mass;
  cell.z = sum.z / sum.mass;
  cell.mass = sum.mass;
  cell.width2 = width * width;
  cell.next = static_cast<uint32_t>(next);
}

// Builds a subtree into `cells` and `leaves`, numbering its cells from 0.
struct Builder {
  std::vector<OctreeCell>& cells;
  std::vector<uint32_t>& leaves;
  const std::vector<double>& points;
  const std::vector<uint64_t>& keys;

  // The cell for sorted places [lo, hi) at `depth`, and its subtree;
  // returns the summed positions and the mass.
  Moments build(uint32_t lo, uint32_t hi, int depth, double width) {
    const uint32_t index = static_cast<uint32_t>(cells.size());
    cells.push_back({});
    Moments sum{0, 0, 0, 0};
    if (isLeaf(lo, hi, depth)) {
      for (uint32_t i = lo; i < hi; ++i) {
        sum.x += points[size_t{i} * 3];
        sum.y += points[size_t{i} * 3 + 1];
        sum.z += points[size_t{i} * 3 + 2];
      }
      sum.mass = hi - lo;
      cells[index].first = lo;
      cells[index].count = hi - lo;
      leaves.push_back(index);
    } else {
      const int shift = 3 * (kLevels - 1 - depth);
      for (uint32_t start = lo; start < hi;) {
        const uint32_t end = runEnd(keys, start, hi, shift);
        const Moments m = build(start, end, depth + 1, width * 0.5);
        sum.x += m.x;
        sum.y += m.y;
        sum.z += m.z;
        sum.mass += m.mass;
        start = end;
      }
      cells[index].first = 0;
      cells[index].count = 0;
    }
    finishCell(cells[index], sum, width, cells.size());
    return sum;
  }
};

// The top of a large tree, down to kSplitDepth, as a list of steps: open a
// cell, a subtree built on its own (a part), close the cell last opened.
// Parts are built side by side, then the steps put them in place in the
// order a single build would have made, with the same sums in the same order.
constexpr int kSplitDepth = 2;
struct Step {
  enum Kind { open, part, close } kind;
  uint32_t lo, hi;
  int depth;
  double width;
};

void planTop(const std::vector<uint64_t>& keys, uint32_t lo, uint32_t hi, int depth, double width,
             std::vector<Step>& steps) {
  if (isLeaf(lo, hi, depth) || depth == kSplitDepth) {
    steps.push_back({Step::part, lo, hi, depth, width});
    return;
  }
  steps.push_back({Step::open, lo, hi, depth, width});
  const int shift = 3 * (kLevels - 1 - depth);
  for (uint32_t start = lo; start < hi;) {
    const uint32_t end = runEnd(keys, start, hi, shift);
    planTop(keys, start, end, depth + 1, width * 0.5, steps);
    start = end;
  }
  steps.push_back({Step::close, lo, hi, depth, width});
}

// The parts of the top's plan, each built on a worker into its own cells
// and leaves; returns their sums, in the plan's order.
std::vector<Moments> buildParts(Octree& tree, const std::vector<Step>& steps, WorkerPool& pool) {
  std::vector<uint32_t> parts;
  for (uint32_t i = 0; i < steps.size(); ++i) {
    if (steps[i].kind == Step::part) parts.push_back(i);
  }
  if (tree.partCells.size() < parts.size()) {
    tree.partCells.resize(parts.size());
    tree.partLeaves.resize(parts.size());
  }
  std::vector<Moments> partSums(parts.size());
  forBlocks(pool, static_cast<int64_t>(parts.size()), 1, [&](int64_t p, int64_t, int64_t) {
    const Step& step = steps[parts[static_cast<size_t>(p)]];
    std::vector<OctreeCell>& cells = tree.partCells[static_cast<size_t>(p)];
    std::vector<uint32_t>& leaves = tree.partLeaves[static_cast<size_t>(p)];
    cells.clear();
    leaves.clear();
    partSums[static_cast<size_t>(p)] = Builder{cells, leaves, tree.points, tree.keys}.build(
        step.lo, step.hi, step.depth, step.width);
  });
  return partSums;
}

void buildCells(Octree& tree, uint32_t n, double width, WorkerPool& pool) {
  if (n < (1u << 12)) {
    Builder{tree.cells, tree.leaves, tree.points, tree.keys}.build(0, n, 0, width);
    return;
  }
  std::vector<Step> steps;
  planTop(tree.keys, 0, n, 0, width, steps);
  const std::vector<Moments> partSums = buildParts(tree, steps, pool);
  // The open cells, each with the sums of its children so far.
  struct Open {
    uint32_t index;
    Moments sum;
  };
  std::vector<Open> stack;
  size_t part = 0;
  for (const Step& step : steps) {
    if (step.kind == Step::open) {
      stack.push_back({static_cast<uint32_t>(tree.cells.size()), {0, 0, 0, 0}});
      tree.cells.push_back({});
      continue;
    }
    Moments done;
    if (step.kind == Step::part) {
      const uint32_t base = static_cast<uint32_t>(tree.cells.size());
      for (OctreeCell cell : tree.partCells[part]) {
        cell.next += base;
        tree.cells.push_back(cell);
      }
      for (uint32_t leaf : tree.partLeaves[part]) tree.leaves.push_back(leaf + base);
      done = partSums[part++];
    } else {
      Open top = stack.back();
      stack.pop_back();
      OctreeCell& cell = tree.cells[top.index];
      cell.first = 0;
      cell.count = 0;
      finishCell(cell, top.sum, step.width, tree.cells.size());
      done = top.sum;
    }
    if (!stack.empty()) {
      Moments& sum = stack.back().sum;
      sum.x += done.x;
      sum.y += done.y;
      sum.z += done.z;
      sum.mass += done.mass;
    }
  }
}

}  // namespace

namespace {

constexpr int64_t kSortBlock = 1 << 12;

// The points' bounding box, from each block's own box.
void boundsOf(const std::vector<double>& xyz, uint32_t n, Octree& tree, WorkerPool& pool,
              double lo[3], double hi[3]) {
  const int64_t blocks = blockCount(n, kSortBlock);
  tree.blockBounds.resize(static_cast<size_t>(blocks) * 6);
  forBlocks(pool, n, kSortBlock, [&](int64_t begin, int64_t end, int64_t b) {
    double* bound = tree.blockBounds.data() + b * 6;
    for (size_t k = 0; k < 3; ++k)
      bound[k] = bound[3 + k] = xyz[static_cast<size_t>(begin) * 3 + k];
    for (int64_t i = begin + 1; i < end; ++i) {
      for (size_t k = 0; k < 3; ++k) {
        const double v = xyz[static_cast<size_t>(i) * 3 + k];
        bound[k] = std::min(bound[k], v);
        bound[3 + k] = std::max(bound[3 + k], v);
      }
    }
  });
  for (size_t k = 0; k < 3; ++k) {
    lo[k] = tree.blockBounds[k];
    hi[k] = tree.blockBounds[3 + k];
    for (int64_t b = 1; b < blocks; ++b) {
      lo[k] = std::min(lo[k], tree.blockBounds[static_cast<size_t>(b) * 6 + k]);
      hi[k] = std::max(hi[k], tree.blockBounds[static_cast<size_t>(b) * 6 + 3 + k]);
    }
  }
}

// Each point's Morton code in the cube of `width` from `lo`, and the
// identity order.
void mortonCodes(const std::vector<double>& xyz, uint32_t n, const double lo[3], double width,
                 Octree& tree, WorkerPool& pool) {
  const double cells = static_cast<double>(1u << kLevels);
  const double toCell = cells / width;
  tree.keys.resize(n);
  tree.keysSwap.resize(n);
  tree.order.resize(n);
  tree.orderSwap.resize(n);
  forBlocks(pool, n, 8192, [&](int64_t begin, int64_t end, int64_t) {
    for (int64_t i = begin; i < end; ++i) {
      uint64_t code = 0;
      for (int k = 0; k < 3; ++k) {
        double c = (xyz[static_cast<size_t>(i) * 3 + static_cast<size_t>(k)] - lo[k]) * toCell;
        c = std::min(std::max(c, 0.0), cells - 1);
        code |= spreadBits(static_cast<uint64_t>(c)) << (2 - k);
      }
      tree.keys[static_cast<size_t>(i)] = code;
      tree.order[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
    }
  });
}

// Least significant digit first, 8 bits a pass, each pass stable: the
// order is by code, then by node index. Each block of keys counts its
// digits, the places follow digit by digit and block by block, and each
// block then puts its keys in place in its own order: the same order as
// one pass over all keys. A pass whose digit is the same for every key is
// skipped.
void sortByCode(uint32_t n, Octree& tree, WorkerPool& pool) {
  const int64_t blocks = blockCount(n, kSortBlock);
  tree.digitCounts.resize(static_cast<size_t>(blocks) * 256);
  for (int shift = 0; shift < 64; shift += 8) {
    forBlocks(pool, n, kSortBlock, [&](int64_t begin, int64_t end, int64_t b) {
      uint32_t* counts = tree.digitCounts.data() + b * 256;
      std::fill(counts, counts + 256, 0u);
      for (int64_t i = begin; i < end; ++i)
        ++counts[(tree.keys[static_cast<size_t>(i)] >> shift) & 0xff];
    });
    bool single = false;
    uint32_t place = 0;
    for (size_t d = 0; d < 256; ++d) {
      uint32_t total = 0;
      for (int64_t b = 0; b < blocks; ++b) {
        uint32_t& count = tree.digitCounts[static_cast<size_t>(b) * 256 + d];
        const uint32_t c = count;
        count = place;
        place += c;
        total += c;
      }
      single = single || total == n;
    }
    if (single) continue;
    forBlocks(pool, n, kSortBlock, [&](int64_t begin, int64_t end, int64_t b) {
      uint32_t* places = tree.digitCounts.data() + b * 256;
      for (int64_t i = begin; i < end; ++i) {
        const size_t from = static_cast<size_t>(i);
        const uint32_t at = places[(tree.keys[from] >> shift) & 0xff]++;
        tree.keysSwap[at] = tree.keys[from];
        tree.orderSwap[at] = tree.order[from];
      }
    });
    tree.keys.swap(tree.keysSwap);
    tree.order.swap(tree.orderSwap);
  }
}

}  // namespace

void buildOctree(const std::vector<double>& xyz, uint32_t n, Octree& tree, WorkerPool& pool) {
  tree.cells.clear();
  tree.leaves.clear();
  if (n == 0) return;
  double lo[3], hi[3];
  boundsOf(xyz, n, tree, pool, lo, hi);
  double width = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  if (!(width > 0)) width = 1;
  mortonCodes(xyz, n, lo, width, tree, pool);
  sortByCode(n, tree, pool);
  tree.points.resize(size_t{n} * 3);
  forBlocks(pool, n, 8192, [&](int64_t begin, int64_t end, int64_t) {
    for (int64_t i = begin; i < end; ++i) {
      const size_t node = tree.order[static_cast<size_t>(i)];
      for (size_t k = 0; k < 3; ++k)
        tree.points[static_cast<size_t>(i) * 3 + k] = xyz[node * 3 + k];
    }
  });
  buildCells(tree, n, width, pool);
}

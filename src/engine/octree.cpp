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

struct Builder {
  Octree& tree;
  const std::vector<uint64_t>& keys;

  // The cell for sorted places [lo, hi) at `depth`, and its subtree;
  // returns the summed positions and the mass.
  Moments build(uint32_t lo, uint32_t hi, int depth, double width) {
    const uint32_t index = static_cast<uint32_t>(tree.cells.size());
    tree.cells.push_back({});
    Moments sum{0, 0, 0, 0};
    if (hi - lo <= kOctreeLeafSize || depth == kLevels) {
      for (uint32_t i = lo; i < hi; ++i) {
        sum.x += tree.points[size_t{i} * 3];
        sum.y += tree.points[size_t{i} * 3 + 1];
        sum.z += tree.points[size_t{i} * 3 + 2];
      }
      sum.mass = hi - lo;
      tree.cells[index].first = lo;
      tree.cells[index].count = hi - lo;
    } else {
      const int shift = 3 * (kLevels - 1 - depth);
      uint32_t start = lo;
      while (start < hi) {
        const uint64_t child = keys[start] >> shift;
        // The end of this child's run: the first key past its prefix.
        const uint32_t end =
            static_cast<uint32_t>(std::upper_bound(keys.begin() + start, keys.begin() + hi, child,
                                                   [shift](uint64_t value, uint64_t key) {
                                                     return value < (key >> shift);
                                                   }) -
                                  keys.begin());
        const Moments m = build(start, end, depth + 1, width * 0.5);
        sum.x += m.x;
        sum.y += m.y;
        sum.z += m.z;
        sum.mass += m.mass;
        start = end;
      }
      tree.cells[index].first = 0;
      tree.cells[index].count = 0;
    }
    OctreeCell& cell = tree.cells[index];
    cell.x = sum.x / sum.mass;
    cell.y = sum.y / sum.mass;
    cell.z = sum.z / sum.mass;
    cell.mass = sum.mass;
    cell.width2 = width * width;
    cell.next = static_cast<uint32_t>(tree.cells.size());
    return sum;
  }
};

}  // namespace

void buildOctree(const std::vector<double>& xyz, uint32_t n, Octree& tree, WorkerPool& pool) {
  tree.cells.clear();
  if (n == 0) return;
  double lo[3] = {xyz[0], xyz[1], xyz[2]};
  double hi[3] = {xyz[0], xyz[1], xyz[2]};
  for (uint32_t i = 1; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      const double v = xyz[size_t{i} * 3 + static_cast<size_t>(k)];
      lo[k] = std::min(lo[k], v);
      hi[k] = std::max(hi[k], v);
    }
  }
  double width = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  if (!(width > 0)) width = 1;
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
  // Least significant digit first, 8 bits a pass, each pass stable: the
  // order is by code, then by node index. A pass whose digit is the same
  // for every key is skipped.
  for (int shift = 0; shift < 64; shift += 8) {
    uint32_t counts[257] = {};
    for (uint32_t i = 0; i < n; ++i) ++counts[((tree.keys[i] >> shift) & 0xff) + 1];
    bool single = false;
    for (int d = 1; d <= 256; ++d) single = single || counts[d] == n;
    if (single) continue;
    for (int d = 0; d < 256; ++d) counts[d + 1] += counts[d];
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t at = counts[(tree.keys[i] >> shift) & 0xff]++;
      tree.keysSwap[at] = tree.keys[i];
      tree.orderSwap[at] = tree.order[i];
    }
    tree.keys.swap(tree.keysSwap);
    tree.order.swap(tree.orderSwap);
  }
  tree.points.resize(size_t{n} * 3);
  forBlocks(pool, n, 8192, [&](int64_t begin, int64_t end, int64_t) {
    for (int64_t i = begin; i < end; ++i) {
      const size_t node = tree.order[static_cast<size_t>(i)];
      for (size_t k = 0; k < 3; ++k)
        tree.points[static_cast<size_t>(i) * 3 + k] = xyz[node * 3 + k];
    }
  });
  Builder builder{tree, tree.keys};
  builder.build(0, n, 0, width);
}

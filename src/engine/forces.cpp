/*
 * Computes the force on every node as repulsion from all other points, approximated through an
 * octree, minus the pull of its edges. Repulsion reads the tree's own copy of the points by sorted
 * place, while attraction reads xyz by node, so the tree must have been built from the same
 * positions. The constant factor of the repulsion is applied once per node, after the walk.
 */
#include "engine/forces.h"

#include <cmath>

#include "engine/parallel_for.h"

namespace {

struct Vec {
  double x, y, z;
};

// The repulsion felt by the point at sorted place `self`, up to C K^2.
template <int P>
double inversePower(double d2) {
  // The caller multiplies by the difference vector, so the force falls as 1/d for P = 1 and as
  // 1/d^2 for P = 2.
  if constexpr (P == 1)
    return 1 / d2;
  else
    return 1 / (d2 * std::sqrt(d2));
}

template <int P>
Vec repulsion(const Octree& tree, uint32_t self, double theta2) {
  const double px = tree.points[size_t{self} * 3];
  const double py = tree.points[size_t{self} * 3 + 1];
  const double pz = tree.points[size_t{self} * 3 + 2];
  Vec f{0, 0, 0};
  const OctreeCell* cells = tree.cells.data();
  const uint32_t end = static_cast<uint32_t>(tree.cells.size());
  for (uint32_t c = 0; c < end;) {
    const OctreeCell& cell = cells[c];
    const double dx = px - cell.x, dy = py - cell.y, dz = pz - cell.z;
    const double d2 = dx * dx + dy * dy + dz * dz;
    // Width over distance below theta, squared to avoid a root. With theta 0.5 and width 1,
    // distance 3 passes (1 < 2.25) and distance 2 does not (1 < 1). At d2 = 0 the test fails, so
    // the division is never by zero.
    if (cell.width2 < theta2 * d2) {
      const double s = cell.mass * inversePower<P>(d2);
      f.x += dx * s;
      f.y += dy * s;
      f.z += dz * s;
      c = cell.next;
    } else if (cell.count == 0) {
      // A cell without points of its own is opened by stepping to the following entry; next
      // instead jumps past everything beneath a cell.
      ++c;
    } else {
      const double* q = tree.points.data() + size_t{cell.first} * 3;
      for (uint32_t j = cell.first; j < cell.first + cell.count; ++j, q += 3) {
        const double ex = px - q[0], ey = py - q[1], ez = pz - q[2];
        const double e2 = ex * ex + ey * ey + ez * ez;
        // Coincident points exert no repulsion on each other, as 1 / e2 would be infinite.
        if (j == self || e2 == 0) continue;
        const double s = inversePower<P>(e2);
        f.x += ex * s;
        f.y += ey * s;
        f.z += ez * s;
      }
      c = cell.next;
    }
  }
  return f;
}

// The pull of node u's edges: |d|^2 / K along each, times the edge's weight
// in a weighted graph (a loop of its own, so that an unweighted graph's
// arithmetic is exactly the plain law's).
template <bool Weighted>
Vec attraction(const EngineGraph& g, const std::vector<double>& xyz, size_t u, double inverseK) {
  const double x = xyz[u * 3], y = xyz[u * 3 + 1], z = xyz[u * 3 + 2];
  Vec a{0, 0, 0};
  for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
    const size_t v = g.targets[e];
    const double dx = x - xyz[v * 3], dy = y - xyz[v * 3 + 1], dz = z - xyz[v * 3 + 2];
    double d = std::sqrt(dx * dx + dy * dy + dz * dz) * inverseK;
    if constexpr (Weighted) d *= g.weights[e];
    a.x += dx * d;
    a.y += dy * d;
    a.z += dz * d;
  }
  return a;
}

}  // namespace

void computeForces(const EngineGraph& g, const std::vector<double>& xyz, const Octree& tree,
                   const ForceModel& model, std::vector<double>& forces, WorkerPool& pool) {
  const uint32_t n = g.nodeCount;
  forces.resize(size_t{n} * 3);
  const double theta2 = model.theta * model.theta;
  // The extra K for power 2 makes both laws equal C K at distance K: with C = 0.2 and K = 2, 0.8 /
  // 2 and 1.6 / 4 are both 0.4.
  const double repulse = model.C * model.K * model.K * (model.power == 2 ? model.K : 1);
  const double inverseK = 1 / model.K;
  const bool weighted = g.weighted();
  // Over sorted places, so that consecutive points walk much the same cells.
  forBlocks(pool, n, 512, [&](int64_t begin, int64_t end, int64_t) {
    for (int64_t s = begin; s < end; ++s) {
      const uint32_t place = static_cast<uint32_t>(s);
      const size_t u = tree.order[place];
      const Vec r =
          model.power == 2 ? repulsion<2>(tree, place, theta2) : repulsion<1>(tree, place, theta2);
      const Vec a =
          weighted ? attraction<true>(g, xyz, u, inverseK) : attraction<false>(g, xyz, u, inverseK);
      forces[u * 3] = repulse * r.x - a.x;
      forces[u * 3 + 1] = repulse * r.y - a.y;
      forces[u * 3 + 2] = repulse * r.z - a.z;
    }
  });
}

#include "engine/stress.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "engine/parallel_for.h"
#include "engine/seeded_random.h"

namespace {

// The engine's coordinates are far from overflowing a square, and std::hypot
// is several times slower than this in the passes over every term.
inline double length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// Hop counts are kept in 16 bits: a pair further apart than this is left out.
constexpr uint16_t kFar = UINT16_MAX;

// Distinct pivots drawn by the seed, in the order drawn.
std::vector<uint32_t> drawPivots(uint32_t n, uint32_t count, uint64_t seed) {
  std::vector<uint32_t> pivots;
  if (count >= n) {
    pivots.resize(n);
    for (uint32_t u = 0; u < n; ++u) pivots[u] = u;
    return pivots;
  }
  std::vector<uint8_t> taken(n, 0);
  for (uint64_t k = 0; pivots.size() < count; ++k) {
    const uint32_t u = static_cast<uint32_t>(randomBits(seed, 0x7069766f74ULL, k) % n);
    if (taken[u] != 0) continue;
    taken[u] = 1;
    pivots.push_back(u);
  }
  return pivots;
}

// Hop counts from `from` to every node into dist (n entries), kFar beyond reach.
void breadthFirst(const EngineGraph& g, uint32_t from, uint16_t* dist,
                  std::vector<uint32_t>& queue) {
  const uint32_t n = g.nodeCount;
  std::fill(dist, dist + n, kFar);
  queue.resize(n);
  size_t head = 0, tail = 0;
  dist[from] = 0;
  queue[tail++] = from;
  while (head < tail) {
    const uint32_t u = queue[head++];
    const uint16_t next = static_cast<uint16_t>(dist[u] + 1);
    if (next == kFar) continue;
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
      const uint32_t v = g.targets[e];
      if (dist[v] != kFar) continue;
      dist[v] = next;
      queue[tail++] = v;
    }
  }
}

struct PivotTable {
  uint32_t count = 0;
  std::vector<uint32_t> nodes;
  std::vector<uint16_t> dist;         // dist[p * n + u]
  std::vector<uint64_t> weightStart;  // pivot p's counts in within[weightStart[p] ..]
  std::vector<double> within;         // members of p's region within t hops, t = 0, 1, ...
};

void buildPivots(const EngineGraph& g, const StressOptions& options, uint64_t seed,
                 WorkerPool& pool, PivotTable& table) {
  const uint32_t n = g.nodeCount;
  const uint32_t wanted = n < options.fullBelow ? n : std::min(options.pivots, n);
  table.nodes = drawPivots(n, wanted, seed);
  const uint32_t k = table.count = static_cast<uint32_t>(table.nodes.size());
  table.dist.resize(size_t{k} * n);
  forBlocks(pool, k, 1, [&](int64_t p, int64_t, int64_t) {
    std::vector<uint32_t> queue;
    breadthFirst(g, table.nodes[static_cast<size_t>(p)], &table.dist[static_cast<size_t>(p) * n],
                 queue);
  });
  // Each node's region: its nearest pivot, the first drawn among equals.
  std::vector<uint16_t> farthest(k, 0);
  std::vector<uint32_t> regionOf(n);
  for (uint32_t u = 0; u < n; ++u) {
    uint32_t best = 0;
    for (uint32_t p = 1; p < k; ++p) {
      if (table.dist[size_t{p} * n + u] < table.dist[size_t{best} * n + u]) best = p;
    }
    regionOf[u] = best;
    const uint16_t d = table.dist[size_t{best} * n + u];
    if (d != kFar) farthest[best] = std::max(farthest[best], d);
  }
  table.weightStart.assign(size_t{k} + 1, 0);
  for (uint32_t p = 0; p < k; ++p)
    table.weightStart[p + 1] = table.weightStart[p] + farthest[p] + 1;
  table.within.assign(table.weightStart[k], 0.0);
  for (uint32_t u = 0; u < n; ++u) {
    const uint32_t p = regionOf[u];
    const uint16_t d = table.dist[size_t{p} * n + u];
    if (d != kFar) table.within[table.weightStart[p] + d] += 1;
  }
  for (uint32_t p = 0; p < k; ++p) {
    for (uint64_t t = table.weightStart[p] + 1; t < table.weightStart[p + 1]; ++t) {
      table.within[t] += table.within[t - 1];
    }
  }
}

// The weight of the term between a node d hops from pivot p and p.
double pivotWeight(const PivotTable& table, uint32_t p, uint16_t d) {
  const uint64_t start = table.weightStart[p];
  const uint64_t last = table.weightStart[p + 1] - 1;
  const uint64_t at = std::min<uint64_t>(start + d / 2u, last);
  const double dd = d;
  return table.within[at] / (dd * dd);
}

// Calls add(u, v, weight, wished length) for every term of nodes begin .. end - 1.
template <typename Add>
void forTerms(const EngineGraph& g, const PivotTable& table, const StressOptions& options,
              bool withEdges, uint32_t begin, uint32_t end, Add&& add) {
  const uint32_t n = g.nodeCount;
  for (uint32_t u = begin; u < end; ++u) {
    if (withEdges) {
      for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
        add(size_t{u}, size_t{g.targets[e]},
            options.edgeWeight != nullptr ? options.edgeWeight[e] : 1.0, 1.0);
      }
    }
    for (uint32_t p = 0; p < table.count; ++p) {
      const uint16_t d = table.dist[size_t{p} * n + u];
      if (d == 0 || d == kFar) continue;
      add(size_t{u}, size_t{table.nodes[p]}, pivotWeight(table, p, d), double(d));
    }
  }
}

constexpr int64_t kBlock = 1024;

// The scale that best fits the layout's distances to the wished ones over
// the edges and the pivot terms: sum w d x / sum w x^2.
double bestScale(const EngineGraph& g, const std::vector<double>& xyz, const PivotTable& table,
                 const StressOptions& options, bool withEdges, WorkerPool& pool) {
  const uint32_t n = g.nodeCount;
  std::vector<double> sums(static_cast<size_t>(blockCount(n, kBlock)) * 2, 0.0);
  forBlocks(pool, n, kBlock, [&](int64_t begin, int64_t end, int64_t block) {
    double dx = 0, xx = 0;
    auto add = [&](size_t u, size_t v, double w, double d) {
      const double x = length(xyz[u * 3] - xyz[v * 3], xyz[u * 3 + 1] - xyz[v * 3 + 1],
                              xyz[u * 3 + 2] - xyz[v * 3 + 2]);
      dx += w * d * x;
      xx += w * x * x;
    };
    forTerms(g, table, options, withEdges, static_cast<uint32_t>(begin), static_cast<uint32_t>(end),
             add);
    sums[static_cast<size_t>(block) * 2] = dx;
    sums[static_cast<size_t>(block) * 2 + 1] = xx;
  });
  double dx = 0, xx = 0;
  for (size_t b = 0; b < sums.size(); b += 2) {
    dx += sums[b];
    xx += sums[b + 1];
  }
  return xx > 0 && dx > 0 ? dx / xx : 1;
}
// Takes from v (k entries) its parts along the first j of `vectors`, in
// order; returns its length afterwards.
double orthogonalTo(double* v, const double (*vectors)[64], int j, uint32_t k) {
  for (int i = 0; i < j; ++i) {
    double dot = 0;
    for (uint32_t a = 0; a < k; ++a) dot += v[a] * vectors[i][a];
    for (uint32_t a = 0; a < k; ++a) v[a] -= dot * vectors[i][a];
  }
  double norm = 0;
  for (uint32_t a = 0; a < k; ++a) norm += v[a] * v[a];
  return std::sqrt(norm);
}

// PivotMDS (Brandes and Pich): the squared distances to the first `used`
// pivots double centred (an n x k matrix C), the three leading eigenvectors
// v of C^T C by power iteration, and x_j = C v_j / sigma_j: the axes'
// directions, each as long as the others (flattestStart sets their lengths).
void pivotMds(const PivotTable& table, uint32_t n, uint32_t used, std::vector<double>& xyz,
              WorkerPool& pool) {
  const uint32_t k = used;
  constexpr int64_t kRows = 16384;
  const size_t blocks = static_cast<size_t>(blockCount(n, kRows));
  auto squared = [&](uint32_t p, uint32_t u) {
    const uint16_t d = table.dist[size_t{p} * n + u];
    const double v = d == kFar ? 0.0 : double(d);
    return v * v;
  };
  // Column means over the nodes (per block, added in block order).
  std::vector<double> part(blocks * k, 0.0);
  forBlocks(pool, n, kRows, [&](int64_t begin, int64_t end, int64_t block) {
    double* own = &part[static_cast<size_t>(block) * k];
    for (uint32_t p = 0; p < k; ++p) {
      double sum = 0;
      for (int64_t u = begin; u < end; ++u) sum += squared(p, static_cast<uint32_t>(u));
      own[p] = sum;
    }
  });
  std::vector<double> column(k, 0.0);
  for (size_t b = 0; b < blocks; ++b)
    for (uint32_t p = 0; p < k; ++p) column[p] += part[b * k + p];
  double grand = 0;
  for (uint32_t p = 0; p < k; ++p) {
    column[p] /= n;
    grand += column[p];
  }
  grand /= k;
  auto centred = [&](uint32_t u, double* row) {
    double mean = 0;
    for (uint32_t p = 0; p < k; ++p) mean += row[p] = squared(p, u);
    mean /= k;
    for (uint32_t p = 0; p < k; ++p) row[p] = -0.5 * (row[p] - mean - column[p] + grand);
  };
  // M = C^T C, per block, added in block order.
  const size_t kk = size_t{k} * k;
  std::vector<double> blockM(blocks * kk, 0.0);
  forBlocks(pool, n, kRows, [&](int64_t begin, int64_t end, int64_t block) {
    double* m = &blockM[static_cast<size_t>(block) * kk];
    std::vector<double> row(k);
    for (int64_t u = begin; u < end; ++u) {
      centred(static_cast<uint32_t>(u), row.data());
      for (uint32_t a = 0; a < k; ++a)
        for (uint32_t b = a; b < k; ++b) m[size_t{a} * k + b] += row[a] * row[b];
    }
  });
  std::vector<double> m(kk, 0.0);
  for (size_t b = 0; b < blocks; ++b)
    for (size_t i = 0; i < kk; ++i) m[i] += blockM[b * kk + i];
  for (uint32_t a = 0; a < k; ++a)
    for (uint32_t b = 0; b < a; ++b) m[size_t{a} * k + b] = m[size_t{b} * k + a];
  // The three leading eigenvectors, each found orthogonal to those before.
  double vectors[3][64] = {};
  double sigma[3] = {1, 1, 1};
  std::vector<double> w(k);
  for (int j = 0; j < 3; ++j) {
    double* v = vectors[j];
    for (uint32_t a = 0; a < k; ++a) v[a] = 1.0 + 0.5 * std::sin(1.0 + a * (j + 1.7));
    double lambda = 0;
    for (int it = 0; it < 300; ++it) {
      const double norm = orthogonalTo(v, vectors, j, k);
      if (!(norm > 0)) break;
      for (uint32_t a = 0; a < k; ++a) v[a] /= norm;
      for (uint32_t a = 0; a < k; ++a) {
        double sum = 0;
        for (uint32_t b = 0; b < k; ++b) sum += m[size_t{a} * k + b] * v[b];
        w[a] = sum;
      }
      lambda = 0;
      for (uint32_t a = 0; a < k; ++a) lambda += w[a] * v[a];
      for (uint32_t a = 0; a < k; ++a) v[a] = w[a];
    }
    const double norm = orthogonalTo(v, vectors, j, k);
    if (norm > 0)
      for (uint32_t a = 0; a < k; ++a) v[a] /= norm;
    sigma[j] = lambda > 0 ? std::sqrt(lambda) : 1;
  }
  forBlocks(pool, n, kRows, [&](int64_t begin, int64_t end, int64_t) {
    std::vector<double> row(k);
    for (int64_t i = begin; i < end; ++i) {
      const uint32_t u = static_cast<uint32_t>(i);
      centred(u, row.data());
      for (int j = 0; j < 3; ++j) {
        double sum = 0;
        for (uint32_t a = 0; a < k; ++a) sum += row[a] * vectors[j][a];
        xyz[size_t{u} * 3 + static_cast<size_t>(j)] = sum / sigma[j];
      }
    }
  });
}

// The normalised stress of xyz over the terms, at the best scale a:
// sum w (a x - d)^2 / sum w d^2 (0 where the layout matches the distances).
double normalisedStress(const EngineGraph& g, const std::vector<double>& xyz,
                        const PivotTable& table, const StressOptions& options, bool withEdges,
                        WorkerPool& pool, double scaleY = 1, double scaleZ = 1) {
  const uint32_t n = g.nodeCount;
  std::vector<double> sums(static_cast<size_t>(blockCount(n, kBlock)) * 3, 0.0);
  forBlocks(pool, n, kBlock, [&](int64_t begin, int64_t end, int64_t block) {
    double dx = 0, xx = 0, dd = 0;
    auto add = [&](size_t u, size_t v, double w, double d) {
      const double x = length(xyz[u * 3] - xyz[v * 3], scaleY * (xyz[u * 3 + 1] - xyz[v * 3 + 1]),
                              scaleZ * (xyz[u * 3 + 2] - xyz[v * 3 + 2]));
      dx += w * d * x;
      xx += w * x * x;
      dd += w * d * d;
    };
    forTerms(g, table, options, withEdges, static_cast<uint32_t>(begin), static_cast<uint32_t>(end),
             add);
    sums[static_cast<size_t>(block) * 3] = dx;
    sums[static_cast<size_t>(block) * 3 + 1] = xx;
    sums[static_cast<size_t>(block) * 3 + 2] = dd;
  });
  double dx = 0, xx = 0, dd = 0;
  for (size_t b = 0; b < sums.size(); b += 3) {
    dx += sums[b];
    xx += sums[b + 1];
    dd += sums[b + 2];
  }
  if (!(dd > 0)) return 0;
  if (!(xx > 0)) return 1;
  return std::max(0.0, (dd - dx * dx / xx) / dd);
}

// Majorisation rounds from xyz (in graph units) until the mean move falls
// below the tolerance; returns the rounds made.
int majorise(const EngineGraph& g, std::vector<double>& xyz, const PivotTable& table,
             const StressOptions& options, bool withEdges, int rounds, WorkerPool& pool) {
  const uint32_t n = g.nodeCount;
  std::vector<double> next(xyz.size());
  std::vector<double> blockMove(static_cast<size_t>(blockCount(n, kBlock)));
  int round = 0;
  while (round < rounds) {
    forBlocks(pool, n, kBlock, [&](int64_t begin, int64_t end, int64_t block) {
      double moved = 0;
      for (int64_t i = begin; i < end; ++i) {
        const uint32_t u = static_cast<uint32_t>(i);
        const size_t a = size_t{u} * 3;
        const double x = xyz[a], y = xyz[a + 1], z = xyz[a + 2];
        double sx = 0, sy = 0, sz = 0, sw = 0;
        // The term's wish: v's place plus d along the line from v to u.
        auto add = [&](size_t, size_t v, double w, double d) {
          const double dx = x - xyz[v * 3], dy = y - xyz[v * 3 + 1], dz = z - xyz[v * 3 + 2];
          const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
          const double pull = len > 0 ? d / len : 0;
          sx += w * (xyz[v * 3] + dx * pull);
          sy += w * (xyz[v * 3 + 1] + dy * pull);
          sz += w * (xyz[v * 3 + 2] + dz * pull);
          sw += w;
        };
        forTerms(g, table, options, withEdges, u, u + 1, add);
        if (!(sw > 0)) {
          next[a] = x;
          next[a + 1] = y;
          next[a + 2] = z;
          continue;
        }
        next[a] = sx / sw;
        next[a + 1] = sy / sw;
        next[a + 2] = sz / sw;
        moved += length(next[a] - x, next[a + 1] - y, next[a + 2] - z);
      }
      blockMove[static_cast<size_t>(block)] = moved;
    });
    xyz.swap(next);
    ++round;
    double moved = 0;
    for (double m : blockMove) moved += m;
    if (moved / n < options.tolerance) break;
  }
  return round;
}

// PivotMDS gives the axes' directions; their lengths it gets wrong where
// the pivots are few (a ring comes out an oval), and its third axis (and
// second) are smaller copies of the first's shape where the graph is a
// ring, a chain or a sheet (a ring comes out bent like a saddle), which
// majorisation cannot take out again. So the axes start equally long, and
// the third then the second is shortened to whichever of a few lengths
// fits the distances best, down to flat. A flattened axis keeps a seeded
// jitter of a thousandth of an edge, so that the rounds may still grow it
// where the graph wants depth.
void flattestStart(const EngineGraph& g, const PivotTable& table, const StressOptions& options,
                   bool withEdges, uint64_t seed, std::vector<double>& layout, WorkerPool& pool) {
  constexpr double kShares[] = {1, 0.75, 0.5, 0.25, 0};
  const double unit = 1 / bestScale(g, layout, table, options, withEdges, pool);
  auto shortest = [&](auto scalesOf) {
    double bestStress = HUGE_VAL, best = 1;
    for (const double share : kShares) {
      const auto [y, z] = scalesOf(share);
      const double stress = normalisedStress(g, layout, table, options, withEdges, pool, y, z);
      if (stress < bestStress) {
        bestStress = stress;
        best = share;
      }
    }
    return best;
  };
  // The third axis against a full second, then the second with the third
  // in the same proportion to it.
  const double third = shortest([](double share) { return std::pair{1.0, share}; });
  const double second = shortest([&](double share) { return std::pair{share, share * third}; });
  const double scale[2] = {second, second * third};
  for (size_t i = 0; i < layout.size(); i += 3) {
    for (size_t k = 1; k < 3; ++k) {
      const double s = scale[k - 1];
      layout[i + k] = s > 0 ? s * layout[i + k]
                            : 1e-3 * unit * randomCentred(randomBits(seed, 0x666c6174ULL, i + k));
    }
  }
}

}  // namespace

StressChoice unfoldByStress(const EngineGraph& g, std::vector<double>& xyz, uint64_t seed,
                            const StressOptions& options, WorkerPool& pool) {
  StressChoice choice;
  const uint32_t n = g.nodeCount;
  if (n < 3) return choice;
  PivotTable table;
  buildPivots(g, options, seed, pool, table);
  // With every node a pivot the pivot terms are all the pairs, edges
  // included: the edges are terms of their own only when weighted.
  const bool full = table.count == n;
  const bool withEdges = !full || options.edgeWeight != nullptr;
  choice.forceStress = normalisedStress(g, xyz, table, options, withEdges, pool);
  std::vector<double> layout(xyz.size());
  pivotMds(table, n, std::min<uint32_t>(table.count, 32), layout, pool);
  flattestStart(g, table, options, withEdges, seed, layout, pool);
  choice.startStress = normalisedStress(g, layout, table, options, withEdges, pool);
  const bool fromForce = choice.startStress >= choice.forceStress;
  const bool tryIt = full || choice.startStress < options.tryBelow * choice.forceStress;
  if (!tryIt) return choice;
  if (full && fromForce) layout = xyz;
  const double own = bestScale(g, layout, table, options, withEdges, pool);
  for (double& v : layout) v *= own;
  choice.rounds = majorise(g, layout, table, options, withEdges, options.rounds, pool);
  choice.finalStress = normalisedStress(g, layout, table, options, withEdges, pool);
  if (!full && !(choice.finalStress < options.keepBelow * choice.forceStress)) return choice;
  // Back in the units the force layout had.
  const double units = bestScale(g, xyz, table, options, withEdges, pool);
  for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = layout[i] / units;
  choice.kept = true;
  return choice;
}

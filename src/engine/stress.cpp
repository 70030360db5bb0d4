#include "engine/stress.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "engine/neighbourhoods.h"
#include "engine/parallel_for.h"
#include "engine/seeded_random.h"

namespace {

// The engine's coordinates are far from overflowing a square, and std::hypot
// is several times slower than this in the passes over every term.
inline double length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// A pair with no path between them; every distance below it is one.
constexpr float kFar = std::numeric_limits<float>::infinity();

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

// Hop counts from `from` to every node into dist (n entries), `far` beyond
// reach; false when a count would reach `far` (16 bits fall short), true
// always for floats, which hold every count up to 2^24 exactly.
template <typename Distance>
bool breadthFirst(const EngineGraph& g, uint32_t from, Distance* dist, Distance far,
                  std::vector<uint32_t>& queue) {
  const uint32_t n = g.nodeCount;
  std::fill(dist, dist + n, far);
  queue.resize(n);
  size_t head = 0, tail = 0;
  dist[from] = 0;
  queue[tail++] = from;
  while (head < tail) {
    const uint32_t u = queue[head++];
    const auto next = static_cast<Distance>(dist[u] + 1);
    if (next == far) return false;
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
      const uint32_t v = g.targets[e];
      if (dist[v] != far) continue;
      dist[v] = next;
      queue[tail++] = v;
    }
  }
  return true;
}

// Shortest path lengths from `from` over the edges' lengths (Dijkstra, a
// binary heap with stale entries skipped), summed in double and stored as
// float. The lengths do not depend on the order of equal entries, so
// neither does the table.
void shortestPaths(const EngineGraph& g, const std::vector<double>& edgeLength, uint32_t from,
                   float* dist, std::vector<std::pair<double, uint32_t>>& heap) {
  const uint32_t n = g.nodeCount;
  std::fill(dist, dist + n, kFar);
  heap.clear();
  const auto later = [](const auto& a, const auto& b) { return a.first > b.first; };
  heap.emplace_back(0.0, from);
  dist[from] = 0;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const auto [at, u] = heap.back();
    heap.pop_back();
    if (at > double(dist[u])) continue;
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
      const uint32_t v = g.targets[e];
      const double next = at + edgeLength[e];
      if (!(next < double(dist[v]))) continue;
      dist[v] = static_cast<float>(next);
      heap.emplace_back(double(dist[v]), v);
      std::push_heap(heap.begin(), heap.end(), later);
    }
  }
}

// Each edge's length where the edges are weighted: 1 / w, scaled to a mean
// of 1 over the edges, so that a heavier edge is shorter and a graph of
// equal weights has the hop counts' lengths.
std::vector<double> weightedLengths(const EngineGraph& g, const double* weight) {
  std::vector<double> length(g.targets.size());
  double sum = 0;
  for (size_t e = 0; e < length.size(); ++e) {
    length[e] = weight[e] > 0 ? 1 / weight[e] : 0;
    sum += length[e];
  }
  const double mean = sum / static_cast<double>(std::max<size_t>(length.size(), 1));
  if (mean > 0)
    for (double& l : length) l /= mean;
  return length;
}

constexpr uint16_t kFarHops = UINT16_MAX;

struct PivotTable {
  uint32_t n = 0;
  uint32_t count = 0;
  std::vector<uint32_t> nodes;
  // The distance from pivot p to node u at p * n + u: hop counts in 16 bits
  // where every one fits (half the memory), floats otherwise (a hop count
  // of 65,535 or more, or weighted lengths).
  std::vector<uint16_t> hops;
  std::vector<float> dist;
  std::vector<double> edgeLength;     // per entry of g.targets; empty: every edge 1
  double bucket = 1;                  // the width of a step of `within`
  std::vector<uint64_t> weightStart;  // pivot p's counts in within[weightStart[p] ..]
  std::vector<double> within;         // members of p's region within t buckets, t = 0, 1, ...

  float at(uint32_t p, uint32_t u) const {
    const size_t i = size_t{p} * n + u;
    if (!dist.empty()) return dist[i];
    return hops[i] == kFarHops ? kFar : float(hops[i]);
  }
};

// Every pivot's distances to every node, one pivot a task: hop counts in
// 16 bits, again as floats if one of them falls short.
void pivotDistances(const EngineGraph& g, WorkerPool& pool, PivotTable& table) {
  const uint32_t n = g.nodeCount;
  if (table.edgeLength.empty()) {
    table.hops.resize(size_t{table.count} * n);
    std::vector<uint8_t> fits(table.count, 0);
    forBlocks(pool, table.count, 1, [&](int64_t p, int64_t, int64_t) {
      std::vector<uint32_t> queue;
      fits[static_cast<size_t>(p)] =
          breadthFirst(g, table.nodes[static_cast<size_t>(p)],
                       &table.hops[static_cast<size_t>(p) * n], kFarHops, queue);
    });
    if (std::find(fits.begin(), fits.end(), 0) == fits.end()) return;
    table.hops = {};
  }
  table.dist.resize(size_t{table.count} * n);
  forBlocks(pool, table.count, 1, [&](int64_t p, int64_t, int64_t) {
    const uint32_t from = table.nodes[static_cast<size_t>(p)];
    float* dist = &table.dist[static_cast<size_t>(p) * n];
    if (table.edgeLength.empty()) {
      std::vector<uint32_t> queue;
      breadthFirst(g, from, dist, kFar, queue);
    } else {
      std::vector<std::pair<double, uint32_t>> heap;
      shortestPaths(g, table.edgeLength, from, dist, heap);
    }
  });
}

// The pivots' regions (each node's nearest pivot, the first drawn among
// equals) and, per pivot, how many of its region lie within each distance.
// Hop counts step by 1; weighted lengths by the least power of two that
// keeps the steps to a few per node, however long an edge is.
void regionCounts(uint32_t n, PivotTable& table) {
  const uint32_t k = table.count;
  std::vector<double> farthest(k, 0);
  std::vector<uint32_t> regionOf(n);
  for (uint32_t u = 0; u < n; ++u) {
    uint32_t best = 0;
    for (uint32_t p = 1; p < k; ++p) {
      if (table.at(p, u) < table.at(best, u)) best = p;
    }
    regionOf[u] = best;
    const float d = table.at(best, u);
    if (d != kFar) farthest[best] = std::max(farthest[best], double(d));
  }
  auto steps = [&](double d) { return static_cast<uint64_t>(std::floor(d / table.bucket)); };
  for (;;) {
    uint64_t total = 0;
    for (uint32_t p = 0; p < k; ++p) total += steps(farthest[p]) + 1;
    if (total <= uint64_t{k} + 2 * uint64_t{n}) break;
    table.bucket *= 2;
  }
  table.weightStart.assign(size_t{k} + 1, 0);
  for (uint32_t p = 0; p < k; ++p)
    table.weightStart[p + 1] = table.weightStart[p] + steps(farthest[p]) + 1;
  table.within.assign(table.weightStart[k], 0.0);
  for (uint32_t u = 0; u < n; ++u) {
    const uint32_t p = regionOf[u];
    const float d = table.at(p, u);
    if (d != kFar) table.within[table.weightStart[p] + steps(d)] += 1;
  }
  for (uint32_t p = 0; p < k; ++p) {
    for (uint64_t t = table.weightStart[p] + 1; t < table.weightStart[p + 1]; ++t) {
      table.within[t] += table.within[t - 1];
    }
  }
}

void buildPivots(const EngineGraph& g, const StressOptions& options, uint64_t seed,
                 WorkerPool& pool, PivotTable& table) {
  const uint32_t n = g.nodeCount;
  const uint32_t wanted = n < options.fullBelow ? n : std::min(options.pivots, n);
  table.n = n;
  table.nodes = drawPivots(n, wanted, seed);
  table.count = static_cast<uint32_t>(table.nodes.size());
  if (options.edgeWeight != nullptr) table.edgeLength = weightedLengths(g, options.edgeWeight);
  pivotDistances(g, pool, table);
  regionCounts(n, table);
}

// The weight of the term between a node d from pivot p and p: the members
// of p's region within d / 2 of it, over d^2.
double pivotWeight(const PivotTable& table, uint32_t p, float d) {
  const uint64_t start = table.weightStart[p];
  const uint64_t last = table.weightStart[p + 1] - 1;
  const double dd = d;
  const auto half = static_cast<uint64_t>(std::floor(dd / 2 / table.bucket));
  const uint64_t at = std::min<uint64_t>(start + half, last);
  return table.within[at] / (dd * dd);
}

// Calls add(u, v, weight, wished length) for every term of nodes begin .. end - 1.
template <typename Add>
void forTerms(const EngineGraph& g, const PivotTable& table, const StressOptions&, bool withEdges,
              uint32_t begin, uint32_t end, Add&& add) {
  for (uint32_t u = begin; u < end; ++u) {
    if (withEdges) {
      for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
        if (table.edgeLength.empty()) {
          add(size_t{u}, size_t{g.targets[e]}, 1.0, 1.0);
          continue;
        }
        // An edge of length 0 (weight 0) asks for nothing.
        const double l = table.edgeLength[e];
        if (l > 0) add(size_t{u}, size_t{g.targets[e]}, 1 / (l * l), l);
      }
    }
    for (uint32_t p = 0; p < table.count; ++p) {
      const float d = table.at(p, u);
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

// PivotMDS (Brandes and Pich): the squared distances to the first k
// pivots double centred (an n x k matrix C), the three leading eigenvectors
// v of C^T C by power iteration, and x_j = C v_j / sigma_j: the axes'
// directions, each as long as the others (flattestStart sets their lengths).
// Every sum over the nodes is made per block of rows and the blocks added in
// block order, so the result is the same on every thread count.
constexpr int64_t kRows = 16384;

struct CentredDistances {
  const PivotTable& table;
  uint32_t n = 0, k = 0;
  std::vector<double> column;  // the squared distances' mean per pivot
  double grand = 0;            // the mean of those

  double squared(uint32_t p, uint32_t u) const {
    const float d = table.at(p, u);
    const double v = d == kFar ? 0.0 : double(d);
    return v * v;
  }
  // Node u's row of C.
  void row(uint32_t u, double* out) const {
    double mean = 0;
    for (uint32_t p = 0; p < k; ++p) mean += out[p] = squared(p, u);
    mean /= k;
    for (uint32_t p = 0; p < k; ++p) out[p] = -0.5 * (out[p] - mean - column[p] + grand);
  }
};

void columnMeans(CentredDistances& c, WorkerPool& pool) {
  const uint32_t n = c.n, k = c.k;
  const size_t blocks = static_cast<size_t>(blockCount(n, kRows));
  std::vector<double> part(blocks * k, 0.0);
  forBlocks(pool, n, kRows, [&](int64_t begin, int64_t end, int64_t block) {
    double* own = &part[static_cast<size_t>(block) * k];
    for (uint32_t p = 0; p < k; ++p) {
      double sum = 0;
      for (int64_t u = begin; u < end; ++u) sum += c.squared(p, static_cast<uint32_t>(u));
      own[p] = sum;
    }
  });
  c.column.assign(k, 0.0);
  for (size_t b = 0; b < blocks; ++b)
    for (uint32_t p = 0; p < k; ++p) c.column[p] += part[b * k + p];
  c.grand = 0;
  for (uint32_t p = 0; p < k; ++p) {
    c.column[p] /= n;
    c.grand += c.column[p];
  }
  c.grand /= k;
}

// C^T C (k x k, row-major).
std::vector<double> crossProduct(const CentredDistances& c, WorkerPool& pool) {
  const uint32_t n = c.n, k = c.k;
  const size_t blocks = static_cast<size_t>(blockCount(n, kRows));
  const size_t kk = size_t{k} * k;
  std::vector<double> blockM(blocks * kk, 0.0);
  forBlocks(pool, n, kRows, [&](int64_t begin, int64_t end, int64_t block) {
    double* m = &blockM[static_cast<size_t>(block) * kk];
    std::vector<double> row(k);
    for (int64_t u = begin; u < end; ++u) {
      c.row(static_cast<uint32_t>(u), row.data());
      for (uint32_t a = 0; a < k; ++a)
        for (uint32_t b = a; b < k; ++b) m[size_t{a} * k + b] += row[a] * row[b];
    }
  });
  std::vector<double> m(kk, 0.0);
  for (size_t b = 0; b < blocks; ++b)
    for (size_t i = 0; i < kk; ++i) m[i] += blockM[b * kk + i];
  for (uint32_t a = 0; a < k; ++a)
    for (uint32_t b = 0; b < a; ++b) m[size_t{a} * k + b] = m[size_t{b} * k + a];
  return m;
}

// The three leading eigenvectors of m, each found orthogonal to those
// before, and the square roots of their eigenvalues.
void leadingVectors(const std::vector<double>& m, uint32_t k, double (&vectors)[3][64],
                    double (&sigma)[3]) {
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
}

void pivotMds(const PivotTable& table, uint32_t n, uint32_t used, std::vector<double>& xyz,
              WorkerPool& pool) {
  CentredDistances c{table, n, used, {}, 0};
  columnMeans(c, pool);
  double vectors[3][64] = {};
  double sigma[3] = {1, 1, 1};
  leadingVectors(crossProduct(c, pool), used, vectors, sigma);
  forBlocks(pool, n, kRows, [&](int64_t begin, int64_t end, int64_t) {
    std::vector<double> row(used);
    for (int64_t i = begin; i < end; ++i) {
      const uint32_t u = static_cast<uint32_t>(i);
      c.row(u, row.data());
      for (int j = 0; j < 3; ++j) {
        double sum = 0;
        for (uint32_t a = 0; a < used; ++a) sum += row[a] * vectors[j][a];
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

// Majorisation from the better of the stress start and the force layout
// when the graph is small enough for full stress, from the stress start
// otherwise; false when neither asks for it (the start is not ahead of the
// force layout).
bool majoriseFromBetter(const EngineGraph& g, const std::vector<double>& xyz,
                        const PivotTable& table, const StressOptions& options, bool withEdges,
                        std::vector<double>& layout, StressChoice& choice, WorkerPool& pool) {
  const bool full = table.count == g.nodeCount;
  const bool fromForce = choice.startStress >= choice.forceStress;
  if (!full && !(choice.startStress < options.tryBelow * choice.forceStress)) return false;
  if (full && fromForce) layout = xyz;
  const double own = bestScale(g, layout, table, options, withEdges, pool);
  for (double& v : layout) v *= own;
  choice.rounds = majorise(g, layout, table, options, withEdges, options.rounds, pool);
  choice.finalStress = normalisedStress(g, layout, table, options, withEdges, pool);
  return true;
}

// Whether `layout` may replace the force layout: its stress far enough
// below the force layout's and its sampled neighbourhoods near enough the
// force layout's. With every node a pivot (a small graph) the stress is
// that of every pair, the measure a small graph is drawn by: any result
// that majorisation kept replaces the force layout, unpolished.
bool passes(const EngineGraph& g, const std::vector<double>& xyz, const std::vector<double>& layout,
            double stress, uint64_t seed, const StressOptions& options, bool full,
            StressChoice& choice, WorkerPool& pool) {
  if (full) return true;
  if (!(stress < options.keepBelow * choice.forceStress)) return false;
  const uint32_t samples = neighbourhoodSample(g.nodeCount);
  if (choice.forceNeighbours == 0) {
    choice.forceNeighbours = sampledNeighbourhoods(g, xyz, seed, samples, pool);
  }
  const double kept = sampledNeighbourhoods(g, layout, seed, samples, pool);
  if (!(kept >= options.keepNeighbours * choice.forceNeighbours)) return false;
  choice.stressNeighbours = kept;
  return true;
}

// The force iterations the stress layout is polished with, in turn: the
// least polish that brings the neighbourhoods back is taken, as each
// iteration gives back some of what the stress gained.
constexpr int kPolishIterations[] = {0, 4, 12, 30};

// Measures the stress layout, then its copies polished by more and more
// force iterations, until one passes; xyz is left as it is when none does.
void polishAndChoose(const EngineGraph& g, std::vector<double>& xyz, const PivotTable& table,
                     const StressOptions& options, bool withEdges, uint64_t seed,
                     std::vector<double>& layout, StressChoice& choice, WorkerPool& pool) {
  const bool full = table.count == g.nodeCount;
  std::vector<double> unpolished;
  double stress = choice.finalStress;
  int done = 0;
  bool passed = false;
  for (const int iterations : kPolishIterations) {
    if (iterations > 0) {
      if (!options.polish) break;
      if (unpolished.empty()) unpolished = layout;
      layout = unpolished;
      options.polish(layout, iterations);
      done = iterations;
      stress = normalisedStress(g, layout, table, options, withEdges, pool);
    }
    passed = passes(g, xyz, layout, stress, seed, options, full, choice, pool);
    if (passed) break;
  }
  if (!passed) return;
  choice.polishedStress = stress;
  choice.polish = done;
  choice.kept = true;
  xyz.swap(layout);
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
  if (!majoriseFromBetter(g, xyz, table, options, withEdges, layout, choice, pool)) return choice;
  // Back in the units the force layout had, then polished by degrees, each
  // time from the unpolished layout.
  const double units = bestScale(g, xyz, table, options, withEdges, pool);
  for (double& v : layout) v /= units;
  polishAndChoose(g, xyz, table, options, withEdges, seed, layout, choice, pool);
  return choice;
}

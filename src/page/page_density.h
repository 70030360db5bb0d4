#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "page/page_packing.h"
#include "scene/scene.h"

// How densely the edges cover the page's opening picture, and the drawing
// that follows from it.
//
// Seen along the view (-z) at the fitted zoom, the larger side of the x-y
// bounds spans about kDensityPixels pixels. The bounds are cut into square
// cells, kDensityCells along that side; each edge adds its x-y length in
// pixels (a pixel-wide line covers that many pixels) to the cells it
// crosses. A cell's cover is its edge pixels over its own pixels: how many
// edges lie over each of its pixels. The layout's density is the cover seen
// by the typical edge pixel, the cells' covers weighted by their edge
// length: sum(L^2) / (cell pixels * sum(L)). A layout of ten dense clusters
// in a wide empty space is as dense as its clusters are, not as its mean.
//
// A large layout is measured on a sample: the edges of every stride-th node
// (a power of two that leaves at most kDensitySampleNodes of them), each
// standing for `stride` edges around it, so the density is the sample's
// times the stride. The sample is chosen by node number alone.
//
// The walk that packs the edges measures them on the workers as it goes:
// each chunk sums into its own cells (EdgeCoverChunk) and adds them to the
// shared ones (EdgeCover) when it is done. Every length is counted in whole
// sixteenths of a pixel, so the sums are exact integers and the density is
// the same whichever thread added which chunk, and in whatever order.
constexpr double kDensityPixels = 768.0;
constexpr int kDensityCells = 32;
constexpr int32_t kDensitySampleNodes = 1 << 16;

// Past this density (edges over each pixel where they are), nodes are drawn
// opaque and over the edges, and the edges fade: their opacity is the
// style's times kDenseCover / density, no less than kLeastEdgeOpacity
// (at which one edge alone still shows against the background, faintly:
// the nodes' colours are what such a picture shows, and where edges cross
// by the dozen their blend still stands out).
constexpr double kDenseCover = 1.0;
constexpr double kLeastEdgeOpacity = 0.15;

struct EdgeCover {
  std::array<std::atomic<int64_t>, kDensityCells * kDensityCells> sixteenths{};
  int32_t stride = 1;
};

// Where the edges fall, for a grid's x-y bounds, and which are measured.
struct EdgeCoverFrame {
  double minX = 0.0, minY = 0.0;
  double cellsPerUnit = 0.0;  // 0: a flat or empty picture, nothing measured
  double sixteenthsPerUnit = 0.0;
  int32_t strideMask = 0;  // the edges of nodes i with (i & strideMask) == 0
};

// The sample's stride for a layout of `nodes` nodes.
inline int32_t edgeCoverStride(int32_t nodes) {
  int32_t stride = 1;
  while (nodes / stride > kDensitySampleNodes) stride *= 2;
  return stride;
}

inline EdgeCoverFrame edgeCoverFrame(const PageGrid& grid, int32_t stride) {
  EdgeCoverFrame frame;
  frame.strideMask = stride - 1;
  const double larger = std::fmax(grid.x.span, grid.y.span);
  if (!(larger > 0.0)) return frame;
  frame.minX = grid.x.min;
  frame.minY = grid.y.min;
  frame.cellsPerUnit = kDensityCells / larger;
  frame.sixteenthsPerUnit = kDensityPixels * 16.0 / larger;
  return frame;
}

// One chunk's sums, on the worker that walks it (8 KiB on its stack).
struct EdgeCoverChunk {
  const EdgeCoverFrame& frame;
  std::array<int64_t, kDensityCells * kDensityCells> sixteenths{};

  // An edge along the cells it crosses: cut into pieces of at most a
  // cell's side, each piece's length added to the cell of its middle.
  void add(const SceneEdge& e) {
    if ((e.from & frame.strideMask) != 0 || !(frame.cellsPerUnit > 0.0)) return;
    const double length = std::sqrt(e.dx * e.dx + e.dy * e.dy);
    const double cells = length * frame.cellsPerUnit;
    if (!std::isfinite(cells)) return;
    const int pieces = cells < kDensityCells ? 1 + static_cast<int>(cells) : 2 * kDensityCells;
    const auto piece = static_cast<int64_t>(length * frame.sixteenthsPerUnit / pieces + 0.5);
    const double step = 1.0 / pieces;
    for (int k = 0; k < pieces; ++k) {
      const double t = (k + 0.5) * step;
      const int column = cellOf((e.fromX + e.dx * t - frame.minX) * frame.cellsPerUnit);
      const int row = cellOf((e.fromY + e.dy * t - frame.minY) * frame.cellsPerUnit);
      sixteenths[static_cast<size_t>(row * kDensityCells + column)] += piece;
    }
  }
  // Adds the chunk's sums to the shared ones.
  void addTo(EdgeCover& cover) const {
    for (size_t c = 0; c < sixteenths.size(); ++c) {
      if (sixteenths[c] != 0)
        cover.sixteenths[c].fetch_add(sixteenths[c], std::memory_order_relaxed);
    }
  }

 private:
  static int cellOf(double at) {
    if (!(at > 0.0)) return 0;
    return at >= kDensityCells - 1 ? kDensityCells - 1 : static_cast<int>(at);
  }
};

// The density as the header says, from the cells in their order.
inline double edgeDensity(const EdgeCover& cover) {
  double lengths = 0.0, squares = 0.0;
  for (const std::atomic<int64_t>& cell : cover.sixteenths) {
    const double pixels = static_cast<double>(cell.load(std::memory_order_relaxed)) / 16.0;
    lengths += pixels;
    squares += pixels * pixels;
  }
  const double cellPixels = (kDensityPixels / kDensityCells) * (kDensityPixels / kDensityCells);
  return lengths > 0.0 ? squares / (cellPixels * lengths) * cover.stride : 0.0;
}

// What the page opens with, from the density.
struct DensityDrawing {
  bool nodesOverEdges = false;
  double nodeOpacity = 0.0;
  double edgeOpacity = 0.0;
};

inline DensityDrawing densityDrawing(double density) {
  const SceneStyle& style = kSceneStyle;
  DensityDrawing d{false, 1.0 - style.nodeTransparency, 1.0 - style.edgeTransparency};
  if (!(density > kDenseCover)) return d;
  d.nodesOverEdges = true;
  d.nodeOpacity = 1.0;
  const double faint = std::fmax(d.edgeOpacity * (kDenseCover / density), kLeastEdgeOpacity);
  // Three decimals: a short setting, that a last bit of a position cannot
  // change but at a boundary of the rounding.
  d.edgeOpacity = std::round(faint * 1000.0) / 1000.0;
  return d;
}

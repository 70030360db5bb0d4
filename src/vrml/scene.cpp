#include "vrml/scene.h"

#include <cmath>
#include <string_view>

#include "geometry/fit.h"
#include "vrml/fixed_format.h"
#include "vrml/vrml_writer.h"

namespace {

constexpr std::string_view kSceneTitle = "Vantrel";
constexpr std::string_view kCreditText = "Written by Vantrel from a 3D graph layout";
constexpr std::string_view kBackgroundColour = "0 0 0";

void writeEdgeBetween(VrmlWriter& writer, const PositionTable& p, int32_t j, int32_t n) {
  double midX = (p.x[j] + p.x[n]) * 0.5;
  double midY = (p.y[j] + p.y[n]) * 0.5;
  double midZ = (p.z[j] + p.z[n]) * 0.5;
  double dx = p.x[n] - p.x[j];
  double dy = p.y[n] - p.y[j];
  double dz = p.z[n] - p.z[j];
  double length = std::sqrt(dz * dz + dy * dy + dx * dx);
  // Ends this close overlap inside their spheres; the cylinder would have no
  // positive height, which a world may not hold.
  if (!(length > 2.0 * writer.style().nodeRadiusUnit)) return;
  double innerAngle;
  double axisDy = dy;
  if (dy == 0.0 && dz == 0.0) {
    // An edge along x alone: the general rule would turn about a zero axis by
    // a not-a-number angle. Its limit for a vanishing positive dy is used
    // instead: no inner turn, and a quarter turn about (0, 0, -1), which lays
    // the cylinder's y axis along x.
    innerAngle = 0.0;
    axisDy = 1.0;
  } else {
    innerAngle = std::atan(dz / dy);  // one-argument: dz / dy may be an infinity
  }
  double outerAngle = std::asin(dx / length);
  writer.writeEdge(midX, midY, midZ, length, dz, axisDy, innerAngle, outerAngle);
}

void prefetchNeighbours(const NodeEntry& entry, int32_t self, int32_t nodeCount, const PositionTable& p) {
  for (int32_t k = 1; k < entry.listLength; ++k) {
    int32_t n = entry.ids[k];
    if (n > self && n < nodeCount) {
      __builtin_prefetch(p.x + n);
      __builtin_prefetch(p.y + n);
      __builtin_prefetch(p.z + n);
      // A loop of nothing but prefetches counts as dead code to the
      // optimiser; this empty statement keeps it.
      asm volatile("" : : "r"(n));
    }
  }
}

}  // namespace

void writeScene(const char* outputPath, const NodeTable nodeTable, int32_t nodeCount,
                PositionTable& positionTable, bool showEdges, bool showLabels) {
  scaleLayout(positionTable, nodeCount, kSceneExtent);
  centreLayout(positionTable, nodeCount);

  VrmlWriter writer(outputPath, 0.6, "0 0 1", 0.2, "1 0.95 0.7", 0.5, 0.1, "0.5 0.5 1", 0.5,
                    showLabels);
  writer.writeHeader();
  writer.writeWorldInfo(kSceneTitle, kCreditText);
  writer.writeViewpoint(kViewDistance);
  writer.writeBackground(kBackgroundColour);

  const PositionTable& p = positionTable;
  for (int32_t i = 0; i < nodeCount; ++i) {
    char label[kMaxIntLength];
    char* labelEnd = formatInt32(i, label);
    double sizeFactor = std::sqrt(static_cast<double>(nodeTable[i].listLength));
    writer.writeNode(p.x[i], p.y[i], p.z[i], sizeFactor,
                     std::string_view(label, static_cast<size_t>(labelEnd - label)));
  }

  if (showEdges) {
    for (int32_t j = 0; j < nodeCount; ++j) {
      // Neighbours lie anywhere in the position arrays: ask for the next
      // node's ones now, so that their cache misses overlap this node's work.
      if (j + 1 < nodeCount) prefetchNeighbours(nodeTable[j + 1], j + 1, nodeCount, p);
      const NodeEntry& entry = nodeTable[j];
      for (int32_t k = 1; k < entry.listLength; ++k) {
        int32_t n = entry.ids[k];
        // The reader refuses ids past the last node; the bound keeps any
        // other caller's table from reaching outside the positions.
        if (n > j && n < nodeCount) writeEdgeBetween(writer, p, j, n);
      }
    }
  }

  writer.writeTrailer();
  writer.close();
}

#include "stl/stl_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "base/run_end.h"
#include "output/little_endian.h"
#include "output/open_output.h"
#include "output/output_file.h"
#include "output/scene_emit.h"
#include "base/parallel.h"
#include "scene/scene.h"
#include "scene/scene_chunks.h"
#include "stl/stl_mesh.h"

namespace {

constexpr size_t kFacetBytes = 50;

// Facets are fixed-size records: chunks of 64 spheres (5 kB each) or of 256
// nodes' edges are a few hundred kilobytes to a megabyte, a chunk buffer's
// first size; larger chunks hold more memory, smaller ones cost more
// hand-overs.
constexpr int32_t kSpheresPerChunk = 64;
constexpr int32_t kEdgeNodesPerChunk = 256;
constexpr size_t kChunkBytes = size_t{1} << 20;
// As for VRML, the file's copy is the slower side: four threads format.
constexpr int kFormattingThreads = 4;
static_assert(kSphereFacetCount * kFacetBytes <= OutputFile::kBufferSize,
              "a shape's facets are reserved in one block");

char* putFloats(char* out, const float (&v)[3]) { return putLittleEndian(out, v, 3); }

// The facets of one placed shell: `placed` holds its vertices, `normals`
// its normals, both as the file stores them.
char* putFacets(char* out, const UnitShell& shell, const float (*placed)[3],
                const float (*normals)[3]) {
  for (int f = 0; f < shell.facetCount; ++f) {
    const ShellFacet& facet = shell.facet[f];
    out = putFloats(out, normals[facet.normal]);
    out = putFloats(out, placed[facet.corner[0]]);
    out = putFloats(out, placed[facet.corner[1]]);
    out = putFloats(out, placed[facet.corner[2]]);
    out[0] = 0;
    out[1] = 0;
    out += 2;
  }
  return out;
}

// The unit shells and the sphere's normals as the file stores them: made
// once per run, read by every sink.
struct StlShapes {
  UnitShell sphere;
  UnitShell cylinder;
  float sphereNormals[kShellMostFacets][3];
  StlShapes() {
    buildUnitSphere(sphere);
    buildUnitCylinder(cylinder);
    for (int i = 0; i < sphere.normalCount; ++i) {
      for (int k = 0; k < 3; ++k) sphereNormals[i][k] = static_cast<float>(sphere.normal[i][k]);
    }
  }
};

// The scene walk's sink: a placed copy of the unit sphere per sphere and of
// the unit cylinder per edge. Every placed vertex is computed once, so the
// facets that share it share its exact float value and the shell stays
// closed in the file. `Out` is the output file or a worker's chunk buffer.
template <typename Out>
class StlSink {
 public:
  StlSink(Out& file, const StlShapes& shapes)
      : file_(file),
        sphere_(shapes.sphere),
        cylinder_(shapes.cylinder),
        sphereNormals_(shapes.sphereNormals) {}

  void sphere(const SceneSphere& s) {
    const double r = s.radius;
    for (int i = 0; i < sphere_.vertexCount; ++i) {
      const double* v = sphere_.vertex[i];
      placed_[i][0] = static_cast<float>(s.x + r * v[0]);
      placed_[i][1] = static_cast<float>(s.y + r * v[1]);
      placed_[i][2] = static_cast<float>(s.z + r * v[2]);
    }
    char* out = file_.reserve(kSphereFacetCount * kFacetBytes);
    file_.commit(putFacets(out, sphere_, placed_, sphereNormals_));
  }

  void edge(const SceneEdge& e) {
    // The axis u along the edge and two directions v, w across it, with
    // (v, w, u) right-handed, so the unit cylinder's z axis goes to u
    // without turning its facets inside out (Duff et al., "Building an
    // orthonormal basis, revisited", 2017).
    const double ux = e.dx / e.length, uy = e.dy / e.length, uz = e.dz / e.length;
    const double sign = std::copysign(1.0, uz);
    const double a = -1.0 / (sign + uz);
    const double b = ux * uy * a;
    const double vx = 1.0 + sign * ux * ux * a, vy = sign * b, vz = -sign * ux;
    const double wx = uy * vz - uz * vy, wy = uz * vx - ux * vz, wz = ux * vy - uy * vx;
    const double r = kSceneStyle.edgeRadius;
    const double half = std::max(e.height, kStlShortestCylinder) * 0.5;
    for (int i = 0; i < cylinder_.vertexCount; ++i) {
      const double* c = cylinder_.vertex[i];
      const double across = r * c[0], around = r * c[1], along = half * c[2];
      placed_[i][0] = static_cast<float>(e.midX + across * vx + around * wx + along * ux);
      placed_[i][1] = static_cast<float>(e.midY + across * vy + around * wy + along * uy);
      placed_[i][2] = static_cast<float>(e.midZ + across * vz + around * wz + along * uz);
    }
    for (int i = 0; i < cylinder_.normalCount; ++i) {
      const double* n = cylinder_.normal[i];
      cylinderNormals_[i][0] = static_cast<float>(n[0] * vx + n[1] * wx + n[2] * ux);
      cylinderNormals_[i][1] = static_cast<float>(n[0] * vy + n[1] * wy + n[2] * uy);
      cylinderNormals_[i][2] = static_cast<float>(n[0] * vz + n[1] * wz + n[2] * uz);
    }
    char* out = file_.reserve(kCylinderFacetCount * kFacetBytes);
    file_.commit(putFacets(out, cylinder_, placed_, cylinderNormals_));
  }

 private:
  Out& file_;
  const UnitShell& sphere_;
  const UnitShell& cylinder_;
  const float (*sphereNormals_)[3];
  float cylinderNormals_[kCylinderSegments + 2][3];
  float placed_[kShellMostVertices][3];
};

}  // namespace

int64_t stlFacetCount(int64_t spheres, int64_t cylinders) {
  return spheres * kSphereFacetCount + cylinders * kCylinderFacetCount;
}

uint64_t estimatedStlBytes(const WorldSize& size) {
  return bytesAtRates(size, {.node = 9000.0, .label = 0, .entry = 1200.0, .fixed = 84});
}

void writeStlWorld(const WorldRequest& request) {
  const LayoutGraph& graph = request.graph;
  const bool showEdges = request.showEdges;
  WorkerPool& pool = workersOf(request);
  const int64_t cylinders = showEdges ? countSceneEdges(graph, &pool) : 0;
  const int64_t facets = stlFacetCount(graph.nodeCount(), cylinders);
  if (facets > kStlMostFacets) {
    failRun("the scene needs " + std::to_string(facets) + " facets, more than the " +
            std::to_string(kStlMostFacets) + " an stl file can count.\n");
  }
  OutputFile file;
  openOutput(file, request.outputPath, kStlFormat.messageWord);
  file.needRoom(84 + 50 * static_cast<uint64_t>(facets), true);  // the header, 50 bytes a facet

  char head[84];
  std::memset(head, 0, 80);
  std::memcpy(head, kStlHeader.data(), kStlHeader.size());
  const uint32_t count = static_cast<uint32_t>(facets);
  putLittleEndian(head + 80, count);
  file.append(head, sizeof head);

  const StlShapes shapes;
  auto format = [&](const SceneRanges& ranges, int64_t chunk, ByteStore auto& out) {
    StlSink<std::remove_reference_t<decltype(out)>> sink(out, shapes);
    walkSceneRange(graph, ranges, chunk, sink);
  };
  FileChunks target(file, kChunkBytes, kFormattingThreads);
  emitSceneRanges(pool, cutSceneRanges(pool, graph, ScenePart::spheres, kSpheresPerChunk), format,
                  target);
  if (showEdges) {
    emitSceneRanges(pool, cutSceneRanges(pool, graph, ScenePart::edges, kEdgeNodesPerChunk), format,
                    target);
  }
  file.close();
}

#pragma once

// The bytes of a glTF document's binary buffer (gltf/gltf_document.h), in
// the order of its views, handed to `out` piece by piece: the meshes, then,
// in the instanced form, the instance lists. Each list is one walk of the
// scene, so nothing per shape is held; a list of edges costs one walk of the
// edges (about 0.13 s for three million).
//
// `Out` has  void put(const void* bytes, size_t length);
// and, for a list made on a pool's workers,
//   void putList(WorkerPool&, const LayoutGraph&, ScenePart, int32_t mostNodesPerChunk,
//                size_t recordBytes, MakeSink& makeSink);
// which walks the list in chunks, each chunk's records written by the sink
// makeSink(ChunkBuffer&) into a buffer of its own (scene/scene_chunks.h),
// and takes the chunks in order. An `Out` with
//   bool putEdgeLists(WorkerPool&, const LayoutGraph&);
// may put all three edge lists itself (one walk, EdgeFieldRuns) and say so.
// Numbers go out little-endian, as glTF's buffers are (output/little_endian.h).

#include <cstddef>

#include "gltf/gltf_document.h"
#include "gltf/gltf_shape.h"
#include "output/little_endian.h"
#include "scene/scene.h"
#include "scene/scene_chunks.h"

// The most nodes of one chunk of an instance list on a pool's workers:
// records of 12 to 16 bytes, chunks of a few hundred kilobytes.
inline constexpr int32_t kGltfSpheresPerChunk = 16384;
inline constexpr int32_t kGltfEdgeNodesPerChunk = 4096;
// The same for the text form, whose chunks hold their records and their
// text: half the nodes, to keep the chunks held at once small.
inline constexpr int32_t kGltfTextSpheresPerChunk = 8192;
inline constexpr int32_t kGltfTextEdgeNodesPerChunk = 2048;

namespace gltf_detail {

template <typename Out>
void putPadding(Out& out, int64_t length) {
  static constexpr unsigned char kZeros[4] = {0, 0, 0, 0};
  if (length % 4 != 0) out.put(kZeros, static_cast<size_t>(4 - length % 4));
}

template <typename Out>
void putMeshVertices(Out& out, const GltfMesh& mesh) {
  putLittleEndianTo(out, mesh.positions, 3 * static_cast<size_t>(mesh.vertexCount));
  putLittleEndianTo(out, mesh.normals, 3 * static_cast<size_t>(mesh.vertexCount));
}

template <typename Out>
void putMeshIndices(Out& out, const GltfMesh& mesh) {
  const int64_t bytes = static_cast<int64_t>(sizeof(uint16_t)) * mesh.indexCount;
  putLittleEndianTo(out, mesh.indices, static_cast<size_t>(mesh.indexCount));
  putPadding(out, bytes);
}

// One sink per instance list: each hands out one field of every shape.
template <typename Out>
struct SphereTranslations {
  static constexpr size_t kRecordBytes = 12;
  Out out;
  void sphere(const SceneSphere& s) { putLittleEndianTo(out, gltfSphereShape(s).translation, 3); }
  void edge(const SceneEdge&) {}
};

template <typename Out>
struct SphereScales {
  static constexpr size_t kRecordBytes = 12;
  Out out;
  void sphere(const SceneSphere& s) {
    const float r = gltfSphereShape(s).scale;
    const float scale[3] = {r, r, r};
    putLittleEndianTo(out, scale, 3);
  }
  void edge(const SceneEdge&) {}
};

// One field of every edge's shape (gltf/gltf_shape.h): `Member` names it,
// `kFloats` its length.
template <typename Out, auto Member, size_t kFloats>
struct EdgeField {
  static constexpr size_t kRecordBytes = 4 * kFloats;
  Out out;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge& e) { putLittleEndianTo(out, gltfEdgeShape(e).*Member, kFloats); }
};

template <typename Out>
using EdgeTranslations = EdgeField<Out, &GltfEdgeShape::translation, 3>;
template <typename Out>
using EdgeRotations = EdgeField<Out, &GltfEdgeShape::rotation, 4>;
template <typename Out>
using EdgeScales = EdgeField<Out, &GltfEdgeShape::scale, 3>;

// Every field of each edge's shape at once, into three runs of a block
// that has room for all of a range's edges: the translations, then the
// rotations, then the scales, each run as its list holds them.
struct EdgeFieldRuns {
  char* translations;
  char* rotations;
  char* scales;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge& e) {
    const GltfEdgeShape shape = gltfEdgeShape(e);
    translations = putLittleEndian(translations, shape.translation, 3);
    rotations = putLittleEndian(rotations, shape.rotation, 4);
    scales = putLittleEndian(scales, shape.scale, 3);
  }
};
inline constexpr size_t kGltfEdgeRecordBytes = 4 * (3 + 4 + 3);

// A chunk buffer as a sink's byte target.
struct ChunkPut {
  ChunkBuffer& buffer;
  void put(const void* bytes, size_t length) {
    buffer.append(static_cast<const char*>(bytes), length);
  }
};

// One instance list: a walk of the scene's spheres or edges with the sink
// Field<Out>, on the pool's workers when there is one (scene/scene_chunks.h),
// each worker's chunk of records then handed to `out` in order.
template <template <typename> class Field, typename Out>
void putInstanceList(const LayoutGraph& graph, ScenePart part, Out& out, WorkerPool* pool) {
  if (pool == nullptr || pool->workers() == 1) {
    Field<Out&> sink{out};
    if (part == ScenePart::spheres) {
      walkSpheres(graph, sink);
    } else {
      walkEdges(graph, sink);
    }
    return;
  }
  auto makeSink = [](ChunkBuffer& buffer) { return Field<ChunkPut>{ChunkPut{buffer}}; };
  const int32_t nodesPerChunk =
      part == ScenePart::spheres ? kGltfSpheresPerChunk : kGltfEdgeNodesPerChunk;
  out.putList(*pool, graph, part, nodesPerChunk, Field<ChunkPut>::kRecordBytes, makeSink);
}

}  // namespace gltf_detail

template <typename Out>
void writeGltfBuffer(const GltfPlan& plan, const LayoutGraph& graph, Out& out,
                     WorkerPool* pool = nullptr) {
  using namespace gltf_detail;
  if (plan.sphereMesh != nullptr) putMeshVertices(out, *plan.sphereMesh);
  if (plan.cylinderMesh != nullptr) putMeshVertices(out, *plan.cylinderMesh);
  if (plan.sphereMesh != nullptr) putMeshIndices(out, *plan.sphereMesh);
  if (plan.cylinderMesh != nullptr) putMeshIndices(out, *plan.cylinderMesh);
  if (!plan.instanced) return;
  if (plan.spheres > 0) {
    putInstanceList<SphereTranslations>(graph, ScenePart::spheres, out, pool);
    putInstanceList<SphereScales>(graph, ScenePart::spheres, out, pool);
  }
  if (plan.edges > 0) {
    // An output that can place bytes at their offsets takes the three edge
    // lists from one walk of the edges.
    if constexpr (requires { out.putEdgeLists(*pool, graph); }) {
      if (pool != nullptr && out.putEdgeLists(*pool, graph)) return;
    }
    putInstanceList<EdgeTranslations>(graph, ScenePart::edges, out, pool);
    putInstanceList<EdgeRotations>(graph, ScenePart::edges, out, pool);
    putInstanceList<EdgeScales>(graph, ScenePart::edges, out, pool);
  }
}

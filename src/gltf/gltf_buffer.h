#pragma once

// The bytes of a glTF document's binary buffer (gltf/gltf_document.h), in
// the order of its views: the meshes (writeGltfMeshes, through any `Out`
// with  void put(const void* bytes, size_t length); ), then, in the
// instanced form, the instance lists: the spheres' translations and scales
// (and colours, with a colouring),
// the edges' translations, rotations and scales, each list whole. The lists
// are made by the scene emitter (output/scene_emit.h) from planned node
// ranges: into a file, each range's records of both (or all three) lists
// in one walk, as runs side by side that the target places in their lists;
// as text or into a pipe, one list a walk (putGltfSphereRuns,
// putGltfEdgeRuns). Numbers go out little-endian, as glTF's
// buffers are (output/little_endian.h).

#include <cstddef>
#include <cstdint>
#include <utility>

#include "gltf/gltf_document.h"
#include "gltf/gltf_shape.h"
#include "output/little_endian.h"
#include "scene/edge_styling.h"
#include "scene/scene.h"
#include "base/chunk_buffer.h"
#include "scene/scene_chunks.h"

// The most nodes of one chunk of an instance list on a pool's workers:
// records of 12 to 16 bytes, chunks of a few hundred kilobytes.
inline constexpr int32_t kGltfSpheresPerChunk = 16384;
inline constexpr int32_t kGltfEdgeNodesPerChunk = 4096;
// The same for the text form, whose chunks hold their records and their
// text: half the nodes, to keep the chunks held at once small.
inline constexpr int32_t kGltfTextSpheresPerChunk = 8192;
inline constexpr int32_t kGltfTextEdgeNodesPerChunk = 2048;

// The spheres' colours in a coloured instanced world: node i's is
// linear[3 * colourOf[i]] .. + 2, glTF's linear colour (gltfLinearColour)
// of its colouring's colour.
struct GltfSphereColours {
  const uint32_t* colourOf;
  const float* linear;
};

// The edges' looks in a world with an edge styling that is not plain:
// each edge's width and, where the styling colours (`linear` not nullptr),
// its colour, linear[3 * k] .. + 2 for the colouring's colour k, the
// style's edge colour last.
struct GltfEdgeLooks {
  const EdgeStyling* styling;
  const float* linear;
  const float* linearOf(const EdgeStyle& style) const {
    const size_t k =
        style.colour >= 0 ? static_cast<size_t>(style.colour) : styling->colouring.colours.size();
    return linear + 3 * k;
  }
};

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

// The fields of each shape chosen by the flags, each into its own run of a
// block that has room for all of a range's shapes, in the lists' order
// (a sphere's translation, then its scale; an edge's translation, rotation,
// scale). The choice is made when compiling, so that a list made alone
// costs only its own field (an edge's rotation is most of its work).
template <bool kTranslation, bool kScale, bool kColour>
struct SphereFields {
  char* translations;
  char* scales;
  char* colours;
  const GltfSphereColours* palette;
  void sphere(const SceneSphere& s) {
    const GltfSphereShape shape = gltfSphereShape(s);
    if constexpr (kTranslation) translations = putLittleEndian(translations, shape.translation, 3);
    if constexpr (kScale) {
      const float scale[3] = {shape.scale, shape.scale, shape.scale};
      scales = putLittleEndian(scales, scale, 3);
    }
    if constexpr (kColour) {
      const size_t colour = palette->colourOf[s.index];
      colours = putLittleEndian(colours, palette->linear + 3 * colour, 3);
    }
  }
  void edge(const SceneEdge&) {}
};

template <bool kTranslation, bool kRotation, bool kScale, bool kColour>
struct EdgeFields {
  char* translations;
  char* rotations;
  char* scales;
  char* colours;
  const GltfEdgeLooks* looks;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge& e) {
    EdgeStyle style;
    if (looks != nullptr && (kScale || kColour)) style = styleOfEdge(*looks->styling, e.from, e.to);
    const GltfEdgeShape shape = gltfEdgeShape(e, style.factor);
    if constexpr (kTranslation) translations = putLittleEndian(translations, shape.translation, 3);
    if constexpr (kRotation) rotations = putLittleEndian(rotations, shape.rotation, 4);
    if constexpr (kScale) scales = putLittleEndian(scales, shape.scale, 3);
    if constexpr (kColour) colours = putLittleEndian(colours, looks->linearOf(style), 3);
  }
};

// Walks planned range `chunk` with `Fields`, whose runs start at the block's
// offsets `runAt` (bytes per shape before each run); `bytes` per shape in all.
// `more` follows the runs' starts in Fields (the spheres' colours).
template <typename Fields, size_t kRuns, typename... More>
void putFieldRuns(const LayoutGraph& graph, const SceneRanges& planned, int64_t chunk,
                  ChunkBuffer& out, size_t bytes, const size_t (&runAt)[kRuns], More... more) {
  const auto n = static_cast<size_t>(planned.shapesIn(chunk));
  char* block = out.reserve(bytes * n);
  if (out.failed()) return;
  auto starts = [&]<size_t... k>(std::index_sequence<k...>) {
    return Fields{(block + runAt[k] * n)..., more...};
  };
  Fields fields = starts(std::make_index_sequence<kRuns>());
  walkSceneRange(graph, planned, chunk, fields);
  out.commit(block + bytes * n);
}

}  // namespace gltf_detail

// Each shape's record in each instance list, in the order of the lists
// (the spheres' third, their colours, in a coloured instanced world).
inline constexpr size_t kGltfSphereRunBytes[] = {12, 12};
inline constexpr size_t kGltfColouredSphereRunBytes[] = {12, 12, 12};
inline constexpr size_t kGltfEdgeRunBytes[] = {12, 16, 12};
inline constexpr size_t kGltfColouredEdgeRunBytes[] = {12, 16, 12, 12};

// The records of planned range `chunk` of the spheres, or of the edges, into
// `out`: of every list as runs side by side (list -1), or of one list alone
// (nothing when the buffer could not grow: it is failed). `palette`, or
// nullptr, colours the spheres (a third list).
inline void putGltfSphereRuns(const LayoutGraph& graph, const SceneRanges& planned, int64_t chunk,
                              ChunkBuffer& out, int list, const GltfSphereColours* palette) {
  using namespace gltf_detail;
  constexpr size_t kAlone[] = {0, 0, 0};
  constexpr size_t kSideBySide[] = {0, 12, 24};
  const auto put = [&]<bool kT, bool kS, bool kC>(size_t bytes, const size_t(&runAt)[3]) {
    putFieldRuns<SphereFields<kT, kS, kC>>(graph, planned, chunk, out, bytes, runAt, palette);
  };
  switch (list) {
    case 0: put.operator()<true, false, false>(12, kAlone); break;
    case 1: put.operator()<false, true, false>(12, kAlone); break;
    case 2: put.operator()<false, false, true>(12, kAlone); break;
    default:
      if (palette != nullptr) {
        put.operator()<true, true, true>(36, kSideBySide);
      } else {
        put.operator()<true, true, false>(24, kSideBySide);
      }
      break;
  }
}

// `looks`, or nullptr, sizes the edges and, with colours, colours them (a
// fourth list).
inline void putGltfEdgeRuns(const LayoutGraph& graph, const SceneRanges& planned, int64_t chunk,
                            ChunkBuffer& out, int list, const GltfEdgeLooks* looks) {
  using namespace gltf_detail;
  constexpr size_t kAlone[] = {0, 0, 0, 0};
  constexpr size_t kSideBySide[] = {0, 12, 28, 40};
  const auto put = [&]<bool kT, bool kR, bool kS, bool kC>(size_t bytes, const size_t(&runAt)[4]) {
    putFieldRuns<EdgeFields<kT, kR, kS, kC>>(graph, planned, chunk, out, bytes, runAt, looks);
  };
  switch (list) {
    case 0: put.operator()<true, false, false, false>(12, kAlone); break;
    case 1: put.operator()<false, true, false, false>(16, kAlone); break;
    case 2: put.operator()<false, false, true, false>(12, kAlone); break;
    case 3: put.operator()<false, false, false, true>(12, kAlone); break;
    default:
      if (looks != nullptr && looks->linear != nullptr) {
        put.operator()<true, true, true, true>(52, kSideBySide);
      } else {
        put.operator()<true, true, true, false>(40, kSideBySide);
      }
      break;
  }
}

// The meshes' part of the buffer: vertices, then indices.
template <typename Out>
void writeGltfMeshes(const GltfPlan& plan, Out& out) {
  using namespace gltf_detail;
  if (plan.sphereMesh != nullptr) putMeshVertices(out, *plan.sphereMesh);
  if (plan.cylinderMesh != nullptr) putMeshVertices(out, *plan.cylinderMesh);
  if (plan.sphereMesh != nullptr) putMeshIndices(out, *plan.sphereMesh);
  if (plan.cylinderMesh != nullptr) putMeshIndices(out, *plan.cylinderMesh);
}

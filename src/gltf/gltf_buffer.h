#pragma once

// The bytes of a glTF document's binary buffer (gltf/gltf_document.h), in
// the order of its views, handed to `out` piece by piece: the meshes, then,
// in the instanced form, the instance lists. Each list is one walk of the
// scene, so nothing per shape is held; a list of edges costs one walk of the
// edges (about 0.13 s for three million).
//
// `Out` has  void put(const void* bytes, size_t length);
// Numbers go out little-endian, as glTF's buffers are (output/little_endian.h).

#include <cstddef>

#include "gltf/gltf_document.h"
#include "gltf/gltf_shape.h"
#include "output/little_endian.h"
#include "scene/scene.h"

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
  Out& out;
  void sphere(const SceneSphere& s) { putLittleEndianTo(out, gltfSphereShape(s).translation, 3); }
  void edge(const SceneEdge&) {}
};

template <typename Out>
struct SphereScales {
  Out& out;
  void sphere(const SceneSphere& s) {
    const float r = gltfSphereShape(s).scale;
    const float scale[3] = {r, r, r};
    putLittleEndianTo(out, scale, 3);
  }
  void edge(const SceneEdge&) {}
};

template <typename Out>
struct EdgeTranslations {
  Out& out;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge& e) { putLittleEndianTo(out, gltfEdgeShape(e).translation, 3); }
};

template <typename Out>
struct EdgeRotations {
  Out& out;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge& e) { putLittleEndianTo(out, gltfEdgeShape(e).rotation, 4); }
};

template <typename Out>
struct EdgeScales {
  Out& out;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge& e) { putLittleEndianTo(out, gltfEdgeShape(e).scale, 3); }
};

}  // namespace gltf_detail

template <typename Out>
void writeGltfBuffer(const GltfPlan& plan, const LayoutGraph& graph, Out& out) {
  using namespace gltf_detail;
  if (plan.sphereMesh != nullptr) putMeshVertices(out, *plan.sphereMesh);
  if (plan.cylinderMesh != nullptr) putMeshVertices(out, *plan.cylinderMesh);
  if (plan.sphereMesh != nullptr) putMeshIndices(out, *plan.sphereMesh);
  if (plan.cylinderMesh != nullptr) putMeshIndices(out, *plan.cylinderMesh);
  if (!plan.instanced) return;
  if (plan.spheres > 0) {
    SphereTranslations<Out> translations{out};
    walkSpheres(graph, translations);
    SphereScales<Out> scales{out};
    walkSpheres(graph, scales);
  }
  if (plan.edges > 0) {
    EdgeTranslations<Out> translations{out};
    walkEdges(graph, translations);
    EdgeRotations<Out> rotations{out};
    walkEdges(graph, rotations);
    EdgeScales<Out> scales{out};
    walkEdges(graph, scales);
  }
}

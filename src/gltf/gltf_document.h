#pragma once

// The glTF 2.0 document of a scene: which objects it holds, where their data
// lies in the one binary buffer, and its JSON text. The container (a .glb
// file or a .gltf file with the buffer as a data URI) is gltf/gltf_world.h's.
//
// Two forms, chosen by the number of shapes (spheres plus drawn edges):
// - up to kGltfInstancingThreshold shapes, a glTF node per shape, which
//   every importer reads: each sphere's node is named by its label (node 12
//   is "12", or its display name with a node table, its row in `extras`),
//   each edge's by its two ends ("12-40"). The buffer holds the
//   two meshes only; the shapes are in the JSON.
// - above it, two nodes in all, one per mesh, each drawing its mesh once
//   per shape through EXT_mesh_gpu_instancing (listed as used, not as
//   required, so that importers without it still open the file: they show
//   one sphere and one cylinder). Instance i of the sphere node is node i.
//   The buffer holds, after the meshes, every sphere's translation and scale
//   and every edge's translation, rotation and scale, each list whole, in
//   the order of the scene; the JSON is a few kilobytes.
// In both, node order is: the shapes (spheres, then edges), then the camera.

#include <cstdint>
#include <string>

#include "gltf/gltf_mesh.h"
#include "layout/layout_graph.h"
#include "nodes/node_table.h"
#include "scene/edge_styling.h"
#include "scene/node_colouring.h"

// Chosen by measured load times; see docs/output-formats.md. The build sets
// it (VANTREL_GLTF_INSTANCING_THRESHOLD in CMakeLists.txt), for the code and
// for the real-software checks of tests/ alike.
#ifndef VANTREL_GLTF_INSTANCING_THRESHOLD
#error "VANTREL_GLTF_INSTANCING_THRESHOLD comes from the build (CMakeLists.txt)"
#endif
constexpr int64_t kGltfInstancingThreshold = VANTREL_GLTF_INSTANCING_THRESHOLD;

// Whether a scene of this many shapes takes the instanced form.
constexpr bool gltfIsInstanced(int64_t shapes) { return shapes > kGltfInstancingThreshold; }

// One range of the binary buffer and the accessor that reads it (views and
// accessors correspond one to one).
struct GltfView {
  int64_t offset;         // bytes from the start of the buffer
  int64_t length;         // bytes, without the padding that may follow
  int32_t target;         // 34962 vertex data, 34963 indices, 0 none
  int32_t componentType;  // 5126 float, 5123 unsigned short
  int64_t count;          // elements
  const char* type;       // "SCALAR", "VEC3" or "VEC4"
  const float* min;       // POSITION bounds (3 values each), or null
  const float* max;
};

struct GltfPlan {
  int64_t spheres = 0;
  int64_t edges = 0;
  bool instanced = false;
  // Instanced with a colouring: each sphere's colour is an instance
  // attribute (_COLOR_0), a list after the scales.
  bool colouredInstances = false;
  // Instanced with coloured edges (scene/edge_styling.h): each edge's
  // colour is an instance attribute too, a list after the edges' scales.
  bool colouredEdgeInstances = false;
  GltfDetail detail = GltfDetail::fine;
  const GltfMesh* sphereMesh = nullptr;    // null when there is no sphere
  const GltfMesh* cylinderMesh = nullptr;  // null when there is no edge

  // Indices into views, -1 for the ones this document does not have.
  enum ViewName {
    kSpherePositions,
    kSphereNormals,
    kCylinderPositions,
    kCylinderNormals,
    kSphereIndices,
    kCylinderIndices,
    kSphereTranslations,
    kSphereScales,
    kSphereColours,
    kEdgeTranslations,
    kEdgeRotations,
    kEdgeScales,
    kEdgeColours,
    kViewNames
  };
  int32_t viewOf[kViewNames];
  GltfView views[kViewNames];
  int32_t viewCount = 0;
  int64_t bufferLength = 0;  // a multiple of 4; 0 when there is no shape
};

// Lays out the document of a scene with these counts, the spheres of an
// instanced one coloured one by one when `coloured` is set, its edges when
// `edgesColoured` is.
GltfPlan planGltfDocument(int64_t spheres, int64_t edges, bool coloured = false,
                          bool edgesColoured = false);

// glTF's linear colour factor of a colour as the screen shows it (a VRML
// colour, a palette's colour): the sRGB curve.
float gltfLinearColour(double display);

// The JSON text of a document, whole, and the seam where a container that
// carries the buffer inside the text puts it: `bufferAt` is the place just
// after the buffer's byteLength, where a .gltf file inserts its
// ,"uri":"data:..." member; a .glb file inserts nothing there. npos when the
// document has no buffer (no shape at all).
// `extrasAt` is the seam inside the instanced `spheres` node where, with a
// node table, its extras go (gltf/gltf_node_rows.h: written into the file,
// never held); npos where there is none.
struct GltfJson {
  std::string text;
  size_t bufferAt = std::string::npos;
  size_t extrasAt = std::string::npos;
  // The same inside the instanced `edges` node, with an edge table
  // (gltf/gltf_edge_rows.h).
  size_t edgeExtrasAt = std::string::npos;
};

// The document of `plan`, with the names and rows of `table` (nullptr:
// none). With a node per shape the scene is walked here, and the text
// (about 150 bytes per shape and the rows, at most kGltfInstancingThreshold
// shapes) is held; the instanced form's text does not grow with the scene.
// The edges are walked when the plan has any.
//
// With a colouring (`colouring`, column >= 0) the spheres take their
// node's colour: with a node per shape, a material and a sphere mesh per
// distinct colour (at most one per sphere, so at most the threshold), each
// sphere's node drawing its colour's mesh; instanced, one white material
// that the instances' colours tint.
//
// With an edge styling that is not plain (`edges`), the edges take their
// widths, and their colours the same way as the spheres': with a node per
// shape, a cylinder mesh and material per colour ("edge #56b4e9", the
// style's colour last, "edge"), and each edge's node its rows in `extras`
// (gltf/gltf_node_rows.h); instanced, a white material.
GltfJson composeGltfJson(const GltfPlan& plan, const LayoutGraph& graph,
                         const NodeTable* table = nullptr, const NodeColouring* colouring = nullptr,
                         const EdgeStyling* edges = nullptr);

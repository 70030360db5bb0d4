#include "gltf/gltf_document.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "gltf/gltf_edge_rows.h"
#include "gltf/gltf_node_rows.h"
#include "gltf/gltf_shape.h"
#include "output/json_text.h"
#include "scene/scene.h"

namespace {

constexpr int32_t kFloat = 5126;
constexpr int32_t kUnsignedShort = 5123;
constexpr int32_t kVertexData = 34962;
constexpr int32_t kIndexData = 34963;

// How far the scene reaches from its centre: the farthest point of any
// sphere or edge cylinder (edges run between sphere centres).
struct SceneReach {
  double reach = 0.0;
  void sphere(const SceneSphere& s) {
    double centre = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    // An edge ends at a sphere's centre, so its rim there lies at most edgeRadius away. Taking the
    // larger radius covers a sphere that is thinner than its edges.
    reach = std::max(reach, centre + std::max(s.radius, kSceneStyle.edgeRadius));
  }
};

// The camera's far plane: twice the farthest the scene reaches from the
// viewpoint as it stands or orbited about the centre at its distance, so
// that no shape is cut off, with room to step back. Some viewers refuse a
// camera without one, though glTF makes it optional.
float farPlane(const LayoutGraph& graph) {
  SceneReach reach;
  walkSpheres(graph, reach);
  return static_cast<float>(2.0 * (kViewDistance + reach.reach));
}

// Appends views to a plan and keeps viewCount, viewOf and bufferLength in step. The order of the
// calls is the order of the lists in the buffer.
struct PlanBuilder {
  GltfPlan& plan;

  void add(GltfPlan::ViewName name, int32_t target, int32_t componentType, int64_t count,
           const char* type, int32_t components, const float* min = nullptr,
           const float* max = nullptr) {
    // Two component types are told apart here: whatever is not kFloat counts as two bytes wide.
    const int64_t componentBytes = componentType == kFloat ? 4 : 2;
    GltfView& view = plan.views[plan.viewCount];
    view.offset = plan.bufferLength;
    view.length = count * components * componentBytes;
    view.target = target;
    view.componentType = componentType;
    view.count = count;
    view.type = type;
    view.min = min;
    view.max = max;
    plan.viewOf[name] = plan.viewCount++;
    // The next view starts at a multiple of 4, while view.length stays unpadded: a length of 6
    // moves bufferLength on by 8, and putPadding fills the two bytes between with zeros.
    plan.bufferLength += (view.length + 3) / 4 * 4;
  }
  void vertices(GltfPlan::ViewName positions, GltfPlan::ViewName normals, const GltfMesh& mesh) {
    // glTF requires min and max on a POSITION accessor; the normals do without.
    add(positions, kVertexData, kFloat, mesh.vertexCount, "VEC3", 3, mesh.min, mesh.max);
    add(normals, kVertexData, kFloat, mesh.vertexCount, "VEC3", 3);
  }
};

void material(JsonText& j, std::string_view name, const SceneColour& colour, double transparency) {
  const float factor[4] = {gltfLinearColour(colour.red), gltfLinearColour(colour.green),
                           gltfLinearColour(colour.blue), static_cast<float>(1.0 - transparency)};
  j << "{\"name\":\"" << name << "\",\"pbrMetallicRoughness\":{\"baseColorFactor\":";
  j.floats(factor, 4) << ",\"metallicFactor\":0,\"roughnessFactor\":1},\"alphaMode\":\"BLEND\"}";
}

// The numbers from viewOf are used as accessor indices. All three views must be in the plan, or -1
// would end up in the text.
void mesh(JsonText& j, std::string_view name, const GltfPlan& plan, GltfPlan::ViewName positions,
          GltfPlan::ViewName normals, GltfPlan::ViewName indices, int32_t materialIndex) {
  j << "{\"name\":\"" << name
    << "\",\"primitives\":[{\"attributes\":{\"POSITION\":" << plan.viewOf[positions]
    << ",\"NORMAL\":" << plan.viewOf[normals] << "},\"indices\":" << plan.viewOf[indices]
    << ",\"material\":" << materialIndex << "}]}";
}

// The scene's shapes as nodes, one per shape.
struct ShapeNodes {
  JsonText& j;
  int32_t sphereMesh;
  int32_t cylinderMesh;
  const NodeTable* table;
  const uint32_t* meshOf;    // each sphere's mesh, its colour's; nullptr: sphereMesh
  const EdgeStyling* edges;  // the edges' widths, colours and rows; nullptr: none
  bool first = true;

  void separate() {
    if (!first) j << ",";
    first = false;
  }
  void sphere(const SceneSphere& s) {
    const GltfSphereShape shape = gltfSphereShape(s);
    const float scale[3] = {shape.scale, shape.scale, shape.scale};
    separate();
    j << "{";
    appendGltfNodeName(j.text, table, s.index);
    const int32_t meshIndex =
        meshOf != nullptr ? static_cast<int32_t>(meshOf[s.index]) : sphereMesh;
    j << ",\"mesh\":" << meshIndex << ",\"translation\":";
    j.floats(shape.translation, 3) << ",\"scale\":";
    j.floats(scale, 3);
    if (table != nullptr) appendGltfSphereExtras(j.text, *table, s.index);
    j << "}";
  }
  void edge(const SceneEdge& e) {
    const EdgeStyle style = edges != nullptr ? styleOfEdge(*edges, e.from, e.to) : EdgeStyle{};
    const GltfEdgeShape shape = gltfEdgeShape(e, style.factor);
    // Coloured, each colour's cylinder mesh in turn, the style's last.
    int32_t meshIndex = cylinderMesh;
    if (edges != nullptr && edges->coloured()) {
      meshIndex +=
          style.colour >= 0 ? style.colour : static_cast<int32_t>(edges->colouring.colours.size());
    }
    separate();
    j << "{\"name\":\"" << e.from << "-" << e.to << "\",\"mesh\":" << meshIndex
      << ",\"translation\":";
    j.floats(shape.translation, 3) << ",\"rotation\":";
    j.floats(shape.rotation, 4) << ",\"scale\":";
    j.floats(shape.scale, 3);
    if (edges != nullptr)
      appendGltfEdgeExtras(j.text, *edges->table, rowsOfEdge(*edges->table, e.from, e.to));
    j << "}";
  }
};

// An instancing node; `extrasAt`, where given, is set to the place just
// before the node's closing brace.
void instancedNode(JsonText& j, std::string_view name, int32_t meshIndex, const GltfPlan& plan,
                   GltfPlan::ViewName translations, GltfPlan::ViewName rotations,
                   GltfPlan::ViewName scales, size_t* extrasAt = nullptr) {
  j << "{\"name\":\"" << name << "\",\"mesh\":" << meshIndex
    << ",\"extensions\":{\"EXT_mesh_gpu_instancing\":{\"attributes\":{\"TRANSLATION\":"
    << plan.viewOf[translations];
  if (rotations != GltfPlan::kViewNames) j << ",\"ROTATION\":" << plan.viewOf[rotations];
  j << ",\"SCALE\":" << plan.viewOf[scales];
  if (scales == GltfPlan::kSphereScales && plan.colouredInstances)
    j << ",\"_COLOR_0\":" << plan.viewOf[GltfPlan::kSphereColours];
  if (scales == GltfPlan::kEdgeScales && plan.colouredEdgeInstances)
    j << ",\"_COLOR_0\":" << plan.viewOf[GltfPlan::kEdgeColours];
  j << "}}}";
  if (extrasAt != nullptr) *extrasAt = j.text.size();
  j << "}";
}

}  // namespace

float gltfLinearColour(double display) {
  double linear = display <= 0.04045 ? display / 12.92 : std::pow((display + 0.055) / 1.055, 2.4);
  return static_cast<float>(linear);
}

GltfPlan planGltfDocument(int64_t spheres, int64_t edges, bool coloured, bool edgesColoured) {
  GltfPlan plan;
  plan.spheres = spheres;
  plan.edges = edges;
  plan.instanced = gltfIsInstanced(spheres + edges);
  plan.colouredInstances = plan.instanced && coloured && spheres > 0;
  plan.colouredEdgeInstances = plan.instanced && edgesColoured && edges > 0;
  plan.detail = plan.instanced ? GltfDetail::coarse : GltfDetail::fine;
  for (int32_t& view : plan.viewOf) view = -1;
  if (spheres > 0) plan.sphereMesh = &unitSphereMesh(plan.detail);
  if (edges > 0) plan.cylinderMesh = &unitCylinderMesh(plan.detail);

  PlanBuilder b{plan};
  using V = GltfPlan;
  if (plan.sphereMesh != nullptr)
    b.vertices(V::kSpherePositions, V::kSphereNormals, *plan.sphereMesh);
  if (plan.cylinderMesh != nullptr)
    b.vertices(V::kCylinderPositions, V::kCylinderNormals, *plan.cylinderMesh);
  if (plan.sphereMesh != nullptr) {
    b.add(V::kSphereIndices, kIndexData, kUnsignedShort, plan.sphereMesh->indexCount, "SCALAR", 1);
  }
  if (plan.cylinderMesh != nullptr) {
    b.add(V::kCylinderIndices, kIndexData, kUnsignedShort, plan.cylinderMesh->indexCount, "SCALAR",
          1);
  }
  if (plan.instanced) {
    if (spheres > 0) {
      b.add(V::kSphereTranslations, 0, kFloat, spheres, "VEC3", 3);
      b.add(V::kSphereScales, 0, kFloat, spheres, "VEC3", 3);
      if (plan.colouredInstances) b.add(V::kSphereColours, 0, kFloat, spheres, "VEC3", 3);
    }
    if (edges > 0) {
      b.add(V::kEdgeTranslations, 0, kFloat, edges, "VEC3", 3);
      b.add(V::kEdgeRotations, 0, kFloat, edges, "VEC4", 4);
      b.add(V::kEdgeScales, 0, kFloat, edges, "VEC3", 3);
      if (plan.colouredEdgeInstances) b.add(V::kEdgeColours, 0, kFloat, edges, "VEC3", 3);
    }
  }
  return plan;
}

namespace {

// Room for the whole text at once: the fixed part, and per shape node at
// most a name of 23 characters, ten numbers of 15 and the words around
// them. With a table, its rows too: the text, escaped, and the columns'
// names and the words around each field.
// The same for an edge table's rows.
size_t rowBytes(const NodeTable& table, int64_t shapes) {
  size_t names = 0;
  for (const std::string& column : table.columns) names += column.size() + 8;
  const size_t fields = static_cast<size_t>(table.rowCount) * table.columns.size();
  size_t text = 0;
  for (size_t f = 0; f < fields; ++f) text += table.lengths[f];
  return 2 * text + static_cast<size_t>(shapes) * (names + 64);
}

size_t documentBytes(const GltfPlan& plan, const NodeTable* table, const EdgeStyling* edges,
                     int64_t shapeNodes) {
  size_t rows = 0;
  if (table != nullptr && !plan.instanced) rows += rowBytes(*table, plan.spheres);
  if (edges != nullptr && !plan.instanced) rows += rowBytes(edges->table->fields, 2 * plan.edges);
  return static_cast<size_t>(4096 + (plan.instanced ? 0 : shapeNodes) * 300) + rows;
}

// The scene's shape nodes: the two instanced nodes (with a table, the
// spheres' leave their seam for the names and rows at `extrasAt`, with an
// edge table the edges' theirs at `edgeExtrasAt`), or a
// node per shape, the spheres' meshes 0 on (by colour: `colourOf`) and the
// edges' `cylinderMesh`.
void putShapeNodes(JsonText& j, const GltfPlan& plan, const LayoutGraph& graph,
                   const NodeTable* table, const uint32_t* colourOf, int32_t cylinderMesh,
                   const EdgeStyling* edges, GltfJson& document) {
  using V = GltfPlan;
  const bool hasSpheres = plan.sphereMesh != nullptr;
  const bool hasEdges = plan.cylinderMesh != nullptr;
  if (!plan.instanced) {
    ShapeNodes nodes{j, 0, cylinderMesh, table, colourOf, edges};
    walkScene(graph, hasEdges, nodes);
    return;
  }
  if (hasSpheres) {
    instancedNode(j, "spheres", 0, plan, V::kSphereTranslations, V::kViewNames, V::kSphereScales,
                  table != nullptr ? &document.extrasAt : nullptr);
  }
  if (hasEdges) {
    if (hasSpheres) j << ",";
    instancedNode(j, "edges", cylinderMesh, plan, V::kEdgeTranslations, V::kEdgeRotations,
                  V::kEdgeScales, edges != nullptr ? &document.edgeExtrasAt : nullptr);
  }
}

// The materials: one per colour where each colour has a mesh of its own,
// named by its colour ("node #e69f00"); else one for the nodes and one for
// the edges. The edges' likewise: by `edgeColours`, one per colour ("edge
// #56b4e9", then the style's, "edge"), or white for coloured instances.
void putMaterials(JsonText& j, const GltfPlan& plan, const NodeColouring* meshColours,
                  const NodeColouring* edgeColours, bool rowless) {
  const bool hasSpheres = plan.sphereMesh != nullptr;
  const bool hasEdges = plan.cylinderMesh != nullptr;
  if (meshColours != nullptr) {
    for (size_t c = 0; c < meshColours->colours.size(); ++c) {
      const Rgb8 rgb = meshColours->colours[c];
      char hex[7];
      formatHexColour(rgb, hex);
      const std::string name = "node " + std::string(hex, 7);
      if (c > 0) j << ",";
      material(j, name, {"", rgb.r / 255.0, rgb.g / 255.0, rgb.b / 255.0},
               kSceneStyle.nodeTransparency);
    }
  } else if (plan.colouredInstances) {
    material(j, "node", {"", 1.0, 1.0, 1.0}, kSceneStyle.nodeTransparency);
  } else if (hasSpheres) {
    material(j, "node", kSceneStyle.nodeColour, kSceneStyle.nodeTransparency);
  }
  if (!hasEdges) return;
  if (hasSpheres) j << ",";
  // Coloured, a material per colour, then the style's where a drawn edge
  // has no row; instanced, white under the instances' colours.
  bool first = true;
  if (edgeColours != nullptr) {
    for (const Rgb8 rgb : edgeColours->colours) {
      char hex[7];
      formatHexColour(rgb, hex);
      if (!first) j << ",";
      first = false;
      material(j, "edge " + std::string(hex, 7), {"", rgb.r / 255.0, rgb.g / 255.0, rgb.b / 255.0},
               kSceneStyle.edgeTransparency);
    }
  }
  if (edgeColours != nullptr && !rowless) return;
  if (!first) j << ",";
  if (plan.colouredEdgeInstances) {
    material(j, "edge", {"", 1.0, 1.0, 1.0}, kSceneStyle.edgeTransparency);
  } else {
    material(j, "edge", kSceneStyle.edgeColour, kSceneStyle.edgeTransparency);
  }
}

// The accessors and buffer views, one of each per view of the plan.
void putAccessorsAndViews(JsonText& j, const GltfPlan& plan) {
  j << "],\"accessors\":[";
  for (int32_t v = 0; v < plan.viewCount; ++v) {
    const GltfView& view = plan.views[v];
    if (v > 0) j << ",";
    j << "{\"bufferView\":" << v << ",\"componentType\":" << view.componentType
      << ",\"count\":" << view.count << ",\"type\":\"" << view.type << "\"";
    if (view.min != nullptr) {
      j << ",\"min\":";
      j.floats(view.min, 3) << ",\"max\":";
      j.floats(view.max, 3);
    }
    j << "}";
  }
  j << "],\"bufferViews\":[";
  for (int32_t v = 0; v < plan.viewCount; ++v) {
    const GltfView& view = plan.views[v];
    if (v > 0) j << ",";
    j << "{\"buffer\":0,\"byteOffset\":" << view.offset << ",\"byteLength\":" << view.length;
    if (view.target != 0) j << ",\"target\":" << view.target;
    j << "}";
  }
}

// The meshes: the spheres' (one per colour, or one), then the cylinders'
// likewise, each mesh drawn with the material of its own index.
void putMeshes(JsonText& j, const GltfPlan& plan, int32_t sphereMeshes, int32_t cylinderMeshes) {
  using V = GltfPlan;
  j << ",\"meshes\":[";
  for (int32_t m = 0; m < sphereMeshes; ++m) {
    if (m > 0) j << ",";
    mesh(j, "sphere", plan, V::kSpherePositions, V::kSphereNormals, V::kSphereIndices, m);
  }
  for (int32_t m = 0; m < cylinderMeshes; ++m) {
    if (sphereMeshes > 0 || m > 0) j << ",";
    mesh(j, "cylinder", plan, V::kCylinderPositions, V::kCylinderNormals, V::kCylinderIndices,
         sphereMeshes + m);
  }
}

}  // namespace

GltfJson composeGltfJson(const GltfPlan& plan, const LayoutGraph& graph, const NodeTable* table,
                         const NodeColouring* colouring, const EdgeStyling* edges) {
  const bool hasSpheres = plan.sphereMesh != nullptr;
  const bool hasEdges = plan.cylinderMesh != nullptr;
  // With a node per shape and a colouring, a sphere mesh and material per
  // colour, in the colouring's order.
  const bool meshPerColour =
      hasSpheres && !plan.instanced && colouring != nullptr && colouring->column >= 0;
  const auto sphereMeshes =
      static_cast<int32_t>(meshPerColour ? colouring->colours.size() : size_t{hasSpheres});
  const int32_t cylinderMesh = sphereMeshes;
  // Likewise a cylinder mesh and material per edge colour, the style's last
  // where a drawn edge has no row.
  if (!hasEdges || (edges != nullptr && edges->table == nullptr)) edges = nullptr;
  const bool cylinderPerColour = edges != nullptr && !plan.instanced && edges->coloured();
  const auto cylinderMeshes = static_cast<int32_t>(
      cylinderPerColour ? edges->colouring.colours.size() + size_t{edges->rowless}
                        : size_t{hasEdges});
  const int64_t shapeNodes =
      plan.instanced ? int64_t{hasSpheres} + int64_t{hasEdges} : plan.spheres + plan.edges;

  GltfJson document;
  std::string& json = document.text;
  json.reserve(documentBytes(plan, table, edges, shapeNodes));
  JsonText j{json};
  j << "{\"asset\":{\"version\":\"2.0\",\"generator\":\"" << kSceneStyle.title << "\"}";
  if (plan.instanced) j << ",\"extensionsUsed\":[\"EXT_mesh_gpu_instancing\"]";
  j << ",\"scene\":0,\"scenes\":[{\"name\":\"" << kSceneStyle.title << "\",\"nodes\":[";
  for (int64_t n = 0; n <= shapeNodes; ++n) {
    if (n > 0) j << ",";
    j << n;
  }
  j << "]}],\"nodes\":[";
  putShapeNodes(j, plan, graph, table, meshPerColour ? colouring->colourOf.data() : nullptr,
                cylinderMesh, edges, document);
  if (shapeNodes > 0) j << ",";
  j << "{\"name\":\"Viewpoint\",\"camera\":0,\"translation\":[0,0,";
  j << static_cast<float>(kViewDistance) << "]}]";
  j << ",\"cameras\":[{\"name\":\"Viewpoint\",\"type\":\"perspective\",\"perspective\":{\"yfov\":"
    << kViewFieldOfView << ",\"zfar\":" << farPlane(graph) << ",\"znear\":0.1}}]";
  if (plan.bufferLength == 0) {
    j << "}";
    return document;
  }

  putMeshes(j, plan, sphereMeshes, cylinderMeshes);
  j << "],\"materials\":[";
  putMaterials(j, plan, meshPerColour ? colouring : nullptr,
               cylinderPerColour ? &edges->colouring : nullptr,
               cylinderPerColour && edges->rowless);
  putAccessorsAndViews(j, plan);
  j << "],\"buffers\":[{\"byteLength\":" << plan.bufferLength;
  document.bufferAt = json.size();
  j << "}]}";
  return document;
}

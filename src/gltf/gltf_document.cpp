#include "gltf/gltf_document.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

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

struct PlanBuilder {
  GltfPlan& plan;

  void add(GltfPlan::ViewName name, int32_t target, int32_t componentType, int64_t count,
           const char* type, int32_t components, const float* min = nullptr,
           const float* max = nullptr) {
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
    plan.bufferLength += (view.length + 3) / 4 * 4;
  }
  void vertices(GltfPlan::ViewName positions, GltfPlan::ViewName normals, const GltfMesh& mesh) {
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
  const uint32_t* meshOf;  // each sphere's mesh, its colour's; nullptr: sphereMesh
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
    const GltfEdgeShape shape = gltfEdgeShape(e);
    separate();
    j << "{\"name\":\"" << e.from << "-" << e.to << "\",\"mesh\":" << cylinderMesh
      << ",\"translation\":";
    j.floats(shape.translation, 3) << ",\"rotation\":";
    j.floats(shape.rotation, 4) << ",\"scale\":";
    j.floats(shape.scale, 3) << "}";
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
  j << "}}}";
  if (extrasAt != nullptr) *extrasAt = j.text.size();
  j << "}";
}

}  // namespace

float gltfLinearColour(double display) {
  double linear = display <= 0.04045 ? display / 12.92 : std::pow((display + 0.055) / 1.055, 2.4);
  return static_cast<float>(linear);
}

GltfPlan planGltfDocument(int64_t spheres, int64_t edges, bool coloured) {
  GltfPlan plan;
  plan.spheres = spheres;
  plan.edges = edges;
  plan.instanced = gltfIsInstanced(spheres + edges);
  plan.colouredInstances = plan.instanced && coloured && spheres > 0;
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
    }
  }
  return plan;
}

namespace {

// Room for the whole text at once: the fixed part, and per shape node at
// most a name of 23 characters, ten numbers of 15 and the words around
// them. With a table, its rows too: the text, escaped, and the columns'
// names and the words around each field.
size_t documentBytes(const GltfPlan& plan, const NodeTable* table, int64_t shapeNodes) {
  size_t rows = 0;
  if (table != nullptr && !plan.instanced) {
    size_t names = 0;
    for (const std::string& column : table->columns) names += column.size() + 8;
    const size_t fields = static_cast<size_t>(table->rowCount) * table->columns.size();
    for (size_t f = 0; f < fields; ++f) rows += table->lengths[f];
    rows = 2 * rows + static_cast<size_t>(plan.spheres) * (names + 64);
  }
  return static_cast<size_t>(4096 + (plan.instanced ? 0 : shapeNodes) * 300) + rows;
}

// The scene's shape nodes: the two instanced nodes (with a table, the
// spheres' leave their seam for the names and rows at `extrasAt`), or a
// node per shape, the spheres' meshes 0 on (by colour: `colourOf`) and the
// edges' `cylinderMesh`.
void putShapeNodes(JsonText& j, const GltfPlan& plan, const LayoutGraph& graph,
                   const NodeTable* table, const uint32_t* colourOf, int32_t cylinderMesh,
                   size_t* extrasAt) {
  using V = GltfPlan;
  const bool hasSpheres = plan.sphereMesh != nullptr;
  const bool hasEdges = plan.cylinderMesh != nullptr;
  if (!plan.instanced) {
    ShapeNodes nodes{j, 0, cylinderMesh, table, colourOf};
    walkScene(graph, hasEdges, nodes);
    return;
  }
  if (hasSpheres) {
    instancedNode(j, "spheres", 0, plan, V::kSphereTranslations, V::kViewNames, V::kSphereScales,
                  table != nullptr ? extrasAt : nullptr);
  }
  if (hasEdges) {
    if (hasSpheres) j << ",";
    instancedNode(j, "edges", cylinderMesh, plan, V::kEdgeTranslations, V::kEdgeRotations,
                  V::kEdgeScales);
  }
}

// The materials: one per colour where each colour has a mesh of its own,
// named by its colour ("node #e69f00"); else one for the nodes and one for
// the edges.
void putMaterials(JsonText& j, const GltfPlan& plan, const NodeColouring* meshColours) {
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
  if (hasEdges) {
    if (hasSpheres) j << ",";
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

}  // namespace

GltfJson composeGltfJson(const GltfPlan& plan, const LayoutGraph& graph, const NodeTable* table,
                         const NodeColouring* colouring) {
  using V = GltfPlan;
  const bool hasSpheres = plan.sphereMesh != nullptr;
  const bool hasEdges = plan.cylinderMesh != nullptr;
  // With a node per shape and a colouring, a sphere mesh and material per
  // colour, in the colouring's order.
  const bool meshPerColour =
      hasSpheres && !plan.instanced && colouring != nullptr && colouring->column >= 0;
  const auto sphereMeshes =
      static_cast<int32_t>(meshPerColour ? colouring->colours.size() : size_t{hasSpheres});
  const int32_t cylinderMesh = sphereMeshes;
  const int64_t shapeNodes =
      plan.instanced ? int64_t{hasSpheres} + int64_t{hasEdges} : plan.spheres + plan.edges;

  GltfJson document;
  std::string& json = document.text;
  json.reserve(documentBytes(plan, table, shapeNodes));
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
                cylinderMesh, &document.extrasAt);
  if (shapeNodes > 0) j << ",";
  j << "{\"name\":\"Viewpoint\",\"camera\":0,\"translation\":[0,0,";
  j << static_cast<float>(kViewDistance) << "]}]";
  j << ",\"cameras\":[{\"name\":\"Viewpoint\",\"type\":\"perspective\",\"perspective\":{\"yfov\":"
    << kViewFieldOfView << ",\"zfar\":" << farPlane(graph) << ",\"znear\":0.1}}]";
  if (plan.bufferLength == 0) {
    j << "}";
    return document;
  }

  j << ",\"meshes\":[";
  for (int32_t m = 0; m < sphereMeshes; ++m) {
    if (m > 0) j << ",";
    mesh(j, "sphere", plan, V::kSpherePositions, V::kSphereNormals, V::kSphereIndices, m);
  }
  if (hasEdges) {
    if (hasSpheres) j << ",";
    mesh(j, "cylinder", plan, V::kCylinderPositions, V::kCylinderNormals, V::kCylinderIndices,
         cylinderMesh);
  }
  j << "],\"materials\":[";
  putMaterials(j, plan, meshPerColour ? colouring : nullptr);
  putAccessorsAndViews(j, plan);
  j << "],\"buffers\":[{\"byteLength\":" << plan.bufferLength;
  document.bufferAt = json.size();
  j << "}]}";
  return document;
}

/*
 * Checks the glTF output from its parts up to whole files: the unit meshes, one edge's transform
 * against the VRML turns for the same edge, the byte plan of the buffer, and then worlds written
 * to a scratch folder and read back. For whole worlds, load reads and fits a layout and keeps its
 * centres and drawn edges, write produces and parses a file, and expectShapesInPlace compares the
 * shapes found there with what load kept. load therefore has to run before the other two. The
 * vector helpers work in double, so the float values of a file are measured against finer ones.
 * The last test damages a good .glb file piece by piece to show that the checker used by write
 * notices.
 */
#include "gltf/gltf_world.h"

#include <array>
#include <cstring>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/fit.h"
#include "gltf/gltf_document.h"
#include "gltf/gltf_mesh.h"
#include "gltf/gltf_shape.h"
#include "support/gltf_checks.h"
#include "layout/layout_reader.h"
#include "scene/scene.h"
#include "support/test_support.h"
#include "vrml/vrml_rotations.h"

namespace {

using Vec = std::array<double, 3>;

Vec sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// The order of the arguments decides the sign: swapping them flips the result, and with it the
// facing of a triangle's normal.
Vec cross(Vec a, Vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }
double distance(Vec a, Vec b) { return norm(sub(a, b)); }

// A right-handed turn of `v` by `angle` about `axis` (Rodrigues' formula), as
// a VRML rotation field does it.
Vec turn(Vec v, Vec axis, double angle) {
  // The axis may have any length but zero, since it is divided by its norm here; a zero axis would
  // turn the result into NaN.
  double n = norm(axis);
  Vec k{axis[0] / n, axis[1] / n, axis[2] / n};
  double c = std::cos(angle), s = std::sin(angle);
  Vec kv = cross(k, v);
  double kd = dot(k, v);
  Vec out;
  // Example: (0, 1, 0) turned a quarter about x has kv = (0, 0, 1), kd = 0 and c = 0, which leaves
  // (0, 0, 1).
  for (size_t i = 0; i < 3; ++i) out[i] = v[i] * c + kv[i] * s + k[i] * kd * (1 - c);
  return out;
}

// v turned by the unit quaternion (x, y, z, w).
Vec turn(Vec v, const float q[4]) {
  // Computes v + w t + u x t with t = 2 (u x v), without building a matrix. For q = (0, 0, 0.707,
  // 0.707) and v = (1, 0, 0), t is (0, 1.414, 0) and u x t is (-1, 0, 0), so the result is (0, 1,
  // 0). This holds only for a unit q, which the edge shape test checks separately.
  Vec u{q[0], q[1], q[2]};
  double w = q[3];
  Vec t = cross(u, v);
  for (double& c : t) c *= 2;
  Vec ut = cross(u, t);
  return {v[0] + w * t[0] + ut[0], v[1] + w * t[1] + ut[1], v[2] + w * t[2] + ut[2]};
}

// The two ends of a cylinder of height h along `axis` around `middle`.
std::pair<Vec, Vec> ends(Vec middle, Vec axis, double h) {
  // The first end lies against the axis and the second along it, an order the cylinder test
  // compares directly. The axis has to be of unit length, or the ends come out h times that length
  // apart.
  Vec a, b;
  for (size_t i = 0; i < 3; ++i) {
    a[i] = middle[i] - axis[i] * h / 2;
    b[i] = middle[i] + axis[i] * h / 2;
  }
  return {a, b};
}

// The ends a glTF shape gives the unit cylinder (local y from -0.5 to 0.5).
std::pair<Vec, Vec> gltfEnds(const float t[3], const float q[4], const float s[3]) {
  // The unit cylinder is 1 high, so the y scale is the full height; x and z scale the radius and
  // do not move the ends.
  return ends({t[0], t[1], t[2]}, turn({0, 1, 0}, q), s[1]);
}

// Ends a and b against the expected ones, in either order.
void expectSameEnds(std::pair<Vec, Vec> got, std::pair<Vec, Vec> want, double tolerance) {
  // The pairing is chosen from the first end alone, but both ends are then checked, so two ends
  // fallen onto one point still fail.
  if (distance(got.first, want.first) > distance(got.first, want.second)) std::swap(got.first, got.second);
  EXPECT_LT(distance(got.first, want.first), tolerance);
  EXPECT_LT(distance(got.second, want.second), tolerance);
}

// ---- meshes ----

TEST(GltfMesh, ClosedOutwardShellsWithUnitNormals) {
  struct Case {
    const char* name;
    const GltfMesh& mesh;
    bool sphere;
  };
  const Case cases[] = {
      {"fine sphere", unitSphereMesh(GltfDetail::fine), true},
      {"coarse sphere", unitSphereMesh(GltfDetail::coarse), true},
      {"fine cylinder", unitCylinderMesh(GltfDetail::fine), false},
      {"coarse cylinder", unitCylinderMesh(GltfDetail::coarse), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GltfMesh& m = c.mesh;
    auto position = [&](int v) { return Vec{m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]}; };
    // The loop below reads three indices at a time and would run past the end on a remainder.
    ASSERT_EQ(m.indexCount % 3, 0);
    // Vertices at one place count as one (the cylinder's rims have one for
    // the side and one for the cap, with their own normals). Each directed
    // edge once, and its reverse once: a closed shell whose triangles agree
    // on their orientation.
    std::map<std::array<float, 3>, int> places;
    // emplace leaves an existing key in place and returns it, so the first vertex at a place fixes
    // its number and later ones share it. The key is compared exactly: copies of a rim vertex have
    // to hold equal floats to merge.
    auto place = [&](int v) {
      std::array<float, 3> key{m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]};
      return places.emplace(key, int(places.size())).first->second;
    };
    std::map<std::pair<int, int>, int> directed;
    for (int t = 0; t < m.indexCount; t += 3) {
      int v[3] = {m.indices[t], m.indices[t + 1], m.indices[t + 2]};
      for (int k = 0; k < 3; ++k) {
        // Has to come before place and position, which would read outside the vertex array for a
        // larger index.
        ASSERT_LT(v[k], m.vertexCount);
        // Triangle (a, b, c) counts a to b, b to c and c to a. A neighbour wound the same way
        // walks the shared edge backwards.
        ++directed[{place(v[k]), place(v[(k + 1) % 3])}];
      }
      Vec a = position(v[0]), b = position(v[1]), cc = position(v[2]);
      // With counter-clockwise corners this points outwards. Its length is twice the triangle's
      // area, so the limit below refuses areas under 5e-7.
      Vec n = cross(sub(b, a), sub(cc, a));
      ASSERT_GT(norm(n), 1e-6) << "degenerate triangle " << t / 3;
      Vec centroid{(a[0] + b[0] + cc[0]) / 3, (a[1] + b[1] + cc[1]) / 3, (a[2] + b[2] + cc[2]) / 3};
      // Outward: away from the centre (sphere), from the axis (side) or
      // along the axis (caps).
      Vec out = centroid;
      // A cap triangle has all three corners at one height of 0.5 or -0.5; a side triangle has
      // corners at both heights and fails the equality.
      if (!c.sphere && std::fabs(std::fabs(a[1]) - 0.5) < 1e-6 && a[1] == b[1] && b[1] == cc[1]) {
        out = {0, a[1], 0};
      } else if (!c.sphere) {
        // Dropping y leaves the direction from the axis to the centroid, so a side triangle is
        // judged by its radial facing alone.
        out[1] = 0;
      }
      EXPECT_GT(dot(n, out), 0) << "triangle " << t / 3 << " faces inwards";
    }
    for (const auto& [edge, count] : directed) {
      // A hole leaves an edge without its reverse, and a flipped triangle makes a directed edge
      // count twice, so the two checks together catch both.
      EXPECT_EQ(count, 1);
      EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
    }
    for (int v = 0; v < m.vertexCount; ++v) {
      Vec p = position(v);
      Vec n{m.normals[3 * v], m.normals[3 * v + 1], m.normals[3 * v + 2]};
      EXPECT_NEAR(norm(n), 1.0, 1e-6);
      if (c.sphere) {
        EXPECT_NEAR(norm(p), 1.0, 1e-6);
      } else {
        double radial = std::hypot(p[0], p[2]);
        // A cylinder vertex is either on the wall at radius 1 or exactly at the centre of a cap.
        EXPECT_TRUE(std::fabs(radial - 1) < 1e-6 || (radial == 0 && std::fabs(p[1]) == 0.5));
      }
    }
    // The POSITION bounds are the exact extremes: -1 and 1 across, and the
    // full height.
    const float height = c.sphere ? 1.0f : 0.5f;
    EXPECT_EQ(m.min[0], -1.0f);
    EXPECT_EQ(m.max[0], 1.0f);
    EXPECT_EQ(m.min[1], -height);
    EXPECT_EQ(m.max[1], height);
    EXPECT_EQ(m.min[2], -1.0f);
    EXPECT_EQ(m.max[2], 1.0f);
  }
  // Without this, both details could return one and the same mesh and pass all of the above.
  EXPECT_GT(unitSphereMesh(GltfDetail::fine).indexCount, unitSphereMesh(GltfDetail::coarse).indexCount);
}

// ---- shapes ----

// An edge between two given ends, as the scene hands it out.
SceneEdge edgeBetween(Vec from, Vec to) {
  double x[2] = {from[0], to[0]}, y[2] = {from[1], to[1]}, z[2] = {from[2], to[2]};
  PositionTable p{x, y, z};
  SceneEdge edge;
  // Fails when the scene would draw no edge between the ends, so callers have to pass centres far
  // enough apart.
  EXPECT_TRUE(sceneEdgeBetween(p, 0, 1, edge));
  return edge;
}

// Places the same edge twice, by the two nested VRML turns and by the single glTF quaternion, and
// then against ends worked out from the two centres alone, so an error shared by both worlds shows
// too.
TEST(GltfShape, CylinderEndsWhereTheVrmlTurnsPutThem) {
  std::vector<std::pair<Vec, Vec>> cases = {
      {{0, 0, 0}, {3, 4, 0}},
      {{0, 0, 0}, {0, 3, 4}},
      {{0, 0, 0}, {3, 0, 4}},
      {{0, 0, 0}, {-3, -4, 0}},
      {{0, 0, 0}, {5, 0, 0}},
      {{0, 0, 0}, {-5, 0, 0}},
      {{0, 0, 0}, {0, 5, 0}},
      {{0, 0, 0}, {0, -5, 0}},
      {{0, 0, 0}, {0, 0, 5}},
      {{0, 0, 0}, {0, 0, -5}},
      {{1, 2, 3}, {1, -8, 3.5}},
      {{-9, -9, -9}, {9, 9, 9}},
      // dy and dz far below kShortestPlainAxis: the world's axis is rescaled.
      {{0, 0, 0}, {7, 1e-5, -2e-5}},
      {{0, 0, 0}, {-7, -3e-6, 0}},
      // Nearly straight down, where a turn from +y to the edge would be half
      // a revolution.
      {{0, 0, 0}, {1e-4, -6, 1e-4}},
  };
  // The fixed seed makes a failing pair come back on the next run with the same standard library.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-10, 10);
  for (int i = 0; i < 200; ++i) {
    cases.push_back({{coordinate(random), coordinate(random), coordinate(random)},
                     {coordinate(random), coordinate(random), coordinate(random)}});
  }
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(testing::Message() << "(" << from[0] << " " << from[1] << " " << from[2] << ") to (" << to[0] << " "
                                    << to[1] << " " << to[2] << ")");
    // The cylinder starts 0.2 from each centre, so nothing is left of it at a distance of 0.4 or
    // less. Centres 5 apart leave a height of 4.6.
    if (distance(from, to) <= 0.4) continue;
    SceneEdge e = edgeBetween(from, to);
    // The VRML world: the inner turn about x, the outer one about its axis.
    const VrmlEdgeRotations t = vrmlEdgeRotations(e);
    // The inner turn is applied first, as the transform nearest the shape; the other order would
    // point the axis elsewhere.
    Vec axis = turn(turn({0, 1, 0}, {1, 0, 0}, t.innerAngle), {0, t.axisY, t.axisZ}, t.outerAngle);
    auto vrml = ends({e.midX, e.midY, e.midZ}, axis, e.height);
    GltfEdgeShape shape = gltfEdgeShape(e);
    const float* q = shape.rotation;
    EXPECT_NEAR(std::sqrt(double{q[0]} * q[0] + double{q[1]} * q[1] + double{q[2]} * q[2] + double{q[3]} * q[3]), 1.0,
                1e-6);
    EXPECT_FLOAT_EQ(shape.scale[0], 0.1f);
    EXPECT_FLOAT_EQ(shape.scale[2], 0.1f);
    auto gltf = gltfEnds(shape.translation, q, shape.scale);
    // The same ends, and in the same order: both worlds point the axis alike.
    EXPECT_LT(distance(gltf.first, vrml.first), 1e-5);
    EXPECT_LT(distance(gltf.second, vrml.second), 1e-5);
    // And the ends lie on the segment, 0.2 short of each centre.
    Vec u = sub(to, from);
    double length = norm(u);
    for (double& c : u) c /= length;
    // For (0, 0, 0) to (3, 4, 0) the length is 5 and u is (0.6, 0.8, 0), so the ends are (0.12,
    // 0.16, 0) and (2.88, 3.84, 0).
    Vec nearFrom{from[0] + 0.2 * u[0], from[1] + 0.2 * u[1], from[2] + 0.2 * u[2]};
    Vec nearTo{to[0] - 0.2 * u[0], to[1] - 0.2 * u[1], to[2] - 0.2 * u[2]};
    // Either order will do here, because the cylinder's axis may run against the direction from
    // one node to the other.
    expectSameEnds(gltf, {nearFrom, nearTo}, 1e-5);
  }
}

// ---- document plan ----

TEST(GltfDocument, InstancingBeginsPastTheThreshold) {
  const int64_t t = kGltfInstancingThreshold;
  struct Case {
    int64_t spheres, edges;
    bool instanced;
  };
  // Exactly the threshold still gets a node per shape, and one more switches the form. Writing t -
  // t / 2 keeps the sum at t even for an odd t.
  const Case cases[] = {
      {t, 0, false}, {t + 1, 0, true}, {t / 2, t - t / 2, false}, {t / 2, t - t / 2 + 1, true},
      {3, 0, false}, {0, 0, false},    {1000000, 3000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spheres << " spheres, " << c.edges << " edges");
    GltfPlan plan = planGltfDocument(c.spheres, c.edges);
    EXPECT_EQ(plan.instanced, c.instanced);
    // A mesh is planned only when some shape uses it, so a world without edges carries no
    // cylinder.
    EXPECT_EQ(plan.sphereMesh != nullptr, c.spheres > 0);
    EXPECT_EQ(plan.cylinderMesh != nullptr, c.edges > 0);
    // Views follow each other without a gap but the padding to four bytes.
    int64_t next = 0;
    for (int32_t v = 0; v < plan.viewCount; ++v) {
      EXPECT_EQ(plan.views[v].offset, next);
      EXPECT_EQ(plan.views[v].offset % 4, 0);
      // Rounds the length up to a multiple of four: 10 bytes take 12, and 12 stay 12.
      next = plan.views[v].offset + (plan.views[v].length + 3) / 4 * 4;
    }
    EXPECT_EQ(plan.bufferLength, next);
    // A sphere takes a translation and a scale, three floats each, which is 24 bytes; an edge adds
    // a rotation of four floats, making 40. A million spheres and three million edges come to
    // 144,000,000 bytes.
    int64_t instanceBytes = c.instanced ? 24 * c.spheres + 40 * c.edges : 0;
    EXPECT_EQ(plan.viewOf[GltfPlan::kEdgeRotations] >= 0, c.instanced && c.edges > 0);
    if (c.instanced) {
      // Instance data is whole floats, so the last view needs no padding and ends with the buffer.
      EXPECT_EQ(plan.views[plan.viewCount - 1].offset + plan.views[plan.viewCount - 1].length, plan.bufferLength);
      EXPECT_GE(plan.bufferLength, instanceBytes);
      EXPECT_LT(plan.bufferLength, instanceBytes + 8192);  // the coarse meshes
    }
    // Coloured, an instanced world's spheres have a colour each (12 bytes),
    // right after their scales; a world with a node per shape the same
    // buffer as without colours.
    GltfPlan coloured = planGltfDocument(c.spheres, c.edges, true);
    EXPECT_EQ(coloured.colouredInstances, c.instanced && c.spheres > 0);
    EXPECT_EQ(coloured.bufferLength, plan.bufferLength + (coloured.colouredInstances ? 12 * c.spheres : 0));
    if (coloured.colouredInstances) {
      const GltfView& colours = coloured.views[coloured.viewOf[GltfPlan::kSphereColours]];
      const GltfView& scales = coloured.views[coloured.viewOf[GltfPlan::kSphereScales]];
      EXPECT_EQ(colours.offset, scales.offset + scales.length);
      EXPECT_EQ(colours.count, c.spheres);
    } else {
      EXPECT_EQ(coloured.viewOf[GltfPlan::kSphereColours], -1);
    }
  }
}

// ---- whole worlds ----

struct Loaded {
  ScratchDir dir;
  LayoutGraph graph;
  // Taken after the fit and in node order, so the index is both the node's number and the place of
  // its sphere in the world.
  std::vector<Vec> centres;
  std::vector<std::pair<int32_t, int32_t>> edges;  // drawn, in scene order
};

// A visitor for walkEdges that keeps the node pair of each edge it is handed. It holds a
// reference, so the pairs land in the caller's vector; spheres are ignored because load takes the
// centres from the position table.
struct EdgeList {
  std::vector<std::pair<int32_t, int32_t>>& edges;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge& e) { edges.push_back({e.from, e.to}); }
};

// In the text, the first line gives the node and edge counts, and each further line a position
// followed by neighbours numbered from 1; the graph numbers nodes from 0. Centres and edges are
// appended, so a Loaded is filled once.
void load(Loaded& l, const std::string& layout) {
  std::string input = l.dir.write("g.uugxyz", layout);
  loadLayout(input.c_str(), l.graph);
  // The fit moves the nodes and decides which ones overlap, so it has to come before the centres
  // and edges are collected.
  fitToScene(l.graph, input);
  const ConstPositionTable p = l.graph.positions();
  for (int32_t i = 0; i < l.graph.nodeCount(); ++i) l.centres.push_back({p.x[i], p.y[i], p.z[i]});
  EdgeList list{l.edges};
  walkEdges(l.graph, list);
}

// Writes beside the layout, reads the file back and checks it. The checks run only on a file that
// could be parsed, so a reading problem is reported once, by its own text.
GltfFile write(Loaded& l, GltfContainer container, bool showEdges = true) {
  std::string path = l.dir.path() + (container == GltfContainer::binary ? "/w.glb" : "/w.gltf");
  writeGltfWorld({.outputPath = path.c_str(), .graph = l.graph, .showEdges = showEdges}, container);
  std::string bytes = readFile(path);
  GltfFile file;
  std::string problem = readGltf(bytes, file);
  EXPECT_EQ(problem, "");
  if (problem.empty()) {
    EXPECT_EQ(checkGltf(file), "");
  }
  return file;
}

// Follows the accessor to its buffer view and the view to its byte offset; the accessor's data is
// taken to begin where the view does. The pointer leads into f.buffer, so f has to outlive it.
const float* floatsAt(const GltfFile& f, int accessor) {
  const JsonValue& a = f.json.get("accessors")->items[static_cast<size_t>(accessor)];
  const JsonValue& v = f.json.get("bufferViews")->items[static_cast<size_t>(a.get("bufferView")->value)];
  return reinterpret_cast<const float*>(f.buffer.data() + static_cast<size_t>(v.get("byteOffset")->value));
}

// The caller provides room for as many floats as the array holds, three or four here, and checks
// an optional array for null first.
void readFloats(const JsonValue* array, float* out) {
  for (size_t i = 0; i < array->size(); ++i) out[i] = static_cast<float>(array->items[i].value);
}

// Every sphere at its node's centre with radius 0.2 sqrt(list length), every
// drawn edge's cylinder from 0.2 past one centre to 0.2 short of the other,
// whichever form the world has; returns the shape counts found.
std::pair<size_t, size_t> expectShapesInPlace(const GltfFile& f, const Loaded& l) {
  auto expectSphere = [&](size_t i, const float t[3], const float s[3]) {
    SCOPED_TRACE("sphere " + std::to_string(i));
    EXPECT_LT(distance({t[0], t[1], t[2]}, l.centres[i]), 1e-5);
    // A node listing four neighbours gets a radius of 0.2 * 2 = 0.4.
    double r = 0.2 * std::sqrt(double(l.graph.listLength(static_cast<int32_t>(i))));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[k], r, 1e-6);
  };
  auto expectEdge = [&](size_t e, const float t[3], const float q[4], const float s[3]) {
    SCOPED_TRACE("edge " + std::to_string(e));
    Vec a = l.centres[static_cast<size_t>(l.edges[e].first)], b = l.centres[static_cast<size_t>(l.edges[e].second)];
    Vec u = sub(b, a);
    double length = norm(u);
    for (double& c : u) c /= length;
    expectSameEnds(gltfEnds(t, q, s),
                   {{a[0] + 0.2 * u[0], a[1] + 0.2 * u[1], a[2] + 0.2 * u[2]},
                    {b[0] - 0.2 * u[0], b[1] - 0.2 * u[1], b[2] - 0.2 * u[2]}},
                   1e-4);
    EXPECT_NEAR(s[0], 0.1, 1e-7);
    EXPECT_NEAR(s[2], 0.1, 1e-7);
  };
  // These count across all nodes and instances, and double as the index of the expected shape, so
  // the shapes have to come in scene order.
  size_t spheres = 0, edges = 0;
  for (const JsonValue& node : f.json.get("nodes")->items) {
    const JsonValue* mesh = node.get("mesh");
    // The camera's node has no mesh and is passed over.
    if (mesh == nullptr) continue;
    const JsonValue* instancing =
        node.get("extensions") ? node.get("extensions")->get("EXT_mesh_gpu_instancing") : nullptr;
    bool sphere = f.json.get("meshes")->items[static_cast<size_t>(mesh->value)].get("name")->text == "sphere";
    if (instancing != nullptr) {
      const JsonValue* at = instancing->get("attributes");
      const float* t = floatsAt(f, int(at->get("TRANSLATION")->value));
      const float* s = floatsAt(f, int(at->get("SCALE")->value));
      // The count is read from the scales and used for the translations and rotations too.
      size_t count =
          static_cast<size_t>(f.json.get("accessors")->items[size_t(at->get("SCALE")->value)].get("count")->value);
      if (sphere) {
        for (size_t i = 0; i < count; ++i) expectSphere(spheres++, t + 3 * i, s + 3 * i);
      } else {
        const float* q = floatsAt(f, int(at->get("ROTATION")->value));
        for (size_t i = 0; i < count; ++i) expectEdge(edges++, t + 3 * i, q + 4 * i, s + 3 * i);
      }
      continue;
    }
    // A node may leave out its rotation, which in glTF means no turn, so q starts as the identity.
    float t[3], q[4] = {0, 0, 0, 1}, s[3];
    readFloats(node.get("translation"), t);
    readFloats(node.get("scale"), s);
    if (node.get("rotation") != nullptr) readFloats(node.get("rotation"), q);
    if (sphere) {
      EXPECT_EQ(node.get("name")->text, std::to_string(spheres));  // the label
      expectSphere(spheres++, t, s);
    } else {
      const auto& [from, to] = l.edges[edges];
      EXPECT_EQ(node.get("name")->text, std::to_string(from) + "-" + std::to_string(to));
      expectEdge(edges++, t, q, s);
    }
  }
  // The loop checks only shapes it finds; a missing one shows when the caller compares these
  // counts.
  return {spheres, edges};
}

TEST(GltfWorld, SmallWorldsHoldANodePerShapeInBothContainers) {
  Loaded l;
  // Edges in all directions, along single axes, with negative dy, an
  // overlapping (undrawn) pair and a duplicate.
  load(l, "7 9\n0 0 0 2 3 4 5\n3 4 0 1 3\n0 3 4 1 2 6 6\n-3 -4 1 1\n5 0 0 1 7\n0 -5 0 3\n5 0.1 0.1 5\n");
  // The links 1-2, 1-3, 1-4, 1-5, 2-3 and 3-6 make six, and the repeated 3-6 a seventh. Nodes 5
  // and 7 lie too close together for a cylinder.
  ASSERT_EQ(l.edges.size(), 7u);
  GltfFile glb = write(l, GltfContainer::binary);
  GltfFile gltf = write(l, GltfContainer::embedded);
  EXPECT_TRUE(glb.binary);
  EXPECT_FALSE(gltf.binary);
  EXPECT_EQ(expectShapesInPlace(glb, l), std::make_pair(size_t{7}, size_t{7}));
  EXPECT_EQ(expectShapesInPlace(gltf, l), std::make_pair(size_t{7}, size_t{7}));
  // One document in two containers: the same buffer, and the same JSON but
  // for the data URI.
  EXPECT_EQ(gltf.buffer, glb.buffer);
  EXPECT_EQ(glb.json.get("extensionsUsed"), nullptr);
  const JsonValue* camera = glb.json.get("nodes")->items.back().get("translation");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->items[2].value, 20.0);
  const JsonValue* material = glb.json.get("materials")->items[0].get("pbrMetallicRoughness");
  EXPECT_FLOAT_EQ(float(material->get("baseColorFactor")->items[3].value), 0.5f);  // 1 - transparency
  EXPECT_EQ(glb.json.get("materials")->items[0].get("alphaMode")->text, "BLEND");

  GltfFile spheresOnly = write(l, GltfContainer::binary, false);
  EXPECT_EQ(expectShapesInPlace(spheresOnly, l), std::make_pair(size_t{7}, size_t{0}));
  EXPECT_EQ(spheresOnly.json.get("meshes")->size(), 1u);
}

TEST(GltfWorld, EmptyLayoutHasOnlyTheCamera) {
  Loaded l;
  load(l, "0 0\n");
  for (GltfContainer container : {GltfContainer::binary, GltfContainer::embedded}) {
    GltfFile f = write(l, container);
    EXPECT_EQ(f.json.get("nodes")->size(), 1u);
    // With no shapes there is no mesh data, and glTF does not allow a buffer of zero bytes, so the
    // key has to be absent.
    EXPECT_EQ(f.json.get("buffers"), nullptr);
    EXPECT_TRUE(f.buffer.empty());
  }
}

// The document is whole on its own (a .glb file's JSON chunk); the seam it
// names is the one place a container may add to it, inside the one buffer.
TEST(GltfDocument, TheBufferSeamLiesInsideTheBufferObject) {
  Loaded l;
  load(l, "3 2\n0 0 0 2\n3 4 0 1 3\n0 3 4 2\n");
  const GltfPlan plan = planGltfDocument(l.graph.nodeCount(), countSceneEdges(l.graph));
  const GltfJson document = composeGltfJson(plan, l.graph);
  ASSERT_NE(document.bufferAt, std::string::npos);
  const std::string byteLength = "\"buffers\":[{\"byteLength\":" + std::to_string(plan.bufferLength);
  // The text up to the seam ends right after the length's digits, so a container can add another
  // member there and the closing brackets still fit.
  EXPECT_TRUE(document.text.substr(0, document.bufferAt).ends_with(byteLength));
  EXPECT_EQ(document.text.substr(document.bufferAt), "}]}");

  Loaded empty;
  load(empty, "0 0\n");
  const GltfJson none = composeGltfJson(planGltfDocument(0, 0), empty.graph);
  // Without a buffer there is no seam, and npos says so.
  EXPECT_EQ(none.bufferAt, std::string::npos);
  EXPECT_TRUE(none.text.ends_with("}}]}"));
}

TEST(GltfWorld, LargeWorldsInstanceEveryShape) {
  // A chain of nodes around a helix: one shape past the threshold.
  const int64_t nodes = kGltfInstancingThreshold / 2 + 1;
  std::string layout = std::to_string(nodes) + " " + std::to_string(nodes - 1) + "\n";
  for (int64_t i = 0; i < nodes; ++i) {
    // Steps of 0.05 at radius 30 put neighbours about 1.5 apart on a circle 60 wide. Scaled to a
    // width of 20 that is about 0.5, just above the 0.4 an edge needs to be drawn.
    double a = double(i) * 0.05;
    layout += std::to_string(std::cos(a) * 30) + " " + std::to_string(double(i) * 0.001) + " " +
              std::to_string(std::sin(a) * 30);
    // Neighbours are written from 1, so node i names the one before it as i and the one after it
    // as i + 2; the two ends of the chain name one each.
    if (i > 0) layout += " " + std::to_string(i);
    if (i + 1 < nodes) layout += " " + std::to_string(i + 2);
    layout += "\n";
  }
  Loaded l;
  load(l, layout);
  // n nodes and n - 1 links make 2n - 1 shapes, one past an even threshold. This also proves that
  // every link is long enough to be drawn.
  ASSERT_EQ(int64_t(l.centres.size() + l.edges.size()), kGltfInstancingThreshold + 1);
  for (GltfContainer container : {GltfContainer::binary, GltfContainer::embedded}) {
    GltfFile f = write(l, container);
    EXPECT_EQ(f.json.get("nodes")->size(), 3u);  // spheres, edges, camera
    ASSERT_NE(f.json.get("extensionsUsed"), nullptr);
    // Listed as used but not as required, so a reader without the extension is not told to refuse
    // the file.
    EXPECT_EQ(f.json.get("extensionsRequired"), nullptr);
    EXPECT_EQ(expectShapesInPlace(f, l), std::make_pair(l.centres.size(), l.edges.size()));
  }
}

TEST(GltfWorld, UnwritableFilesEndTheRun) {
  Loaded l;
  load(l, "2 1\n0 0 0 2\n1 1 1 1\n");
  std::string missing = l.dir.path() + "/no/such/w.glb";
  for (GltfContainer container : {GltfContainer::binary, GltfContainer::embedded}) {
    // The folder does not exist, so the run ends when the file is created.
    RunEnded create = runEnd([&] { writeGltfWorld({.outputPath = missing.c_str(), .graph = l.graph}, container); });
    EXPECT_EQ(create.status, 1);
    EXPECT_EQ(create.message, "can not create gltf file.\n");
    // /dev/full opens normally and refuses the data with a full disk error, which reaches the
    // other message.
    RunEnded full = runEnd([&] { writeGltfWorld({.outputPath = "/dev/full", .graph = l.graph}, container); });
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.message, "can not write gltf file.\n");
  }
}

// ---- the checker itself ----

// A .glb file of the given JSON text and buffer.
std::string glb(std::string json, const std::string& bin) {
  while (json.size() % 4 != 0) json += ' ';
  // Lowest byte first, as the .glb format stores its numbers.
  auto word = [](uint32_t w) {
    return std::string{char(w & 255), char((w >> 8) & 255), char((w >> 16) & 255), char(w >> 24)};
  };
  // The 20 is the 12-byte file header and the JSON chunk's 8-byte header; the 8 is the second
  // chunk's header. A JSON text of 100 bytes and a buffer of 40 state 168.
  std::string bytes = "glTF" + word(2) + word(uint32_t(20 + json.size() + 8 + bin.size()));
  // The explicit length of 4 keeps the zero byte of the chunk's name, where a string made from the
  // literal alone would stop.
  return bytes + word(uint32_t(json.size())) + "JSON" + json + word(uint32_t(bin.size())) + std::string("BIN\0", 4) +
         bin;
}

TEST(GltfCheck, FindsBrokenFiles) {
  Loaded l;
  load(l, "3 2\n0 0 0 2 3\n1 1 1 1\n2 0 1 1\n");
  std::string path = l.dir.path() + "/w.glb";
  writeGltfWorld({.outputPath = path.c_str(), .graph = l.graph}, GltfContainer::binary);
  const std::string good = readFile(path);
  // The unchanged file has to pass first, or the problems below could not be put down to the
  // edits.
  ASSERT_EQ(checkGltfBytes(good), "");
  GltfFile file;
  ASSERT_EQ(readGltf(good, file), "");
  // Byte 12 holds the JSON chunk's length, and its text begins at byte 20, past the chunk's
  // header.
  const uint32_t jsonLength = gltf_check_detail::word(good, 12);
  const std::string json = good.substr(20, jsonLength);
  const std::string& bin = file.buffer;
  // Changes the first match only and lets glb state new lengths, so the checker meets the intended
  // problem and not a wrong length.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = json;
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return glb(text.replace(at, from.size(), to), bin);
  };
  // Overwrites four bytes in a copy of the buffer and leaves the JSON as it was; at has to be at
  // least four bytes before the end.
  auto poked = [&](size_t at, uint32_t value) {
    std::string b = bin;
    std::memcpy(b.data() + at, &value, 4);
    return glb(json, b);
  };
  const uint32_t firstIndexAt = uint32_t(file.json.get("bufferViews")->items[4].get("byteOffset")->value);
  // Each row pairs one damaged file with the start of the message expected for it. Putting a 9
  // before a count makes 24 into 924, mesh 7 is past the two meshes there are, and 1e999 is too
  // large for a double.
  const std::pair<std::string, std::string> broken[] = {
      {good.substr(0, good.size() - 4), "glb: stated length is not the file's"},
      {glb(json, bin.substr(0, bin.size() - 4)), "buffer byteLength is not the data's length"},
      {edited("\"count\":", "\"count\":9"), "accessor passes its buffer view's end"},
      {edited("\"mesh\":1", "\"mesh\":7"), "node names no mesh"},
      {edited("\"version\":\"2.0\"", "\"version\":\"1.0\""), "asset.version is not 2.0"},
      {edited("\"translation\":[", "\"translation\":[1e999,"), "JSON at byte "},
      {edited("]}]", "],}]"), "JSON at byte "},
      {edited("\"scale\":[", "\"scale\":[,"), "JSON at byte "},
      {poked(0, 0x7fc00000), "accessor holds a float that is not finite"},
      {poked(firstIndexAt, 0xffffffff), "index past the last vertex"},
  };
  for (const auto& [bytes, problem] : broken) {
    // Only the start is compared, because the JSON messages go on with the position of the error.
    EXPECT_EQ(checkGltfBytes(bytes).substr(0, problem.size()), problem);
  }
}

}  // namespace

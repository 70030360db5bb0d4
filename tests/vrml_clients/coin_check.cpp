// Reads a world with Coin3D, an independent VRML97 implementation, and checks
// its geometry against the layout it came from: every sphere at its node's
// fitted position with radius 0.2 * sqrt(list length), and every cylinder,
// as Coin places it, lying on the segment between the centres of the two
// spheres of an edge the layout selects, each end cap 0.2 short of a centre.
// Given the run's node table, also each sphere's colour (the colouring every
// format opens with) and, where the world has labels, each label's text:
// the node's display name (control characters as spaces), or its index.
// Given the run's edge table, each cylinder's radius and diffuse colour as
// the edges' styling has them (scene/edge_styling.h); without one, every
// radius is 0.1.
//
//   coin_check WORLD LAYOUT EDGES(true|false) [TABLE|- [EDGETABLE]]
// Exit 0 when everything matches; 1 with one line per problem otherwise.

#include <Inventor/SbLinear.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLCylinder.h>
#include <Inventor/VRMLnodes/SoVRMLMaterial.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/VRMLnodes/SoVRMLSphere.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/fit.h"
#include "layout/layout_reader.h"
#include "base/parallel.h"
#include "edges/edge_table_reader.h"
#include "nodes/node_table_reader.h"
#include "scene/edge_styling.h"
#include "scene/node_colouring.h"
#include "scene/scene.h"

namespace {

struct Vec {
  double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double norm(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Coin computes in single precision, and the world holds six decimals.
constexpr double kTolerance = 2e-4;

int problems = 0;
void problem(const char* what, int index) {
  if (++problems <= 20) std::printf("coin_check: %s (%d)\n", what, index);
}

Vec worldPoint(SoPath* path, SbVec3f local) {
  SoGetMatrixAction matrix{SbViewportRegion()};
  matrix.apply(path);
  SbVec3f out;
  matrix.getMatrix().multVecMatrix(local, out);
  return {out[0], out[1], out[2]};
}

// A Shape holds its geometry in a field, not as a child, so the paths end
// at the Shapes; the geometry decides which list a path goes to.
struct Shapes {
  SoPathList spheres;
  SoPathList cylinders;
  SoPathList texts;
};

Shapes findShapes(SoNode* root) {
  SoSearchAction search;
  search.setType(SoVRMLShape::getClassTypeId());
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(root);
  Shapes shapes;
  const SoPathList& paths = search.getPaths();
  for (int i = 0; i < paths.getLength(); ++i) {
    SoNode* geometry = static_cast<SoVRMLShape*>(paths[i]->getTail())->geometry.getValue();
    if (geometry == nullptr) continue;
    if (geometry->isOfType(SoVRMLSphere::getClassTypeId())) shapes.spheres.append(paths[i]);
    if (geometry->isOfType(SoVRMLCylinder::getClassTypeId())) shapes.cylinders.append(paths[i]);
    if (geometry->isOfType(SoVRMLText::getClassTypeId())) shapes.texts.append(paths[i]);
  }
  return shapes;
}

template <typename Geometry>
Geometry* geometryOf(SoPath* path) {
  return static_cast<Geometry*>(static_cast<SoVRMLShape*>(path->getTail())->geometry.getValue());
}

// The labels and sphere colours against the node table.
void checkTable(const char* tablePath, const char* layoutPath, int32_t nodeCount, Shapes& shapes) {
  NodeTable table;
  loadNodeTable(tablePath, layoutPath, nodeCount, {}, table);
  const NodeColouring colouring = colourNodes(table);
  for (int i = 0; i < shapes.spheres.getLength() && i < nodeCount; ++i) {
    auto* shape = static_cast<SoVRMLShape*>(shapes.spheres[i]->getTail());
    auto* appearance = static_cast<SoVRMLAppearance*>(shape->appearance.getValue());
    auto* material = static_cast<SoVRMLMaterial*>(appearance->material.getValue());
    const SbColor got = material->diffuseColor.getValue();
    double want[3] = {1, 0.95, 0.7};  // kSceneStyle's, without a column to colour by
    if (colouring.column >= 0) {
      const Rgb8 c = colouring.colours[colouring.colourOf[static_cast<size_t>(i)]];
      want[0] = c.r / 255.0, want[1] = c.g / 255.0, want[2] = c.b / 255.0;
    }
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(got[k] - want[k]) > 1e-5) problem("sphere colour is not its node's", i);
    }
  }
  if (shapes.texts.getLength() == 0) return;
  if (shapes.texts.getLength() != nodeCount) problem("label count differs from node count", shapes.texts.getLength());
  for (int i = 0; i < shapes.texts.getLength() && i < nodeCount; ++i) {
    std::string want(displayName(table, i));
    for (char& c : want) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    if (want.empty()) want = std::to_string(i);
    auto* text = static_cast<SoVRMLText*>(static_cast<SoVRMLShape*>(shapes.texts[i]->getTail())->geometry.getValue());
    if (text->string.getNum() != 1 || want != text->string[0].getString()) {
      problem("label is not the node's display name", i);
      std::printf("coin_check:   read \"%s\", want \"%s\"\n",
                  text->string.getNum() > 0 ? text->string[0].getString() : "", want.c_str());
    }
  }
}

// A cylinder's radius and colour against its edge's look (`styling`
// nullptr: the radius of a world without an edge table).
void checkEdgeLook(SoPath* path, const EdgeStyling* styling, int32_t a, int32_t b, int c) {
  const EdgeStyle look = styling != nullptr ? styleOfEdge(*styling, a, b) : EdgeStyle{};
  const double radius = geometryOf<SoVRMLCylinder>(path)->radius.getValue();
  if (std::fabs(radius - 0.1 * look.factor) > 1e-6) problem("cylinder radius is not its edge's", c);
  if (styling == nullptr) return;
  auto* shape = static_cast<SoVRMLShape*>(path->getTail());
  auto* appearance = static_cast<SoVRMLAppearance*>(shape->appearance.getValue());
  auto* material = static_cast<SoVRMLMaterial*>(appearance->material.getValue());
  const SbColor got = material->diffuseColor.getValue();
  double want[3] = {0.5, 0.5, 1};  // kSceneStyle's edge colour
  if (look.colour >= 0) {
    const Rgb8 colour = styling->colouring.colours[static_cast<size_t>(look.colour)];
    want[0] = colour.r / 255.0, want[1] = colour.g / 255.0, want[2] = colour.b / 255.0;
  }
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(got[k] - want[k]) > 1e-5) problem("cylinder colour is not its edge's", c);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: coin_check WORLD LAYOUT EDGES [TABLE|- [EDGETABLE]]\n");
    return 2;
  }
  bool showEdges = std::strcmp(argv[3], "true") == 0;

  // What the world should show, from the layout.
  LayoutGraph graph;
  loadLayout(argv[2], graph);
  fitToScene(graph, argv[2]);
  const ConstPositionTable p = graph.positions();
  std::vector<Vec> centres;
  for (int32_t i = 0; i < graph.nodeCount(); ++i) centres.push_back({p.x[i], p.y[i], p.z[i]});
  struct Edge {
    int32_t a, b;
    bool found;
  };
  std::vector<Edge> edges;
  for (int32_t j = 0; showEdges && j < graph.nodeCount(); ++j) {
    const std::span<const int32_t> list = graph.list(j);
    for (size_t k = 1; k < list.size(); ++k) {
      int32_t n = list[k];
      if (n <= j) continue;  // drawn from the lower end only; ids of 0 and below never
      // Drawn when the cylinder has a height that six decimals show.
      double height = norm(centres[static_cast<size_t>(n)] - centres[static_cast<size_t>(j)]) - 0.4;
      char printed[64];
      std::snprintf(printed, sizeof printed, "%f", height);
      if (height > 0 && std::strcmp(printed, "0.000000") != 0) {
        edges.push_back({j, n, false});
      }
    }
  }

  // The edges' looks, from the edge table.
  EdgeTable edgeTable;
  EdgeStyling styling;
  if (argc == 6) {
    loadEdgeTable(argv[5], argv[2], graph, {}, edgeTable);
    WorkerPool pool(1);
    styling = styleEdges(edgeTable, graph, pool);
  }

  SoDB::init();
  SoInput input;
  if (!input.openFile(argv[1])) return 1;
  SoSeparator* root = SoDB::readAll(&input);
  if (root == nullptr) {
    std::printf("coin_check: Coin cannot read %s\n", argv[1]);
    return 1;
  }
  root->ref();

  Shapes shapes = findShapes(root);
  SoPathList& spheres = shapes.spheres;
  if (spheres.getLength() != graph.nodeCount()) problem("sphere count differs from node count", spheres.getLength());
  for (int i = 0; i < spheres.getLength() && i < graph.nodeCount(); ++i) {
    Vec centre = worldPoint(spheres[i], SbVec3f(0, 0, 0));
    if (norm(centre - centres[static_cast<size_t>(i)]) > kTolerance) problem("sphere is not at its node", i);
    double radius = geometryOf<SoVRMLSphere>(spheres[i])->radius.getValue();
    double expected = 0.2 * std::sqrt(static_cast<double>(graph.listLength(i)));
    if (std::fabs(radius - expected) > 1e-5) problem("sphere radius is not 0.2 * sqrt(list length)", i);
  }

  SoPathList& cylinders = shapes.cylinders;
  if (static_cast<size_t>(cylinders.getLength()) != edges.size()) {
    problem("cylinder count differs from the selected edges", cylinders.getLength());
  }
  for (int c = 0; c < cylinders.getLength(); ++c) {
    auto* cylinder = geometryOf<SoVRMLCylinder>(cylinders[c]);
    float half = cylinder->height.getValue() / 2;
    Vec top = worldPoint(cylinders[c], SbVec3f(0, half, 0));
    Vec bottom = worldPoint(cylinders[c], SbVec3f(0, -half, 0));
    // The edge whose two capped ends these are, not yet taken.
    bool matched = false;
    for (Edge& e : edges) {
      if (e.found) continue;
      Vec a = centres[static_cast<size_t>(e.a)], b = centres[static_cast<size_t>(e.b)];
      Vec d = (b - a) * (1.0 / norm(b - a));
      Vec nearA = a + d * 0.2, nearB = b - d * 0.2;
      bool forward = norm(top - nearB) < kTolerance && norm(bottom - nearA) < kTolerance;
      bool backward = norm(top - nearA) < kTolerance && norm(bottom - nearB) < kTolerance;
      if (forward || backward) {
        e.found = true;
        matched = true;
        checkEdgeLook(cylinders[c], argc == 6 ? &styling : nullptr, e.a, e.b, c);
        break;
      }
    }
    if (!matched) problem("cylinder does not lie between the spheres of a selected edge", c);
  }
  const bool nodeTable = argc >= 5 && std::strcmp(argv[4], "-") != 0;
  if (nodeTable) checkTable(argv[4], argv[2], graph.nodeCount(), shapes);
  root->unref();
  if (problems == 0) {
    std::printf("coin_check: %s: %d spheres and %d cylinders in place%s\n", argv[1], spheres.getLength(),
                cylinders.getLength(), nodeTable ? ", colours and labels as the table says" : "");
    if (argc == 6) std::printf("coin_check:   edge colours and radii as the edge table says\n");
  }
  return problems == 0 ? 0 : 1;
}

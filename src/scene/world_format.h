#pragma once

// What a run asks of a writer, and the row of the format table that each
// writer folder exports (`kVrmlFormat` in vrml/vrml_world.h, and so on).
// The table itself, the rows in the order the messages list them, is
// src/app/output_format.h's; the command line, the progress estimate, the
// run, the tests and the fuzz targets iterate it, and nothing else knows
// which formats there are.

#include <cstdint>
#include <string_view>

#include "base/parallel.h"
#include "geometry/fit.h"
#include "layout/layout_graph.h"
#include "edges/edge_table.h"
#include "nodes/node_table.h"

// One world to write: the fitted and centred graph into `outputPath`.
struct WorldRequest {
  const char* outputPath;
  const LayoutGraph& graph;
  LayoutBounds bounds{};  // what fitToScene returned (the page spans its grid on them)
  bool showEdges = true;
  bool showLabels = false;
  // The workers that format the scene; nullptr is the calling thread alone,
  // the same as a pool of one. Every pool gives the same bytes.
  WorkerPool* pool = nullptr;
  // The node table (-nodes), or nullptr: the names and columns of the
  // nodes, for the formats that show them.
  const NodeTable* nodes = nullptr;
  // The edge table (-edges), or nullptr: each edge's direction and
  // columns, checked against the layout's lists (edges/edge_table.h); the
  // VRML and glTF writers colour and size the edges by it
  // (scene/edge_styling.h).
  const EdgeTable* edges = nullptr;
};

// The pool a request names, or one of a single worker: the calling thread
// alone, the same code with N = 1.
inline WorkerPool& workersOf(const WorldRequest& request) {
  static WorkerPool single(1);
  return request.pool != nullptr ? *request.pool : single;
}

// What the size estimate of a run stands on: `listEntries` counts the
// neighbour ids of all lists (each edge twice).
struct WorldSize {
  int64_t nodeCount = 0;
  int64_t listEntries = 0;
  bool showEdges = true;
  bool showLabels = false;
  // The node table's carried fields (rows times columns) and their bytes,
  // 0 without -nodes, for the formats that carry them.
  int64_t tableFields = 0;
  int64_t tableBytes = 0;
  // The edge table's rows, carried fields and their bytes, and whether its
  // columns colour the edges (scene/edge_styling.h), 0 and false without
  // -edges: the page ships the rows of the drawn edges, the glTF worlds
  // carry them, a coloured VRML world names its edges' materials.
  int64_t edgeRows = 0;
  int64_t edgeFields = 0;
  int64_t edgeBytes = 0;
  bool edgesColoured = false;
};

// Bytes per node, per node label, per list entry (half an edge), and a fixed
// part: a format's size estimate, measured on large random layouts.
struct WorldByteRates {
  double node, label, entry, fixed;
};

inline uint64_t bytesAtRates(const WorldSize& size, const WorldByteRates& rate) {
  double bytes = rate.fixed + rate.node * static_cast<double>(size.nodeCount);
  if (size.showLabels) bytes += rate.label * static_cast<double>(size.nodeCount);
  if (size.showEdges) bytes += rate.entry * static_cast<double>(size.listEntries);
  return static_cast<uint64_t>(bytes);
}

// One row of the format table. Each writer folder's header defines its row
// with the fields in this order: words, extension, message word, size
// estimate, writer.
struct WorldFormat {
  // The words -format takes (lower case, without the dot), the first being
  // the one the messages list; the second may be empty.
  std::string_view words[2];
  std::string_view extension;    // lower case, with its dot: a derived output name's ending
  std::string_view messageWord;  // WORD of "can not create WORD file." (output/open_output.h)
  // The output's size for a graph of this size, for the progress line
  // (held within a fifth of the written size by tests/progress_test.cpp).
  uint64_t (*estimatedBytes)(const WorldSize& size);
  // Writes the world; a file that cannot be created or written ends the run.
  void (*write)(const WorldRequest& request);
};

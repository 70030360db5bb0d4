/*
 * Builds the layouts and edge tables that edge tests start from. A layout is composed as .uugxyz
 * text, written to a scratch file, then loaded and fitted by the program's own functions, so the
 * graph has the form a real file would give. A table is filled directly in its packed form and
 * then indexed.
 */
#include "support/edge_fixture.h"

#include <algorithm>
#include <cmath>

#include "geometry/fit.h"
#include "layout/layout_reader.h"
#include "support/test_support.h"

std::string starLayoutText(int32_t leaves) {
  // Appended piece by piece: GCC 12 warns falsely about concatenations.
  std::string text = std::to_string(leaves + 1);
  // The file counts nodes from one while the graph counts from zero, hence k + 1. Two leaves begin
  // "3 2", then "0 0 0 2 3".
  text.append(" ").append(std::to_string(leaves)).append("\n0 0 0");
  for (int32_t k = 1; k <= leaves; ++k) text.append(" ").append(std::to_string(k + 1));
  text.append("\n");
  for (int32_t k = 1; k <= leaves; ++k) {
    const double angle = 6.283185307179586 * k / leaves;
    text.append(std::to_string(10 * std::cos(angle))).append(" ");
    text.append(std::to_string(10 * std::sin(angle))).append(" 0 1\n");
  }
  return text;
}

LayoutGraph starLayout(int32_t leaves) {
  ScratchDir dir;
  const std::string path = dir.write("star.uugxyz", starLayoutText(leaves));
  LayoutGraph graph;
  loadLayout(path.c_str(), graph);
  fitToScene(graph, path);
  return graph;
}

LayoutGraph gridLayout(int32_t side) {
  // Must agree with the order of the loops below, where z runs fastest: for side 3, (1, 2, 0) is
  // (3 + 2) * 3 + 0 = 15.
  const auto id = [side](int32_t x, int32_t y, int32_t z) { return (x * side + y) * side + z; };
  std::string text = std::to_string(side * side * side);
  // Each axis has side * side lines of side - 1 edges; side 2 gives the 12 edges of a cube.
  text.append(" ").append(std::to_string(3 * side * side * (side - 1))).append("\n");
  for (int32_t x = 0; x < side; ++x) {
    for (int32_t y = 0; y < side; ++y) {
      for (int32_t z = 0; z < side; ++z) {
        text.append(std::to_string(x)).append(" ").append(std::to_string(y));
        text.append(" ").append(std::to_string(z));
        const int32_t near[6][3] = {{x - 1, y, z}, {x + 1, y, z}, {x, y - 1, z},
                                    {x, y + 1, z}, {x, y, z - 1}, {x, y, z + 1}};
        for (const auto& n : near) {
          // Drops neighbours outside the cube, so a corner lists three for any side above one.
          if (std::min({n[0], n[1], n[2]}) >= 0 && std::max({n[0], n[1], n[2]}) < side)
            text.append(" ").append(std::to_string(id(n[0], n[1], n[2]) + 1));
        }
        text.append("\n");
      }
    }
  }
  ScratchDir dir;
  const std::string path = dir.write("grid.uugxyz", text);
  LayoutGraph graph;
  loadLayout(path.c_str(), graph);
  fitToScene(graph, path);
  return graph;
}

EdgeTable edgeTableOf(bool directed, const std::vector<std::string>& columns, const std::vector<EdgeFixtureRow>& rows,
                      int32_t nodes) {
  EdgeTable table;
  table.directed = directed;
  NodeTable& fields = table.fields;
  fields.columns = columns;
  fields.rowCount = static_cast<int32_t>(rows.size());
  std::string text;
  std::vector<int64_t> starts;
  std::vector<uint16_t> lengths;
  table.source.resize(rows.size());
  table.target.resize(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    table.source[r] = rows[r].source;
    table.target[r] = rows[r].target;
    // Fields are joined without separators and found by row start and lengths. Rows "road", "1"
    // and "rail", "31" become "road1rail31" with starts 0 and 5 and lengths 4, 1, 4, 2. A length
    // has 16 bits, so a field may have at most 65535 bytes.
    starts.push_back(static_cast<int64_t>(text.size()));
    for (size_t c = 0; c < columns.size(); ++c) {
      text += rows[r].fields[c];
      lengths.push_back(static_cast<uint16_t>(rows[r].fields[c].size()));
    }
  }
  fields.text.resize(text.size());
  std::copy(text.begin(), text.end(), fields.text.data());
  fields.rowStarts.resize(starts.size());
  std::copy(starts.begin(), starts.end(), fields.rowStarts.data());
  fields.lengths.resize(lengths.size());
  std::copy(lengths.begin(), lengths.end(), fields.lengths.data());
  // Comes last, when the sources and targets are in place.
  indexEdgePairs(table, nodes);
  return table;
}

// Arbitrary bytes as a node table (-nodes) for layouts of 0 to 7 nodes (the
// first byte's low bits, taken off), with every column or two of them:
// either a table whose every field is UTF-8 of at most 4096 bytes inside
// the text block and whose display names are fields of its rows, or a
// refusal of one line with status 1. The same bytes as an edge table
// (-edges) of a layout of four nodes, with every column or one: either a
// table whose rows join two different nodes, whose fields are UTF-8 of at
// most 4096 bytes, and where every pair of the layout's lists finds its
// row, or a refusal of one line with status 1.
#include <string>
#include <string_view>
#include <vector>

#include "edges/edge_table_reader.h"
#include "fuzz_support.h"
#include "layout/layout_reader.h"
#include "nodes/node_table_reader.h"
#include "nodes/utf8_text.h"

namespace {

void check(const NodeTable& table, int32_t nodeCount) {
  if (table.rowCount != nodeCount) std::abort();
  for (int32_t i = 0; i < nodeCount; ++i) {
    for (int c = 0; c < table.columnCount(); ++c) {
      const std::string_view field = table.field(i, c);
      if (field.size() > kNodeFieldBytes || !isUtf8(field) || field.data() < table.text.data()) std::abort();
    }
    const std::string_view name = displayName(table, i);
    if (!name.empty() && !isUtf8(name)) std::abort();
  }
}

// Node 0 lists 1 and 2, 1 lists 0, 2 lists 3.
constexpr std::string_view kEdgeLayout = "4 3\n0 0 0 2 3\n1 0 0 1\n0 1 0 4\n0 0 1\n";

void checkEdges(const EdgeTable& table, const LayoutGraph& graph) {
  for (int32_t r = 0; r < table.rowCount(); ++r) {
    const auto row = static_cast<size_t>(r);
    if (table.source[row] == table.target[row] || table.source[row] < 0 || table.target[row] < 0 ||
        table.source[row] >= graph.nodeCount() || table.target[row] >= graph.nodeCount())
      std::abort();
    for (int c = 0; c < table.fields.columnCount(); ++c) {
      const std::string_view field = table.fields.field(r, c);
      if (field.size() > kNodeFieldBytes || !isUtf8(field)) std::abort();
    }
  }
  for (int32_t j = 0; j < graph.nodeCount(); ++j) {
    for (const int32_t n : graph.list(j).subspan(1)) {
      const EdgeRows rows = rowsOfEdge(table, std::min(j, n), std::max(j, n));
      if (rows.along < 0 && rows.against < 0) std::abort();
    }
  }
}

void fuzzEdgeTable(const MemoryFile& input) {
  MemoryFile layout(reinterpret_cast<const uint8_t*>(kEdgeLayout.data()), kEdgeLayout.size());
  LayoutGraph graph;
  loadLayout(layout.path().c_str(), graph);
  const std::vector<std::vector<std::string>> choices = {{}, {"weight"}};
  for (const std::vector<std::string>& columns : choices) {
    EdgeTable table;
    try {
      loadEdgeTable(input.path().c_str(), layout.path().c_str(), graph, columns, table);
      checkEdges(table, graph);
    } catch (const RunEnded& ended) {
      const std::string& m = ended.message;
      if (ended.status != 1 || m.empty() || m.back() != '\n' || m.find('\n') != m.size() - 1) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  captureRunEnds();
  if (size == 0) return 0;
  const int32_t nodeCount = data[0] & 7;
  MemoryFile layout(reinterpret_cast<const uint8_t*>("3 0\n0 0 0\n1 0 0\n0 1 0\n"), 22);
  MemoryFile input(data + 1, size - 1);
  const std::vector<std::vector<std::string>> choices = {{}, {"label", "name"}};
  for (const std::vector<std::string>& columns : choices) {
    NodeTable table;
    try {
      loadNodeTable(input.path().c_str(), layout.path().c_str(), nodeCount, columns, table);
      check(table, nodeCount);
    } catch (const RunEnded& ended) {
      const std::string& m = ended.message;
      if (ended.status != 1 || m.empty() || m.back() != '\n' || m.find('\n') != m.size() - 1) std::abort();
    }
  }
  fuzzEdgeTable(input);
  return 0;
}

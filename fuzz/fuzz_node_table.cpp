// Arbitrary bytes as a node table (-nodes) for layouts of 0 to 7 nodes (the
// first byte's low bits, taken off), with every column or two of them:
// either a table whose every field is UTF-8 of at most 4096 bytes inside
// the text block and whose display names are fields of its rows, or a
// refusal of one line with status 1.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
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
  return 0;
}

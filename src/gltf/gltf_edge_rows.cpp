#include "gltf/gltf_edge_rows.h"

#include "output/json_text.h"

namespace {

void appendRow(std::string& text, const EdgeTable& table, int32_t row) {
  const auto r = static_cast<size_t>(row);
  text += "{\"source\":";
  appendInteger(text, table.source[r]);
  text += ",\"target\":";
  appendInteger(text, table.target[r]);
  text += ",\"columns\":{";
  const NodeTable& fields = table.fields;
  for (int c = 0; c < fields.columnCount(); ++c) {
    if (c > 0) text += ',';
    appendString(text, fields.columns[static_cast<size_t>(c)]);
    text += ':';
    appendString(text, fields.field(row, c));
  }
  text += "}}";
}

}  // namespace

void appendGltfEdgeExtras(std::string& text, const EdgeTable& table, EdgeRows rows) {
  if (rows.along < 0 && rows.against < 0) return;
  text += ",\"extras\":{\"rows\":[";
  if (rows.along >= 0) appendRow(text, table, rows.along);
  if (rows.along >= 0 && rows.against >= 0) text += ',';
  if (rows.against >= 0) appendRow(text, table, rows.against);
  text += "]}";
}

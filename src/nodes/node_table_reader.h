#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nodes/layout_fingerprint.h"
#include "nodes/node_table.h"

// Reads the node table at `tablePath` for a layout of `nodeCount` nodes,
// keeping the fields of `columns` (every column when it is empty), in the
// table's order of columns. Returns only with a table that fits the layout;
// otherwise ends the run with one line naming the table (and the line,
// where one line is at fault), before any output is opened.
//
// The table is text in lines, its fields separated by tabs:
//   - vantrel-layout's OUT.names.tsv: a first line "# layout sha256:HEX
//     NAME", the SHA-256 of the layout it belongs to (refused when the
//     layout read is another: layout_fingerprint.h); fields escape tab,
//     newline, carriage return, backslash and NUL as \t \n \r \\ \0;
//   - any other table with a header row, its fields as pandas and R write
//     them: a field that begins with a double quote is quoted, "" inside it
//     standing for one quote, and may hold tabs and newlines; no escapes.
//     R's header without a name for its row names is taken as it is: a
//     header one field shorter than its rows, the first row not ending
//     in a tab. A row that ends in a tab has an empty last field, which is
//     a field like any other: it counts against the header's fields.
// Lines end in a newline (a carriage return before it is dropped); a UTF-8
// byte order mark at the start is passed over. Then one row per node: in
// node order, or, where the header has an `index` column, keyed by its
// 0-based node index, else by an `id` column's 1-based id.
//
// Refused (the texts are in docs/hacking.md): a file that cannot be read,
// one without a header row, a fingerprint line that is malformed or names
// another layout (or a layout name over kNodeFieldBytes), a column named twice, a row whose field
// count is not the header's, a quoted field left open or followed by text, a field over
// kNodeFieldBytes or not UTF-8, a key that is not a node's or is repeated,
// a row for no node, rows missing, a column of `columns` the table lacks.
//
// The whole file is read into one block and its fields are decoded in
// place, the carried ones kept back to back: memory is the file's size and
// the per-node arrays (node_table.h), nothing allocated per row; a file
// whose size is unknown (a pipe, a device) is read only as far as its
// first lines are whole, so one that never ends a line is refused at it.
// Rows the file is too short to hold (one byte per field at least) are
// checked without room for their fields, so a wide header over a big
// layout fails at the rows missing, not on an allocation of fields times
// nodes. With a pool of several workers, a table whose rows are its lines
// (vantrel-layout's, or one without a double quote) is decoded in pieces
// on the workers, each piece's text in place (the pieces' rows keep their
// places in the block); each piece stops at its first failure, and the
// first of them in the file (or a key given twice, found after them in the
// rows' order) is the table's. The layout a table names is hashed on a
// thread of its own while the rows are read (`hashing`: the run's, started
// while the layout itself was read, on the descriptor the layout was read
// from; without it the layout is opened by name), and every fault of the
// table waits for its check: a table that names another layout is refused
// as such.
class WorkerPool;

// The first failure of a table, as its message line (naming the file, and
// the line where one line is at fault, and ending in a line break); empty
// when the table was read.
struct NodeTableFailure {
  int64_t line = 0;  // the table's line at fault; 0 when no one line is
  std::string message;
  bool failed() const { return !message.empty(); }
};

NodeTableFailure readNodeTable(const char* tablePath, const char* layoutPath, int32_t nodeCount,
                               const std::vector<std::string>& columns, NodeTable& table,
                               WorkerPool* pool = nullptr, LayoutHashing* hashing = nullptr);

// readNodeTable, ending the run with its failure's message.
void loadNodeTable(const char* tablePath, const char* layoutPath, int32_t nodeCount,
                   const std::vector<std::string>& columns, NodeTable& table,
                   WorkerPool* pool = nullptr, LayoutHashing* hashing = nullptr);

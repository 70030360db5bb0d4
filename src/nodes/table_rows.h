#pragma once

// The rows of a table as the node table's and the edge table's readers read
// them (node_table_reader.h gives the text rules): a scanner that decodes
// each row's fields in place, the fingerprint line and its check against the
// layout, the header, and the cut of a table whose rows are its lines into
// pieces for the workers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/printable_name.h"
#include "nodes/layout_fingerprint.h"
#include "nodes/table_file.h"
#include "nodes/utf8_text.h"

class WorkerPool;

// The character of an escape \C of vantrel-layout's tables, or 'x' when
// \C is none (the backslash is then taken as it stands).
inline char escapedChar(char c) {
  switch (c) {
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case '\\': return '\\';
    case '0': return '\0';
    default: return 'x';
  }
}

struct FieldSpan {
  size_t start;  // in the decoded text
  size_t length;
};

// Reads rows of the text, decoding each field over the bytes already read
// (a field never decodes longer than it is written).
struct TableScanner {
  const char* name = nullptr;
  char* text = nullptr;
  size_t size = 0;
  bool escaped = false;  // vantrel-layout's table: escapes, no quotes
  size_t at = 0;         // the next byte to read
  size_t written = 0;    // the end of the decoded text
  int64_t line = 1;      // the line being read
  int64_t rowLine = 1;   // the line the row began on
  std::vector<FieldSpan> fields;
  bool endsInTab = false;  // the row's last field is an empty one after a tab

  [[noreturn]] void failLine(const std::string& what) const {
    failTable(rowLine, printableName(name) + ":" + std::to_string(rowLine) + ": " + what + "\n");
  }
  // A failure of the whole file, no line named.
  [[noreturn]] void failFile(const std::string& what) const {
    failTable(0, printableName(name) + ": " + what + "\n");
  }
  [[noreturn]] void failTooLong(size_t field) const {
    failLine("field " + std::to_string(field) + " is longer than 4096 bytes");
  }

  void put(char c) { text[written++] = c; }

  // A field ends at a tab, a newline or the end; a carriage return just
  // before a newline (or the end) is not the field's.
  bool endsField(size_t i) const { return i == size || text[i] == '\t' || text[i] == '\n'; }
  bool isLineEndReturn(size_t i) const {
    return text[i] == '\r' && (i + 1 == size || text[i + 1] == '\n');
  }

  // A quoted field; one that grows past the longest a field may be is
  // refused there (the rest of it, which may never end, is not read).
  void readQuoted(size_t start) {
    ++at;
    for (;;) {
      if (written - start > kNodeFieldBytes) failTooLong(fields.size() + 1);
      if (at == size) failLine("quoted field is not closed before the end of the file");
      const char c = text[at];
      if (c == '"') {
        if (at + 1 < size && text[at + 1] == '"') {
          put('"');
          at += 2;
          continue;
        }
        ++at;
        break;
      }
      if (c == '\n') ++line;
      put(c);
      ++at;
    }
    if (at < size && isLineEndReturn(at)) ++at;
    if (!endsField(at)) failLine("text follows the closing quote of a field");
  }

  void readPlain() {
    while (!endsField(at)) {
      const char c = text[at];
      if (isLineEndReturn(at)) {
        ++at;
        continue;
      }
      const char unescaped =
          escaped && c == '\\' && at + 1 < size ? escapedChar(text[at + 1]) : 'x';
      if (unescaped != 'x') {
        put(unescaped);
        at += 2;
        continue;
      }
      put(c);
      ++at;
    }
  }

  // One row's fields into `fields`; false at the end of the file.
  bool readRow() {
    if (at == size) return false;
    rowLine = line;
    fields.clear();
    for (;;) {
      const size_t start = written;
      const bool quoted = !escaped && text[at] == '"';
      if (quoted) {
        readQuoted(start);
      } else {
        readPlain();
      }
      const size_t length = written - start;
      if (length > kNodeFieldBytes) failTooLong(fields.size() + 1);
      if (!isUtf8({text + start, length}))
        failLine("field " + std::to_string(fields.size() + 1) + " is not UTF-8 text");
      fields.push_back({start, length});
      endsInTab = fields.size() > 1 && length == 0 && !quoted;
      if (at == size) return true;
      if (text[at++] == '\n') {
        ++line;
        return true;
      }
    }
  }

  std::string_view field(size_t k) const { return {text + fields[k].start, fields[k].length}; }
};

// What the first line of a vantrel-layout table says: the layout it
// belongs to.
struct NamedLayout {
  std::string digest;  // "" when the table has no such line
  std::string name;
};

// Reads the first line, which begins with `start`, refusing one that is
// malformed; the rows after it are escaped.
NamedLayout readFingerprint(TableScanner& scan, std::string_view start);

// The layout the table names, for its check: the run's hashing when it has
// one, else `own`, started on the layout opened now.
LayoutHashing* layoutToCheck(const char* layoutPath, WorkerPool* pool, LayoutHashing* hashing,
                             LayoutHashing& own);

// The check of a table that names a layout: the layout's failure to be
// read, or the table's naming another ("TABLE:1: the `what` belongs to
// another layout (NAME), not to LAYOUT"); none when it names this one.
NodeTableFailure checkLayout(const char* tablePath, const NamedLayout& named, LayoutHashing& layout,
                             const char* layoutPath, std::string_view what);

// What a table's first line leaves for the check after its rows.
struct LayoutCheck {
  LayoutHashing own;                // the layout hashed for the check, when the run hashes none
  LayoutHashing* layout = nullptr;  // the layout to check; null: the table names none
  NamedLayout named;
};

// A table read whole, as both tables are: the file (readTableFile, with
// `starts` its fingerprint lines), a byte-order mark passed over, then the
// rows by read(scan, check); then, when the table names a layout, the check
// of that layout, whose failure comes first (every fault of a table that
// names a layout waits for its check). Returns the first failure; with
// none, the kept text (the file's bytes up to scan.written) is in `text`.
template <typename Read>
NodeTableFailure readCheckedTable(const char* tablePath, const char* layoutPath, WorkerPool* pool,
                                  std::span<const std::string_view> starts, std::string_view what,
                                  HeapArray<char>& text, Read read) {
  FileBytes file;
  TableScanner scan;
  scan.name = tablePath;
  LayoutCheck check;
  NodeTableFailure failure;
  try {
    file = readTableFile(tablePath, pool, starts);
    scan.text = file.bytes.data();
    scan.size = file.size;
    if (std::string_view(scan.text, scan.size).starts_with(kByteOrderMark)) {
      scan.at = kByteOrderMark.size();
      scan.written = scan.at;
    }
    read(scan, check);
  } catch (const TableFault& fault) {
    failure = fault.failure;
  }
  if (check.layout != nullptr) {
    NodeTableFailure another = checkLayout(tablePath, check.named, *check.layout, layoutPath, what);
    if (another.failed()) failure = std::move(another);
  }
  if (failure.failed()) return failure;
  file.bytes.resize(scan.written);
  text = std::move(file.bytes);
  return {};
}

// The header row's names, each once (a column named twice is refused), the
// decoded text then dropped.
std::vector<std::string> readHeaderNames(TableScanner& scan);

// Refuses the first name of `wanted` that `names` lacks, listing the
// table's columns.
void refuseUnknownColumns(const TableScanner& scan, const std::vector<std::string>& names,
                          const std::vector<std::string>& wanted);

// A node number written as digits (at most ten), `first` for node 0 (0 for
// an index, 1 for an id): the node, or -1 when the text is none of the
// layout's `nodeCount`.
int32_t nodeNumber(std::string_view value, int64_t first, int32_t nodeCount);

// A piece of the rows after the header, for one worker: about kPieceBytes,
// ending after a newline. Only for a table whose rows are its lines (no
// quoted field can hold a newline: vantrel-layout's, or one without a
// double quote).
inline constexpr size_t kPieceBytes = size_t{1} << 20;

struct RowPiece {
  size_t begin, end;
  int64_t rows = 0;  // lines that begin in the piece
  int64_t firstLine = 0;
  int64_t firstRow = 0;
  NodeTableFailure failure;  // the piece's first, where it stopped
};

// The pieces of [scan.at, scan.size) with their first rows (counted from
// `rowsBefore`) and lines; the row count after them.
int64_t cutPieces(WorkerPool& pool, const TableScanner& scan, int64_t rowsBefore,
                  std::vector<RowPiece>& pieces);

// Whether the rest of the text may be cut into pieces: its rows are its lines.
inline bool linesAreRows(const TableScanner& scan) {
  return scan.escaped || std::memchr(scan.text + scan.at, '"', scan.size - scan.at) == nullptr;
}

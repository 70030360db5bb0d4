#include "nodes/node_table_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "base/parallel.h"
#include "base/printable_name.h"
#include "base/run_end.h"
#include "nodes/layout_fingerprint.h"
#include "nodes/utf8_text.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kFingerprintStart = "# layout sha256:";
constexpr size_t kFingerprintDigits = 64;
constexpr size_t kShownValueBytes = 40;

// A value as a message quotes it: one line, cut.
std::string shown(std::string_view value) {
  std::string text = printableName(value.substr(0, kShownValueBytes));
  if (value.size() > kShownValueBytes) text += "...";
  return text;
}

// A failure met while reading: thrown from where it is met to the piece or
// the read it ends, which keeps it as a value.
struct TableFault {
  NodeTableFailure failure;
};

[[noreturn]] void fail(int64_t line, std::string message) {
  throw TableFault{{line, std::move(message)}};
}

[[noreturn]] void failFileWith(const char* path, const char* what, int error) {
  fail(0, printableName(path) + ": " + what + ": " + std::strerror(error) + ".\n");
}

// The whole file in one block, `size` bytes of it used.
struct FileBytes {
  HeapArray<char> bytes;
  size_t size = 0;
};

// A regular file of at least this many bytes is read in pieces of this
// size on the workers (pread): the kernel's copy and the first touch of the
// block's pages are shared among them.
constexpr size_t kReadPieceBytes = size_t{4} << 20;

// Reads [0, size) of the file into `bytes` on the workers; false when a
// piece comes back short or fails (the file is then read on one thread,
// which says why).
bool readOnWorkers(WorkerPool& pool, int fd, size_t size, char* bytes) {
  std::atomic<bool> whole{true};
  const auto pieces = static_cast<int64_t>((size + kReadPieceBytes - 1) / kReadPieceBytes);
  pool.forEach(pieces, [&](int64_t k, int) {
    size_t at = static_cast<size_t>(k) * kReadPieceBytes;
    const size_t end = std::min(size, at + kReadPieceBytes);
    while (at < end) {
      const ssize_t got = pread(fd, bytes + at, end - at, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        whole = false;
        return;
      }
      at += static_cast<size_t>(got);
    }
  });
  return whole;
}

// Watches the first lines of a file as they are read: the fingerprint line
// (when there is one) and the header. Once the bytes read already hold a
// fault of them that no later byte can mend (a fingerprint line longer than
// its name may be, a header field longer than any field may be decoded
// from), reading stops: the fault is met in those bytes, and a device that
// never ends a line (/dev/zero) is refused at its first line.
constexpr size_t kFingerprintLineBytes =
    kFingerprintStart.size() + kFingerprintDigits + 1 + kNodeFieldBytes;
// A field of more raw bytes decodes to more than kNodeFieldBytes: an escape
// or a doubled quote is two bytes for one, a quoted field has two quotes more.
constexpr size_t kFieldRawBytes = 2 * kNodeFieldBytes + 2;

struct HeadWatch {
  size_t at = 0;  // the next byte to look at
  enum class Part { start, fingerprint, header, done } part = Part::start;
  size_t partStart = 0;   // where the fingerprint line or the current field began
  bool escaped = false;   // the header of a vantrel-layout table: no quotes
  bool quoted = false;    // the current field began with a quote ...
  bool inQuotes = false;  // ... and its quotes are open

  // True when bytes [0, size) prove a fault of the first lines.
  bool faultIn(const char* bytes, size_t size) {
    if (part == Part::start) {
      if (size >= kByteOrderMark.size() + kFingerprintStart.size() ||
          std::memchr(bytes, '\n', size)) {
        const std::string_view text(bytes, size);
        const size_t mark = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
        part = text.substr(mark).starts_with(kFingerprintStart) ? Part::fingerprint : Part::header;
        at = partStart = mark;
      } else {
        return false;
      }
    }
    if (part == Part::fingerprint) {
      const void* end = std::memchr(bytes + at, '\n', size - at);
      if (end == nullptr) {
        at = size;
        return size - partStart > kFingerprintLineBytes;
      }
      at = partStart = static_cast<size_t>(static_cast<const char*>(end) - bytes) + 1;
      part = Part::header;
      escaped = true;
    }
    return part == Part::header && headerFaultIn(bytes, size);
  }

  bool headerFaultIn(const char* bytes, size_t size) {
    for (; at < size; ++at) {
      const char c = bytes[at];
      if (at == partStart && !escaped && c == '"') {
        quoted = inQuotes = true;
        continue;
      }
      if (quoted && c == '"') {
        inQuotes = !inQuotes;
      } else if (!inQuotes && (c == '\t' || c == '\n')) {
        if (c == '\n') {
          part = Part::done;
          return false;
        }
        partStart = at + 1;
        quoted = false;
      }
    }
    return size - partStart > kFieldRawBytes;
  }
};

// Reads the whole file from `fd`, `file` sized `room` bytes: a regular
// file's size and one byte more, so that its end is met on the first read.
void readRest(int fd, const char* path, size_t room, FileBytes& file, bool watchHead) {
  HeadWatch watch;
  for (;;) {
    if (file.size == room) {
      room *= 2;
      file.bytes.resize(room);
    }
    const ssize_t got = read(fd, file.bytes.data() + file.size, room - file.size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      failFileWith(path, "cannot read the file", error);
    }
    if (got == 0) break;
    file.size += static_cast<size_t>(got);
    if (watchHead && watch.part != HeadWatch::Part::done &&
        watch.faultIn(file.bytes.data(), file.size))
      break;
  }
}

FileBytes readWhole(const char* path, WorkerPool* pool) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) failFileWith(path, "cannot open the file", errno);
  struct stat info;
  size_t room = size_t{1} << 16;
  bool regular = false;
  if (fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      close(fd);
      failFileWith(path, "cannot open the file", EISDIR);
    }
    regular = S_ISREG(info.st_mode);
    if (regular) room = static_cast<size_t>(info.st_size) + 1;
  }
  FileBytes file{HeapArray<char>(room), 0};
  if (pool != nullptr && pool->workers() > 1 && regular && room - 1 > kReadPieceBytes &&
      readOnWorkers(*pool, fd, room - 1, file.bytes.data()) &&
      lseek(fd, static_cast<off_t>(room - 1), SEEK_SET) >= 0) {
    // Read as far as its size when it was opened; the rest, should it have
    // grown since, on this thread below.
    file.size = room - 1;
  }
  // A regular file ends; only a file of unknown size is watched.
  readRest(fd, path, room, file, !regular);
  close(fd);
  return file;
}

// The character of an escape \C of vantrel-layout's tables, or 'x' when
// \C is none (the backslash is then taken as it stands).
char escapedChar(char c) {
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
    fail(rowLine, printableName(name) + ":" + std::to_string(rowLine) + ": " + what + "\n");
  }
  // A failure of the whole file, no line named.
  [[noreturn]] void failFile(const std::string& what) const {
    fail(0, printableName(name) + ": " + what + "\n");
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

// Reads the first line, refusing one that is malformed.
NamedLayout readFingerprint(TableScanner& scan) {
  const char* begin = scan.text + scan.at;
  const size_t left = scan.size - scan.at;
  const char* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', left));
  std::string_view line(begin, lineEnd != nullptr ? static_cast<size_t>(lineEnd - begin) : left);
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string_view digits = line.substr(kFingerprintStart.size());
  bool wellFormed = digits.size() >= kFingerprintDigits &&
                    (digits.size() == kFingerprintDigits || digits[kFingerprintDigits] == ' ') &&
                    digits.size() <= kFingerprintDigits + 1 + kNodeFieldBytes;
  for (size_t i = 0; wellFormed && i < kFingerprintDigits; ++i) {
    const char c = digits[i];
    wellFormed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  }
  if (!wellFormed) {
    scan.failLine("the first line must give the layout's SHA-256 as 64 hex digits after \"" +
                  std::string(kFingerprintStart) + "\"");
  }
  NamedLayout named{std::string(digits.substr(0, kFingerprintDigits)),
                    std::string(digits.substr(std::min(digits.size(), kFingerprintDigits + 1)))};
  scan.at = lineEnd != nullptr ? static_cast<size_t>(lineEnd - scan.text) + 1 : scan.size;
  scan.line = 2;
  scan.escaped = true;
  return named;
}

// The failure of a table that names another layout than the one read
// (whose digest is `actual`, empty when it cannot be known); none when it
// names this one.
NodeTableFailure fingerprintFailure(const char* tablePath, const NamedLayout& named,
                                    const std::string& actual, const char* layoutPath) {
  if (actual.empty() || named.digest == actual) return {};
  return {1, printableName(tablePath) + ":1: the table belongs to another layout (" +
                 shown(named.name.empty() ? "unnamed" : named.name) + "), not to " +
                 printableInputName(layoutPath) + "\n"};
}

// How rows name their node.
enum class RowKey { order, index, id };

struct Header {
  std::vector<std::string> names;
  std::vector<int> kept;  // the carried columns' places in a row
  RowKey key = RowKey::order;
  size_t keyField = 0;
  bool keepAll = false;  // no -columns: the unnamed column of R's row names is kept too
};

// The header row's names, each once: a hash set keeps the check linear in
// the header however many columns it has.
Header readHeader(TableScanner& scan) {
  if (!scan.readRow()) scan.failFile("no header row: the file is empty");
  Header header;
  header.names.reserve(scan.fields.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(scan.fields.size());
  for (size_t k = 0; k < scan.fields.size(); ++k) {
    const std::string_view name = scan.field(k);
    if (!seen.insert(name).second)
      scan.failLine("column " + shown(name) + " appears twice in the header");
    header.names.emplace_back(name);
  }
  scan.written = 0;
  return header;
}

void findNameColumns(NodeTable& table) {
  for (int n = 0; n < 3; ++n) table.nameColumns[n] = table.columnNamed(kNameColumns[n]);
}

// R's header leaves out the name of its row names' column: the rows have
// one field more, the first.
void addRowNamesColumn(Header& header, NodeTable& table) {
  header.names.insert(header.names.begin(), std::string());
  for (int& k : header.kept) ++k;
  ++header.keyField;
  if (!header.keepAll) return;
  header.kept.insert(header.kept.begin(), 0);
  table.columns.insert(table.columns.begin(), std::string());
  findNameColumns(table);
}

// The columns a row keeps, the key, and the table's column list.
void chooseColumns(const TableScanner& scan, Header& header, const std::vector<std::string>& wanted,
                   NodeTable& table) {
  const auto& names = header.names;
  const std::unordered_set<std::string_view> present(names.begin(), names.end());
  for (const std::string& name : wanted) {
    if (present.contains(name)) continue;
    std::string list;
    for (size_t k = 0; k < names.size() && k < 12; ++k)
      list += (k > 0 ? ", " : "") + shown(names[k]);
    if (names.size() > 12) list += ", ...";
    scan.failFile("no column " + shown(name) + "; the columns are: " + list);
  }
  header.keepAll = wanted.empty();
  const std::unordered_set<std::string_view> kept(wanted.begin(), wanted.end());
  for (size_t k = 0; k < names.size(); ++k) {
    if (wanted.empty() || kept.contains(names[k])) {
      header.kept.push_back(static_cast<int>(k));
      table.columns.push_back(names[k]);
    }
  }
  for (RowKey key : {RowKey::index, RowKey::id}) {
    auto found = std::find(names.begin(), names.end(), key == RowKey::index ? "index" : "id");
    if (found == names.end()) continue;
    header.key = key;
    header.keyField = static_cast<size_t>(found - names.begin());
    break;
  }
  findNameColumns(table);
}

// A valid key: the node it names (0-based) and how many zeros its text
// began with, so that its text can be told again: digits, at most ten.
struct KeyedNode {
  int32_t node;
  int32_t zeros;
};

std::string keyWord(const Header& header) { return header.key == RowKey::index ? "index " : "id "; }

std::string keyText(const Header& header, KeyedNode key) {
  const int64_t number = int64_t{key.node} + (header.key == RowKey::index ? 0 : 1);
  return std::string(static_cast<size_t>(key.zeros), '0') + std::to_string(number);
}

// The node a row's key names, or the row's failure.
KeyedNode keyedNode(const TableScanner& scan, const Header& header, int32_t nodeCount) {
  const std::string_view value = scan.field(header.keyField);
  const bool byIndex = header.key == RowKey::index;
  int64_t number = 0;
  bool digits = !value.empty() && value.size() <= 10;
  for (char c : value) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) number = number * 10 + (c - '0');
  }
  const int64_t first = byIndex ? 0 : 1;
  if (!digits || number < first || number >= nodeCount + first) {
    scan.failLine(byIndex ? "index " + shown(value) + " is not a node index from 0 to " +
                                std::to_string(nodeCount - 1)
                          : "id " + shown(value) + " is not a node id from 1 to " +
                                std::to_string(nodeCount));
  }
  const auto length = static_cast<int32_t>(std::to_string(number).size());
  return {static_cast<int32_t>(number - first), static_cast<int32_t>(value.size()) - length};
}

// Where a row's fields go.
struct RowSink {
  // The rows cannot all be in the file (it is shorter than one byte a
  // field): they are checked, their fields' lengths put in one row's room.
  bool checkOnly = false;
  // On the workers: a node's row is claimed atomically, and a key met twice
  // only marked (`repeated`), each row's key kept in `rowKeys` (keyed
  // tables) so that the first repeat in the rows' order is found after.
  bool shared = false;
  std::atomic<bool>* repeated = nullptr;
  KeyedNode* rowKeys = nullptr;
};

// The row just read (its fields in scan.fields) as row `row` of the table:
// its kept fields moved down to the row's start, one after another. The
// node it fills.
int32_t keepRow(TableScanner& scan, const Header& header, int32_t nodeCount, int32_t row,
                const RowSink& sink, NodeTable& table) {
  const size_t found = scan.fields.size();
  if (found != header.names.size()) {
    scan.failLine("row has " + std::to_string(found) + " fields, the header has " +
                  std::to_string(header.names.size()));
  }
  if (row == nodeCount)
    scan.failLine("row for no node: the layout has " + std::to_string(nodeCount) + " nodes");
  const KeyedNode key =
      header.key == RowKey::order ? KeyedNode{row, 0} : keyedNode(scan, header, nodeCount);
  const int32_t node = key.node;
  const auto start = static_cast<int64_t>(scan.fields[0].start);
  int64_t& slot = table.rowStarts[static_cast<size_t>(node)];
  if (sink.rowKeys != nullptr) sink.rowKeys[row] = key;
  int64_t unset = -1;
  if (sink.shared ? !std::atomic_ref<int64_t>(slot).compare_exchange_strong(unset, start)
                  : slot >= 0) {
    if (sink.shared) {
      *sink.repeated = true;
      return node;
    }
    scan.failLine(keyWord(header) + shown(scan.field(header.keyField)) + " is given twice");
  }
  if (!sink.shared) slot = start;  // on the workers, the exchange wrote it
  const size_t columns = header.kept.size();
  uint16_t* lengths =
      table.lengths.data() + (sink.checkOnly ? 0 : static_cast<size_t>(node) * columns);
  size_t to = scan.fields[0].start;
  for (size_t c = 0; c < columns; ++c) {
    const FieldSpan& f = scan.fields[static_cast<size_t>(header.kept[c])];
    std::memmove(scan.text + to, scan.text + f.start, f.length);
    to += f.length;
    lengths[c] = static_cast<uint16_t>(f.length);
  }
  scan.written = to;
  return node;
}

// The rows after the first in pieces of about kPieceBytes on the workers,
// for a table whose rows are its lines (no quoted field can hold a
// newline: vantrel-layout's, or one without a double quote). Each piece is
// decoded in place: the table's text keeps the gaps between the pieces
// (memory stays the file's size).
constexpr size_t kPieceBytes = size_t{1} << 20;

struct RowPiece {
  size_t begin, end;
  int64_t rows = 0;  // lines that begin in the piece
  int64_t firstLine = 0;
  int64_t firstRow = 0;
  NodeTableFailure failure;  // the piece's first, where it stopped
};

// The pieces of [scan.at, scan.size), each ending after a newline, with
// their first rows and lines; the row count after them.
int64_t cutPieces(WorkerPool& pool, const TableScanner& scan, int64_t rowsBefore,
                  std::vector<RowPiece>& pieces) {
  for (size_t begin = scan.at; begin < scan.size;) {
    size_t end = std::min(scan.size, begin + kPieceBytes);
    const void* newline =
        end < scan.size ? std::memchr(scan.text + end, '\n', scan.size - end) : nullptr;
    end = newline != nullptr
              ? static_cast<size_t>(static_cast<const char*>(newline) - scan.text) + 1
              : scan.size;
    pieces.push_back({.begin = begin, .end = end, .failure = {}});
    begin = end;
  }
  pool.forEach(static_cast<int64_t>(pieces.size()), [&](int64_t k, int) {
    RowPiece& piece = pieces[static_cast<size_t>(k)];
    const char* text = scan.text;
    piece.rows = std::count(text + piece.begin, text + piece.end, '\n');
    if (text[piece.end - 1] != '\n') ++piece.rows;  // the last line, without its newline
  });
  int64_t rows = rowsBefore, line = scan.line;
  for (RowPiece& piece : pieces) {
    piece.firstRow = rows;
    piece.firstLine = line;
    rows += piece.rows;
    line += piece.rows;
  }
  return rows;
}

// The first row in the rows' order, from `firstRow` up to `endRow`, whose
// key an earlier row (or the first row's `firstNode`) gave: its failure at
// its line (rows are lines from `firstLine` on), or none.
NodeTableFailure firstRepeat(const TableScanner& scan, const Header& header, int32_t nodeCount,
                             const KeyedNode* rowKeys, int32_t firstNode, int64_t firstRow,
                             int64_t endRow, int64_t firstLine) {
  std::vector<bool> seen(static_cast<size_t>(nodeCount), false);
  seen[static_cast<size_t>(firstNode)] = true;
  for (int64_t row = firstRow; row < endRow; ++row) {
    const KeyedNode key = rowKeys[static_cast<size_t>(row)];
    if (!seen[static_cast<size_t>(key.node)]) {
      seen[static_cast<size_t>(key.node)] = true;
      continue;
    }
    const int64_t line = firstLine + (row - firstRow);
    return {line, printableName(scan.name) + ":" + std::to_string(line) + ": " + keyWord(header) +
                      shown(keyText(header, key)) + " is given twice\n"};
  }
  return {};
}

// The rows on the workers: false, with nothing read, when the lines are
// not the layout's rows (the caller reads them, and meets the fault);
// else true, or the first failure in the rows' order thrown.
bool readRowsOnWorkers(WorkerPool& pool, const TableScanner& scan, const Header& header,
                       int32_t nodeCount, int32_t firstNode, NodeTable& table) {
  const int64_t rowsBefore = 1;
  std::vector<RowPiece> pieces;
  if (cutPieces(pool, scan, rowsBefore, pieces) != nodeCount) return false;
  std::atomic<bool> repeated{false};
  // Written by every row before it is read (never cleared: a block as large
  // as the node count costs its first touch only).
  const bool keyed = header.key != RowKey::order;
  HeapArray<KeyedNode> rowKeys(keyed ? static_cast<size_t>(nodeCount) : 0);
  const RowSink sink{
      .shared = true, .repeated = &repeated, .rowKeys = keyed ? rowKeys.data() : nullptr};
  std::vector<int64_t> stoppedAt(pieces.size(), -1);
  pool.forEach(static_cast<int64_t>(pieces.size()), [&](int64_t k, int) {
    RowPiece& piece = pieces[static_cast<size_t>(k)];
    TableScanner own = scan;
    own.at = piece.begin;
    own.written = piece.begin;
    own.size = piece.end;
    own.line = piece.firstLine;
    int64_t row = piece.firstRow;
    try {
      for (; own.readRow(); ++row)
        keepRow(own, header, nodeCount, static_cast<int32_t>(row), sink, table);
    } catch (const TableFault& fault) {
      piece.failure = fault.failure;
      stoppedAt[static_cast<size_t>(k)] = row;
    }
  });
  int64_t endRow = nodeCount;
  NodeTableFailure first;
  for (size_t k = 0; k < pieces.size() && !first.failed(); ++k) {
    if (!pieces[k].failure.failed()) continue;
    first = pieces[k].failure;
    endRow = stoppedAt[k];
  }
  if (repeated) {
    NodeTableFailure repeat = firstRepeat(scan, header, nodeCount, rowKeys.data(), firstNode,
                                          rowsBefore, endRow, scan.line);
    if (repeat.failed()) first = repeat;
  }
  if (first.failed()) throw TableFault{first};
  return true;
}

// The rows, on the caller and, where the table allows (readRowsOnWorkers),
// the pool.
void readRows(TableScanner& scan, Header& header, int32_t nodeCount, WorkerPool* pool,
              NodeTable& table) {
  table.rowCount = nodeCount;
  table.rowStarts.resize(static_cast<size_t>(nodeCount));
  std::fill_n(table.rowStarts.data(), nodeCount, int64_t{-1});
  // Every row holds a byte a field at least (a tab or its newline; the
  // last row may lack the newline).
  const size_t fieldsPerRow = header.names.size();
  const size_t left = scan.size - scan.at;
  const RowSink sink{.checkOnly = (left + 1) / fieldsPerRow < static_cast<size_t>(nodeCount)};
  // Room for one field more, R's row names.
  const size_t rowRoom = header.kept.size() + 1;
  table.lengths.resize(sink.checkOnly ? rowRoom : static_cast<size_t>(nodeCount) * rowRoom);
  int32_t rows = 0;
  // The first row on the caller: it tells whether the header left out the
  // name of R's row names.
  int32_t firstNode = 0;
  if (scan.readRow()) {
    if (scan.fields.size() == header.names.size() + 1 && !scan.endsInTab)
      addRowNamesColumn(header, table);
    firstNode = keepRow(scan, header, nodeCount, rows++, sink, table);
  }
  const bool linesAreRows =
      scan.escaped || std::memchr(scan.text + scan.at, '"', scan.size - scan.at) == nullptr;
  if (!sink.checkOnly && pool != nullptr && pool->workers() > 1 && linesAreRows &&
      scan.size - scan.at > kPieceBytes &&
      readRowsOnWorkers(*pool, scan, header, nodeCount, firstNode, table)) {
    scan.written = scan.size;
    return;
  }
  while (scan.readRow()) keepRow(scan, header, nodeCount, rows++, sink, table);
  if (rows < nodeCount) {
    scan.failFile("file ends after " + std::to_string(rows) + " rows, the layout has " +
                  std::to_string(nodeCount) + " nodes");
  }
}

// The layout the table names, for its check: the run's hashing when it has
// one, else one of the reader's own on the layout opened now.
LayoutHashing* layoutToCheck(const char* layoutPath, WorkerPool* pool, LayoutHashing* hashing,
                             LayoutHashing& own) {
  if (hashing != nullptr && hashing->started()) return hashing;
  int fd = -1;
  if (std::string_view(layoutPath) != kStandardStreamName) {
    fd = open(layoutPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) failFileWith(layoutPath, "cannot read the file", errno);
  }
  own.start(fd, pool != nullptr && pool->workers() > 1);
  return &own;
}

// The check of a table that names a layout: the layout's failure to be
// read, or the table's naming another.
NodeTableFailure checkLayout(const char* tablePath, const NamedLayout& named, LayoutHashing& layout,
                             const char* layoutPath) {
  std::string digest;
  int error = 0;
  if (!layout.wait(digest, error)) {
    return {0,
            printableName(layoutPath) + ": cannot read the file: " + std::strerror(error) + ".\n"};
  }
  return fingerprintFailure(tablePath, named, digest, layoutPath);
}

// The table from the file's bytes: a table that names a layout has it
// checked (`layout`, set on return), the rest read meanwhile.
void readTable(FileBytes& file, TableScanner& scan, const char* layoutPath, int32_t nodeCount,
               const std::vector<std::string>& columns, WorkerPool* pool, LayoutHashing* hashing,
               LayoutHashing& own, LayoutHashing*& layout, NamedLayout& named, NodeTable& table) {
  scan.text = file.bytes.data();
  scan.size = file.size;
  if (std::string_view(scan.text, scan.size).starts_with(kByteOrderMark)) {
    scan.at = kByteOrderMark.size();
    scan.written = scan.at;
  }
  if (std::string_view(scan.text + scan.at, scan.size - scan.at).starts_with(kFingerprintStart)) {
    named = readFingerprint(scan);
    scan.written = scan.at;
    layout = layoutToCheck(layoutPath, pool, hashing, own);
  }
  Header header = readHeader(scan);
  chooseColumns(scan, header, columns, table);
  readRows(scan, header, nodeCount, pool, table);
}

}  // namespace

NodeTableFailure readNodeTable(const char* tablePath, const char* layoutPath, int32_t nodeCount,
                               const std::vector<std::string>& columns, NodeTable& table,
                               WorkerPool* pool, LayoutHashing* hashing) {
  FileBytes file;
  TableScanner scan;
  scan.name = tablePath;
  LayoutHashing own;
  LayoutHashing* layout = nullptr;
  NamedLayout named;
  NodeTableFailure failure;
  try {
    file = readWhole(tablePath, pool);
    readTable(file, scan, layoutPath, nodeCount, columns, pool, hashing, own, layout, named, table);
  } catch (const TableFault& fault) {
    failure = fault.failure;
  }
  // Every fault of a table that names a layout waits for its check.
  if (layout != nullptr) {
    NodeTableFailure another = checkLayout(tablePath, named, *layout, layoutPath);
    if (another.failed()) failure = std::move(another);
  }
  if (failure.failed()) {
    table = NodeTable{};
    return failure;
  }
  file.bytes.resize(scan.written);
  table.text = std::move(file.bytes);
  return {};
}

void loadNodeTable(const char* tablePath, const char* layoutPath, int32_t nodeCount,
                   const std::vector<std::string>& columns, NodeTable& table, WorkerPool* pool,
                   LayoutHashing* hashing) {
  NodeTableFailure failure =
      readNodeTable(tablePath, layoutPath, nodeCount, columns, table, pool, hashing);
  if (failure.failed()) failRun(failure.message);
}

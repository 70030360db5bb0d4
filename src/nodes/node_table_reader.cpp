#include "nodes/node_table_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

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

FileBytes readWhole(const char* path, WorkerPool* pool) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    failRun(printableName(path) + ": cannot open the file: " + std::strerror(errno) + ".\n");
  struct stat info;
  size_t room = size_t{1} << 16;
  bool regular = false;
  if (fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      close(fd);
      failRun(printableName(path) + ": cannot open the file: " + std::strerror(EISDIR) + ".\n");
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
  for (;;) {
    if (file.size == room) {
      room *= 2;
      file.bytes.resize(room);
    }
    ssize_t got = read(fd, file.bytes.data() + file.size, room - file.size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      failRun(printableName(path) + ": cannot read the file: " + std::strerror(error) + ".\n");
    }
    if (got == 0) break;
    file.size += static_cast<size_t>(got);
  }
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

// A failure met by a worker: the caller reads the table again on its own
// thread, which meets it in the file's order and says so.
struct ScanFailed {};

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
  bool onWorker = false;  // a failure is thrown as ScanFailed, for the caller

  [[noreturn]] void failLine(const std::string& what) const {
    if (onWorker) throw ScanFailed{};
    failRun(printableName(name) + ":" + std::to_string(rowLine) + ": " + what + "\n");
  }
  // A failure of the whole file, no line named.
  [[noreturn]] void failFile(const std::string& what) const {
    if (onWorker) throw ScanFailed{};
    failRun(printableName(name) + ": " + what + "\n");
  }

  void put(char c) { text[written++] = c; }

  // A field ends at a tab, a newline or the end; a carriage return just
  // before a newline (or the end) is not the field's.
  bool endsField(size_t i) const { return i == size || text[i] == '\t' || text[i] == '\n'; }
  bool isLineEndReturn(size_t i) const {
    return text[i] == '\r' && (i + 1 == size || text[i + 1] == '\n');
  }

  void readQuoted() {
    ++at;
    for (;;) {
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
      if (!escaped && text[at] == '"') {
        readQuoted();
      } else {
        readPlain();
      }
      const size_t length = written - start;
      const std::string number = std::to_string(fields.size() + 1);
      if (length > kNodeFieldBytes) failLine("field " + number + " is longer than 4096 bytes");
      if (!isUtf8({text + start, length})) failLine("field " + number + " is not UTF-8 text");
      fields.push_back({start, length});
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
                    (digits.size() == kFingerprintDigits || digits[kFingerprintDigits] == ' ');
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

// Refuses a table that names another layout than the one read (whose
// digest is `actual`, empty when it cannot be known).
void checkFingerprint(TableScanner& scan, const NamedLayout& named, const std::string& actual,
                      const char* layoutPath) {
  if (actual.empty() || named.digest == actual) return;
  scan.rowLine = 1;
  scan.failLine("the table belongs to another layout (" +
                shown(named.name.empty() ? "unnamed" : named.name) + "), not to " +
                printableInputName(layoutPath));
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

Header readHeader(TableScanner& scan) {
  if (!scan.readRow()) scan.failFile("no header row: the file is empty");
  Header header;
  for (size_t k = 0; k < scan.fields.size(); ++k) {
    std::string name(scan.field(k));
    if (std::find(header.names.begin(), header.names.end(), name) != header.names.end())
      scan.failLine("column " + shown(name) + " appears twice in the header");
    header.names.push_back(std::move(name));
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
  for (const std::string& name : wanted) {
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    std::string list;
    for (size_t k = 0; k < names.size() && k < 12; ++k)
      list += (k > 0 ? ", " : "") + shown(names[k]);
    if (names.size() > 12) list += ", ...";
    scan.failFile("no column " + shown(name) + "; the columns are: " + list);
  }
  header.keepAll = wanted.empty();
  for (size_t k = 0; k < names.size(); ++k) {
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), names[k]) != wanted.end()) {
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

// The node a row's key names (0-based), or the end of the run.
int32_t keyedNode(const TableScanner& scan, const Header& header, int32_t nodeCount) {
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
  return static_cast<int32_t>(number - first);
}

// The row just read (its fields in scan.fields) as row `row` of the table:
// its kept fields moved down to the row's start, one after another. On the
// workers (`shared`) a node's row is claimed atomically: a key given twice
// is a failure either way.
void keepRow(TableScanner& scan, const Header& header, int32_t nodeCount, int32_t row, bool shared,
             NodeTable& table) {
  const size_t found = scan.fields.size();
  if (found != header.names.size()) {
    scan.failLine("row has " + std::to_string(found) + " fields, the header has " +
                  std::to_string(header.names.size()));
  }
  if (row == nodeCount)
    scan.failLine("row for no node: the layout has " + std::to_string(nodeCount) + " nodes");
  const int32_t node = header.key == RowKey::order ? row : keyedNode(scan, header, nodeCount);
  const auto start = static_cast<int64_t>(scan.fields[0].start);
  int64_t& slot = table.rowStarts[static_cast<size_t>(node)];
  int64_t unset = -1;
  if (shared ? !std::atomic_ref<int64_t>(slot).compare_exchange_strong(unset, start) : slot >= 0) {
    scan.failLine((header.key == RowKey::index ? "index " : "id ") +
                  shown(scan.field(header.keyField)) + " is given twice");
  }
  slot = start;
  const size_t columns = header.kept.size();
  size_t to = scan.fields[0].start;
  for (size_t c = 0; c < columns; ++c) {
    const FieldSpan& f = scan.fields[static_cast<size_t>(header.kept[c])];
    std::memmove(scan.text + to, scan.text + f.start, f.length);
    to += f.length;
    table.lengths[static_cast<size_t>(node) * columns + c] = static_cast<uint16_t>(f.length);
  }
  scan.written = to;
}

// The rows after the first in pieces of about kPieceBytes on the workers,
// for a table whose rows are its lines (no quoted field can hold a
// newline: vantrel-layout's, or one without a double quote). Each piece is
// decoded in place: the table's text keeps the gaps between the pieces
// (memory stays the file's size). False, with the table to be read again
// on one thread, when a piece fails or the lines are not the layout's rows.
constexpr size_t kPieceBytes = size_t{1} << 20;

struct RowPiece {
  size_t begin, end;
  int64_t rows = 0;  // lines that begin in the piece
  int64_t firstLine = 0;
  int64_t firstRow = 0;
};

bool readRowsOnWorkers(WorkerPool& pool, const TableScanner& scan, const Header& header,
                       int32_t nodeCount, int32_t rowsBefore, NodeTable& table) {
  std::vector<RowPiece> pieces;
  for (size_t begin = scan.at; begin < scan.size;) {
    size_t end = std::min(scan.size, begin + kPieceBytes);
    const void* newline =
        end < scan.size ? std::memchr(scan.text + end, '\n', scan.size - end) : nullptr;
    end = newline != nullptr
              ? static_cast<size_t>(static_cast<const char*>(newline) - scan.text) + 1
              : scan.size;
    pieces.push_back({begin, end});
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
  if (rows != nodeCount) return false;
  std::atomic<bool> failed{false};
  pool.forEach(static_cast<int64_t>(pieces.size()), [&](int64_t k, int) {
    const RowPiece& piece = pieces[static_cast<size_t>(k)];
    TableScanner own = scan;
    own.onWorker = true;
    own.at = piece.begin;
    own.written = piece.begin;
    own.size = piece.end;
    own.line = piece.firstLine;
    try {
      int64_t row = piece.firstRow;
      while (own.readRow())
        keepRow(own, header, nodeCount, static_cast<int32_t>(row++), true, table);
      if (row != piece.firstRow + piece.rows) failed = true;
    } catch (const ScanFailed&) {
      failed = true;
    }
  });
  return !failed;
}

// The rows, on the caller and, where the table allows (readRowsOnWorkers),
// the pool. False when the workers met a failure.
bool readRows(TableScanner& scan, Header& header, int32_t nodeCount, WorkerPool* pool,
              NodeTable& table) {
  table.rowCount = nodeCount;
  table.rowStarts.resize(static_cast<size_t>(nodeCount));
  // Room for one field more, R's row names.
  table.lengths.resize(static_cast<size_t>(nodeCount) * (header.kept.size() + 1));
  std::fill_n(table.rowStarts.data(), nodeCount, int64_t{-1});
  int32_t rows = 0;
  // The first row on the caller: it tells whether the header left out the
  // name of R's row names.
  if (scan.readRow()) {
    if (scan.fields.size() == header.names.size() + 1) addRowNamesColumn(header, table);
    keepRow(scan, header, nodeCount, rows++, false, table);
  }
  const bool linesAreRows =
      scan.escaped || std::memchr(scan.text + scan.at, '"', scan.size - scan.at) == nullptr;
  if (pool != nullptr && pool->workers() > 1 && linesAreRows && scan.size - scan.at > kPieceBytes) {
    if (!readRowsOnWorkers(*pool, scan, header, nodeCount, rows, table)) return false;
    scan.written = scan.size;
    return true;
  }
  while (scan.readRow()) keepRow(scan, header, nodeCount, rows++, false, table);
  if (rows < nodeCount) {
    scan.failFile("file ends after " + std::to_string(rows) + " rows, the layout has " +
                  std::to_string(nodeCount) + " nodes");
  }
  return true;
}

// The table read once: false when a failure was met on the workers (the
// table is then to be read again on one thread, which reports it). With
// workers, the layout is hashed meanwhile, and every failure of the table
// waits for its check: a table that names another layout is refused as
// such, whatever else is wrong with it.
bool readTable(const char* tablePath, const char* layoutPath, int32_t nodeCount,
               const std::vector<std::string>& columns, WorkerPool* pool, LayoutHashing* started,
               NodeTable& table) {
  FileBytes file = readWhole(tablePath, pool);
  TableScanner scan;
  scan.name = tablePath;
  scan.text = file.bytes.data();
  scan.size = file.size;
  if (std::string_view(scan.text, scan.size).starts_with(kByteOrderMark)) {
    scan.at = kByteOrderMark.size();
    scan.written = scan.at;
  }
  NamedLayout named;
  LayoutHashing own;
  LayoutHashing* hashing = nullptr;
  if (std::string_view(scan.text + scan.at, scan.size - scan.at).starts_with(kFingerprintStart)) {
    named = readFingerprint(scan);
    scan.written = scan.at;
    if (pool != nullptr && pool->workers() > 1) {
      hashing = started != nullptr && started->started() ? started : &own;
      if (!hashing->started()) hashing->start(layoutPath);
      scan.onWorker = true;
    } else {
      checkFingerprint(scan, named, layoutFingerprint(layoutPath), layoutPath);
    }
  }
  bool read = true;
  try {
    Header header = readHeader(scan);
    chooseColumns(scan, header, columns, table);
    read = readRows(scan, header, nodeCount, pool, table);
  } catch (const ScanFailed&) {
    read = false;
  }
  if (hashing != nullptr) {
    std::string digest;
    int error = 0;
    scan.onWorker = false;
    if (!hashing->wait(digest, error)) return false;
    checkFingerprint(scan, named, digest, layoutPath);
  }
  if (!read) return false;
  file.bytes.resize(scan.written);
  table.text = std::move(file.bytes);
  return true;
}

}  // namespace

void loadNodeTable(const char* tablePath, const char* layoutPath, int32_t nodeCount,
                   const std::vector<std::string>& columns, NodeTable& table, WorkerPool* pool,
                   LayoutHashing* hashing) {
  if (readTable(tablePath, layoutPath, nodeCount, columns, pool, hashing, table)) return;
  table = NodeTable{};
  readTable(tablePath, layoutPath, nodeCount, columns, nullptr, nullptr, table);
}

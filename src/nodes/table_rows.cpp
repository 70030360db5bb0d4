#include "nodes/table_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "base/parallel.h"

NamedLayout readFingerprint(TableScanner& scan, std::string_view start) {
  const char* begin = scan.text + scan.at;
  const size_t left = scan.size - scan.at;
  const char* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', left));
  std::string_view line(begin, lineEnd != nullptr ? static_cast<size_t>(lineEnd - begin) : left);
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string_view digits = line.substr(start.size());
  // The length test comes first so that the loop below and the look at the byte after the digits
  // stay inside the line. Either the digits end the line or a space and a name of at most
  // kNodeFieldBytes follow.
  bool wellFormed = digits.size() >= kFingerprintDigits &&
                    (digits.size() == kFingerprintDigits || digits[kFingerprintDigits] == ' ') &&
                    digits.size() <= kFingerprintDigits + 1 + kNodeFieldBytes;
  for (size_t i = 0; wellFormed && i < kFingerprintDigits; ++i) {
    const char c = digits[i];
    wellFormed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  }
  if (!wellFormed) {
    scan.failLine("the first line must give the layout's SHA-256 as 64 hex digits after \"" +
                  std::string(start) + "\"");
  }
  // The min keeps substr in range: with exactly 64 characters the name starts at 64 and is empty,
  // where 65 would throw.
  NamedLayout named{std::string(digits.substr(0, kFingerprintDigits)),
                    std::string(digits.substr(std::min(digits.size(), kFingerprintDigits + 1)))};
  // With no newline the scanner lands at the end of the text, and readHeaderNames then reports a
  // missing header row.
  scan.at = lineEnd != nullptr ? static_cast<size_t>(lineEnd - scan.text) + 1 : scan.size;
  scan.written = scan.at;
  scan.line = 2;
  scan.escaped = true;
  return named;
}

LayoutHashing* layoutToCheck(const char* layoutPath, WorkerPool* pool, LayoutHashing* hashing,
                             LayoutHashing& own) {
  // A hashing already under way is reused, so the layout is not opened a second time. Standard
  // input is never opened here and leaves fd at -1.
  if (hashing != nullptr && hashing->started()) return hashing;
  int fd = -1;
  if (std::string_view(layoutPath) != kStandardStreamName) {
    fd = open(layoutPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) failTableFile(layoutPath, "cannot read the file", errno);
  }
  own.start(fd, pool != nullptr && pool->workers() > 1);
  return &own;
}

NodeTableFailure checkLayout(const char* tablePath, const NamedLayout& named, LayoutHashing& layout,
                             const char* layoutPath, std::string_view what) {
  std::string digest;
  int error = 0;
  if (!layout.wait(digest, error)) {
    return {0,
            printableName(layoutPath) + ": cannot read the file: " + std::strerror(error) + ".\n"};
  }
  // A layout whose digest cannot be known (standard input) takes any table.
  if (digest.empty() || named.digest == digest) return {};
  return {1, printableName(tablePath) + ":1: the " + std::string(what) +
                 " belongs to another layout (" +
                 shownValue(named.name.empty() ? "unnamed" : named.name) + "), not to " +
                 printableInputName(layoutPath) + "\n"};
}

// A hash set keeps the check linear in the header however many columns it
// has.
std::vector<std::string> readHeaderNames(TableScanner& scan) {
  if (!scan.readRow()) scan.failFile("no header row: the file is empty");
  std::vector<std::string> names;
  names.reserve(scan.fields.size());
  // The views point into the scanner's text, which stays put while this loop runs; the names
  // returned are copies.
  std::unordered_set<std::string_view> seen;
  seen.reserve(scan.fields.size());
  for (size_t k = 0; k < scan.fields.size(); ++k) {
    const std::string_view name = scan.field(k);
    if (!seen.insert(name).second)
      scan.failLine("column " + shownValue(name) + " appears twice in the header");
    names.emplace_back(name);
  }
  // Later rows are decoded from the start of the block, over the header. That is possible because
  // the names are already copied and written never passes at.
  scan.written = 0;
  return names;
}

void refuseUnknownColumns(const TableScanner& scan, const std::vector<std::string>& names,
                          const std::vector<std::string>& wanted) {
  const std::unordered_set<std::string_view> present(names.begin(), names.end());
  for (const std::string& name : wanted) {
    if (present.contains(name)) continue;
    std::string list;
    for (size_t k = 0; k < names.size() && k < 12; ++k)
      list += (k > 0 ? ", " : "") + shownValue(names[k]);
    if (names.size() > 12) list += ", ...";
    scan.failFile("no column " + shownValue(name) + "; the columns are: " + list);
  }
}

// Ten digits at most keep the sum far inside int64_t, and the bound is also computed in 64 bits.
// With first 1 and nodeCount 5, "5" gives 4, while "0", "6" and an empty text give -1. Leading
// zeros are accepted.
int32_t nodeNumber(std::string_view value, int64_t first, int32_t nodeCount) {
  int64_t number = 0;
  bool digits = !value.empty() && value.size() <= 10;
  for (char c : value) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) number = number * 10 + (c - '0');
  }
  if (!digits || number < first || number >= nodeCount + first) return -1;
  return static_cast<int32_t>(number - first);
}

int64_t cutPieces(WorkerPool& pool, const TableScanner& scan, int64_t rowsBefore,
                  std::vector<RowPiece>& pieces) {
  // The search for a newline starts at the nominal end, so a line longer than kPieceBytes stays
  // whole in one piece. No piece is empty, which the look at its last byte below relies on.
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

#pragma once

// The pieces the node table's and the edge table's readers share to get a
// table's bytes: the whole file in one block, read on the workers where it
// is large, and the failures met on the way, thrown as values to the read
// they end (TableFault), each one line naming the file (and the line).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/heap_array.h"
#include "nodes/node_table.h"
#include "nodes/node_table_reader.h"

class WorkerPool;

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr size_t kFingerprintDigits = 64;

// A failure met while reading: thrown from where it is met to the piece or
// the read it ends, which keeps it as a value.
struct TableFault {
  NodeTableFailure failure;
};

[[noreturn]] void failTable(int64_t line, std::string message);
// "PATH: WHAT: the error's text."
[[noreturn]] void failTableFile(const char* path, const char* what, int error);

// A value as a message quotes it: one line, cut at 40 bytes.
std::string shownValue(std::string_view value);

// The whole file in one block, `size` bytes of it used.
struct FileBytes {
  HeapArray<char> bytes;
  size_t size = 0;
};

// Reads the file at `path` whole (a large regular file in pieces on the
// workers). A file whose size is unknown (a pipe, a device) is read only as
// far as its first lines are whole: a first line that begins with one of
// `fingerprintStarts` is a fingerprint line, then a header; reading stops
// once their bytes hold a fault no later byte can mend, so that one that
// never ends a line is refused at it.
FileBytes readTableFile(const char* path, WorkerPool* pool,
                        std::span<const std::string_view> fingerprintStarts);

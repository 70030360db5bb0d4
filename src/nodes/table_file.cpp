#include "nodes/table_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/parallel.h"
#include "base/printable_name.h"

void failTable(int64_t line, std::string message) { throw TableFault{{line, std::move(message)}}; }

void failTableFile(const char* path, const char* what, int error) {
  failTable(0, printableName(path) + ": " + what + ": " + std::strerror(error) + ".\n");
}

std::string shownValue(std::string_view value) {
  constexpr size_t kShownValueBytes = 40;
  std::string text = printableName(value.substr(0, kShownValueBytes));
  if (value.size() > kShownValueBytes) text += "...";
  return text;
}

namespace {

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
// The longest a fingerprint line may be, after its start.
constexpr size_t kFingerprintLineBytes = kFingerprintDigits + 1 + kNodeFieldBytes;
// A field of more raw bytes decodes to more than kNodeFieldBytes: an escape
// or a doubled quote is two bytes for one, a quoted field has two quotes more.
constexpr size_t kFieldRawBytes = 2 * kNodeFieldBytes + 2;

struct HeadWatch {
  std::span<const std::string_view> starts;  // what a fingerprint line begins with
  size_t at = 0;                             // the next byte to look at
  enum class Part { start, fingerprint, header, done } part = Part::start;
  size_t partStart = 0;   // where the fingerprint line or the current field began
  bool escaped = false;   // the header of a vantrel-layout table: no quotes
  bool quoted = false;    // the current field began with a quote ...
  bool inQuotes = false;  // ... and its quotes are open

  // True when bytes [0, size) prove a fault of the first lines.
  bool faultIn(const char* bytes, size_t size) {
    if (part == Part::start && !foundStart(bytes, size)) return false;
    if (part == Part::fingerprint) {
      const void* end = at < size ? std::memchr(bytes + at, '\n', size - at) : nullptr;
      if (end == nullptr) {
        at = size;
        return size - partStart > longestStart() + kFingerprintLineBytes;
      }
      at = partStart = static_cast<size_t>(static_cast<const char*>(end) - bytes) + 1;
      part = Part::header;
      escaped = true;
    }
    return part == Part::header && headerFaultIn(bytes, size);
  }

  size_t longestStart() const {
    size_t longest = 0;
    for (std::string_view start : starts) longest = std::max(longest, start.size());
    return longest;
  }

  // Whether the bytes tell yet what the first line is (they end it, or
  // hold the longest start): then which.
  bool foundStart(const char* bytes, size_t size) {
    if (size < kByteOrderMark.size() + longestStart() && !std::memchr(bytes, '\n', size))
      return false;
    const std::string_view text(bytes, size);
    const size_t mark = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    part = Part::header;
    for (std::string_view start : starts) {
      if (text.substr(mark).starts_with(start)) part = Part::fingerprint;
    }
    at = partStart = mark;
    return true;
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
void readRest(int fd, const char* path, size_t room, FileBytes& file, bool watchHead,
              std::span<const std::string_view> starts) {
  HeadWatch watch{.starts = starts};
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
      failTableFile(path, "cannot read the file", error);
    }
    if (got == 0) break;
    file.size += static_cast<size_t>(got);
    if (watchHead && watch.part != HeadWatch::Part::done &&
        watch.faultIn(file.bytes.data(), file.size))
      break;
  }
}

}  // namespace

FileBytes readTableFile(const char* path, WorkerPool* pool,
                        std::span<const std::string_view> fingerprintStarts) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) failTableFile(path, "cannot open the file", errno);
  struct stat info;
  size_t room = size_t{1} << 16;
  bool regular = false;
  if (fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      close(fd);
      failTableFile(path, "cannot open the file", EISDIR);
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
  readRest(fd, path, room, file, !regular, fingerprintStarts);
  close(fd);
  return file;
}

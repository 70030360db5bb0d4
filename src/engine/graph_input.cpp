/*
 * Decodes a binary graph from a path or standard input, checking the values of each part before
 * they are stored. The parts are consumed strictly in file order, since nothing seeks and each
 * part starts where the previous one stopped. One GraphStream passes through the steps with the
 * block buffer and a reference to the caller's error string; a step that fails sets the message
 * and returns false, which ends the chain. Kept flags must be loaded before kept positions, which
 * are checked against them. After a failure the GraphInput may hold the parts read so far.
 */
#include "engine/graph_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/engine_formats.h"

namespace {

// Reads whole blocks from a descriptor; a short count only at the end.
struct Reader {
  int fd;
  bool failed = false;
  int savedErrno = 0;

  // Bytes read into `to` (less than `length` only at the end of the file).
  size_t read(void* to, size_t length) {
    // A pipe may hand over fewer bytes than asked for, so the call is repeated until `length` is
    // reached or it returns 0.
    size_t done = 0;
    char* out = static_cast<char*>(to);
    while (done < length) {
      ssize_t got = ::read(fd, out + done, length - done);
      if (got < 0) {
        // A signal that arrives before any byte is no fault: the same read is tried again.
        if (errno == EINTR) continue;
        failed = true;
        // Saved at once, because later library calls may change errno before the message is built.
        savedErrno = errno;
        return done;
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }
};

// Least significant byte first, whatever the host's order: bytes 1, 2, 0, 0 give 1 + 2 * 256 =
// 513. Each byte is widened before its shift, so the top one cannot run into the sign of an int.
uint32_t loadU32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t loadU64(const unsigned char* p) { return loadU32(p) | uint64_t{loadU32(p + 4)} << 32; }

// The file being read: its descriptor, its name in messages, the message
// of its first fault, and the one buffer every part is read through.
struct GraphStream {
  Reader reader;
  bool isStdin;
  std::string name;
  std::string& error;
  std::vector<unsigned char> bytes;
};

// Returns false so that a caller can set the message and fail in one statement; truncated() works
// the same way.
bool readFailed(GraphStream& in) {
  in.error = in.name + ": cannot read: " + std::strerror(in.reader.savedErrno);
  return false;
}

bool truncated(GraphStream& in, const char* part) {
  in.error = in.name + ": the graph is cut short (in its " + part + ")";
  return false;
}

// The header's counts and flags.
struct GraphHead {
  uint32_t n = 0;
  uint64_t m = 0;
  bool weighted = false;
};

bool readHead(GraphStream& in, GraphHead& head) {
  unsigned char bytes[24];
  const size_t got = in.reader.read(bytes, sizeof bytes);
  if (in.reader.failed) return readFailed(in);
  // The magic is judged before the length: a short file of another kind is called no graph, and
  // only one that begins rightly is called cut short.
  if (got < kMagicBytes || std::memcmp(bytes, kGraphMagic, kMagicBytes) != 0) {
    in.error = in.name + ": not a graph for the engine (it does not begin with VTGRAPH1)";
    return false;
  }
  if (got < sizeof bytes) return truncated(in, "header");
  head.n = loadU32(bytes + 8);
  const uint32_t flags = loadU32(bytes + 12);
  head.m = loadU64(bytes + 16);
  if ((flags & ~kGraphKnownFlags) != 0) {
    in.error = in.name + ": unknown flags " + std::to_string(flags) + " (only 0 and 1 are known)";
    return false;
  }
  head.weighted = (flags & kGraphWeighted) != 0;
  return true;
}

// A regular file states its size: a count that cannot fit is refused
// before anything is allocated for it.
bool countsFitTheFile(GraphStream& in, const GraphHead& head) {
  // An edge is two 4-byte node indices, plus an 8-byte weight if weighted; a node has 1 flag byte
  // and 24 position bytes. A weighted graph with 3 nodes and 2 edges takes 24 + 32 + 75 = 131
  // bytes.
  const uint64_t edgeBytes = head.weighted ? 16 : 8;
  const uint64_t tail = uint64_t{head.n} * 25;
  struct stat st;
  if (fstat(in.reader.fd, &st) == 0 && S_ISREG(st.st_mode) && !in.isStdin) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The division comes first: it bounds m by the file's size, so the product after it cannot
    // overflow. The header's 24 bytes have already been read, which keeps `size - 24` from
    // wrapping.
    if (head.m > (size - 24) / edgeBytes || 24 + head.m * edgeBytes + tail > size)
      return truncated(in, "edges or positions");
  }
  return true;
}

// Every part in blocks, so that a false count from a pipe costs only what
// actually arrives. take(done, count) reads `count` items from `in.bytes`.
template <typename Take>
bool inBlocks(GraphStream& in, uint64_t items, uint64_t itemBytes, const char* part, Take&& take) {
  // Counted in items, not bytes: the buffer peaks at 24 MiB, for the positions. A part with no
  // items reads nothing and succeeds.
  constexpr uint64_t kBlock = uint64_t{1} << 20;
  for (uint64_t done = 0; done < items;) {
    const uint64_t count = items - done < kBlock ? items - done : kBlock;
    in.bytes.resize(count * itemBytes);
    const size_t got = in.reader.read(in.bytes.data(), in.bytes.size());
    if (in.reader.failed) return readFailed(in);
    if (got != in.bytes.size()) return truncated(in, part);
    // `take` has set the error itself by the time it returns false.
    if (!take(done, count)) return false;
    done += count;
  }
  return true;
}

double loadDouble(const unsigned char* p) {
  const uint64_t bits = loadU64(p);
  double value;
  // Copying the bits reads them as a double without breaking the aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool readEdges(GraphStream& in, const GraphHead& head, GraphInput& input) {
  input.edges.clear();
  return inBlocks(in, head.m, 8, "edges", [&](uint64_t done, uint64_t count) {
    input.edges.reserve(input.edges.size() + count);
    for (uint64_t i = 0; i < count; ++i) {
      const uint32_t u = loadU32(&in.bytes[i * 8]);
      const uint32_t v = loadU32(&in.bytes[i * 8 + 4]);
      // With n = 0 every edge is refused. Self-loops and repeated edges pass through as they are
      // listed.
      if (u >= head.n || v >= head.n) {
        in.error = in.name + ": edge #" + std::to_string(done + i) + " (" + std::to_string(u) +
                   "-" + std::to_string(v) + ") names a node beyond the " + std::to_string(head.n) +
                   " nodes";
        return false;
      }
      input.edges.push_back({u, v});
    }
    return true;
  });
}

bool readWeights(GraphStream& in, const GraphHead& head, GraphInput& input) {
  // Cleared before the flag is looked at, so an input used again for an unweighted graph does not
  // keep old weights.
  input.weights.clear();
  if (!head.weighted) return true;
  return inBlocks(in, head.m, 8, "weights", [&](uint64_t done, uint64_t count) {
    input.weights.reserve(input.weights.size() + count);
    for (uint64_t i = 0; i < count; ++i) {
      const double value = loadDouble(&in.bytes[i * 8]);
      if (!std::isfinite(value) || !(value > 0)) {
        in.error = in.name + ": the weight of edge #" + std::to_string(done + i) +
                   " is not a finite number above 0";
        return false;
      }
      input.weights.push_back(value);
    }
    return true;
  });
}

bool readKeptFlags(GraphStream& in, const GraphHead& head, GraphInput& input) {
  input.kept.clear();
  return inBlocks(in, head.n, 1, "kept flags", [&](uint64_t done, uint64_t count) {
    input.kept.resize(done + count);
    for (uint64_t i = 0; i < count; ++i) {
      if (in.bytes[i] > 1) {
        in.error = in.name + ": node " + std::to_string(done + i) + " has kept flag " +
                   std::to_string(in.bytes[i]) + " (only 0 and 1 are known)";
        return false;
      }
      input.kept[done + i] = in.bytes[i];
    }
    return true;
  });
}

bool readKeptPositions(GraphStream& in, const GraphHead& head, GraphInput& input) {
  input.keptXyz.clear();
  return inBlocks(in, head.n, 24, "kept positions", [&](uint64_t done, uint64_t count) {
    input.keptXyz.resize((done + count) * 3);
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t u = done + i;
      for (size_t k = 0; k < 3; ++k) {
        double value = loadDouble(&in.bytes[(i * 3 + k) * 8]);
        // Zeroed before the finite check, so a node that is not kept may carry any bytes, even a
        // NaN, and still gets a defined position.
        if (input.kept[u] == 0) value = 0;  // read only where kept
        if (!std::isfinite(value)) {
          in.error =
              in.name + ": the kept position of node " + std::to_string(u) + " is not finite";
          return false;
        }
        input.keptXyz[u * 3 + k] = value;
      }
    }
    return true;
  });
}

bool endsAfterThePositions(GraphStream& in) {
  unsigned char extra;
  // Only an attempt to read one more byte shows the end; on a pipe this waits until the writer
  // closes it or sends more.
  const size_t got = in.reader.read(&extra, 1);
  if (in.reader.failed) return readFailed(in);
  if (got != 0) {
    in.error = in.name + ": bytes run on after the kept positions";
    return false;
  }
  return true;
}

}  // namespace

bool readGraphInput(const std::string& path, GraphInput& input, std::string& error) {
  // A file really named "-" has to be given as "./-".
  const bool isStdin = path == "-";
  const std::string name = isStdin ? "standard input" : path;
  int fd = isStdin ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = name + ": cannot open: " + std::strerror(errno);
    return false;
  }
  // Closes the descriptor on every return path, but leaves standard input open, as this function
  // did not open it.
  struct Closer {
    int fd;
    bool owned;
    ~Closer() {
      if (owned) ::close(fd);
    }
  } closer{fd, !isStdin};
  GraphStream in{Reader{fd}, isStdin, name, error, {}};
  GraphHead head;
  if (!readHead(in, head) || !countsFitTheFile(in, head)) return false;
  // Set only once the header has passed, so a bad header leaves `input` untouched.
  input.nodeCount = head.n;
  return readEdges(in, head, input) && readWeights(in, head, input) &&
         readKeptFlags(in, head, input) && readKeptPositions(in, head, input) &&
         endsAfterThePositions(in);
}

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
    size_t done = 0;
    char* out = static_cast<char*>(to);
    while (done < length) {
      ssize_t got = ::read(fd, out + done, length - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        failed = true;
        savedErrno = errno;
        return done;
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }
};

uint32_t loadU32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t loadU64(const unsigned char* p) { return loadU32(p) | uint64_t{loadU32(p + 4)} << 32; }

}  // namespace

bool readGraphInput(const std::string& path, GraphInput& input, std::string& error) {
  const bool isStdin = path == "-";
  const std::string name = isStdin ? "standard input" : path;
  int fd = isStdin ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = name + ": cannot open: " + std::strerror(errno);
    return false;
  }
  struct Closer {
    int fd;
    bool owned;
    ~Closer() {
      if (owned) ::close(fd);
    }
  } closer{fd, !isStdin};
  Reader reader{fd};
  auto readFailed = [&] {
    error = name + ": cannot read: " + std::strerror(reader.savedErrno);
    return false;
  };
  auto truncated = [&](const char* part) {
    error = name + ": the graph is cut short (in its " + part + ")";
    return false;
  };

  unsigned char head[24];
  size_t got = reader.read(head, sizeof head);
  if (reader.failed) return readFailed();
  if (got < kMagicBytes || std::memcmp(head, kGraphMagic, kMagicBytes) != 0) {
    error = name + ": not a graph for the engine (it does not begin with VTGRAPH1)";
    return false;
  }
  if (got < sizeof head) return truncated("header");
  const uint32_t n = loadU32(head + 8);
  const uint32_t flags = loadU32(head + 12);
  const uint64_t m = loadU64(head + 16);
  if ((flags & ~kGraphKnownFlags) != 0) {
    error = name + ": unknown flags " + std::to_string(flags) + " (only 0 and 1 are known)";
    return false;
  }
  const bool weighted = (flags & kGraphWeighted) != 0;
  const uint64_t edgeBytes = weighted ? 16 : 8;
  // A regular file states its size: a count that cannot fit is refused
  // before anything is allocated for it.
  struct stat st;
  const uint64_t tail = uint64_t{n} * 25;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !isStdin) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (m > (size - 24) / edgeBytes || 24 + m * edgeBytes + tail > size)
      return truncated("edges or positions");
  }

  input.nodeCount = n;
  // Every part in blocks, so that a false count from a pipe costs only what
  // actually arrives. take(done, count) reads `count` items from `bytes`.
  constexpr uint64_t kBlock = uint64_t{1} << 20;
  std::vector<unsigned char> bytes;
  auto inBlocks = [&](uint64_t items, uint64_t itemBytes, const char* part, auto&& take) {
    for (uint64_t done = 0; done < items;) {
      const uint64_t count = items - done < kBlock ? items - done : kBlock;
      bytes.resize(count * itemBytes);
      got = reader.read(bytes.data(), bytes.size());
      if (reader.failed) return readFailed();
      if (got != bytes.size()) return truncated(part);
      if (!take(done, count)) return false;
      done += count;
    }
    return true;
  };

  input.edges.clear();
  const bool edgesRead = inBlocks(m, 8, "edges", [&](uint64_t done, uint64_t count) {
    input.edges.reserve(input.edges.size() + count);
    for (uint64_t i = 0; i < count; ++i) {
      const uint32_t u = loadU32(&bytes[i * 8]);
      const uint32_t v = loadU32(&bytes[i * 8 + 4]);
      if (u >= n || v >= n) {
        error = name + ": edge #" + std::to_string(done + i) + " (" + std::to_string(u) + "-" +
                std::to_string(v) + ") names a node beyond the " + std::to_string(n) + " nodes";
        return false;
      }
      input.edges.push_back({u, v});
    }
    return true;
  });
  if (!edgesRead) return false;

  input.weights.clear();
  const bool weightsRead =
      !weighted || inBlocks(m, 8, "weights", [&](uint64_t done, uint64_t count) {
        input.weights.reserve(input.weights.size() + count);
        for (uint64_t i = 0; i < count; ++i) {
          const uint64_t bits = loadU64(&bytes[i * 8]);
          double value;
          std::memcpy(&value, &bits, sizeof value);
          if (!std::isfinite(value) || !(value > 0)) {
            error = name + ": the weight of edge #" + std::to_string(done + i) +
                    " is not a finite number above 0";
            return false;
          }
          input.weights.push_back(value);
        }
        return true;
      });
  if (!weightsRead) return false;

  input.kept.clear();
  const bool flagsRead = inBlocks(n, 1, "kept flags", [&](uint64_t done, uint64_t count) {
    input.kept.resize(done + count);
    for (uint64_t i = 0; i < count; ++i) {
      if (bytes[i] > 1) {
        error = name + ": node " + std::to_string(done + i) + " has kept flag " +
                std::to_string(bytes[i]) + " (only 0 and 1 are known)";
        return false;
      }
      input.kept[done + i] = bytes[i];
    }
    return true;
  });
  if (!flagsRead) return false;

  input.keptXyz.clear();
  const bool positionsRead = inBlocks(n, 24, "kept positions", [&](uint64_t done, uint64_t count) {
    input.keptXyz.resize((done + count) * 3);
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t u = done + i;
      for (size_t k = 0; k < 3; ++k) {
        const uint64_t bits = loadU64(&bytes[(i * 3 + k) * 8]);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (input.kept[u] == 0) value = 0;  // read only where kept
        if (!std::isfinite(value)) {
          error = name + ": the kept position of node " + std::to_string(u) + " is not finite";
          return false;
        }
        input.keptXyz[u * 3 + k] = value;
      }
    }
    return true;
  });
  if (!positionsRead) return false;
  unsigned char extra;
  got = reader.read(&extra, 1);
  if (reader.failed) return readFailed();
  if (got != 0) {
    error = name + ": bytes run on after the kept positions";
    return false;
  }
  return true;
}

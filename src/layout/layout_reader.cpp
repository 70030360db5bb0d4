#include "layout/layout_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/printable_name.h"
#include "base/run_end.h"
#include "base/parallel.h"
#include "layout/layout_chunks.h"
#include "layout/line_reader.h"
#include "layout/node_line.h"
#include "layout/number_scan.h"

namespace {

using node_line::skipWhiteSpace;
using node_line::untilZeroByte;

// Initial neighbour room when the file's size is unknown (a pipe): the block
// grows past it when the lines hold more.
constexpr int64_t kUnknownSizeNeighbourSlots = int64_t{1} << 20;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The shortest node line, "0 0 0" and its newline.
constexpr int64_t kMinNodeLineBytes = 6;

// The end of an optionally signed run of digits: how far a count of the
// header can reach.
const char* integerEnd(const char* p, const char* end) {
  if (p != end && (*p == '+' || *p == '-')) ++p;
  while (p != end && *p >= '0' && *p <= '9') ++p;
  return p;
}

struct Loader {
  const char* name;
  LineReader& reader;
  LayoutGraph& graph;
  int32_t nodeCount = 0;  // the header's counts
  int32_t edgeCount = 0;
  int32_t* ids = nullptr;  // the id block, `idSlots` long
  int64_t idSlots = 0;
  PositionTable positions{};

  int64_t lineBase = 0;  // lines before the reader's first one

  [[noreturn]] void failLine(const std::string& what) {
    failRun(printableInputName(name) + ":" + std::to_string(lineBase + reader.lineNumber()) + ": " +
            what + "\n");
  }

  [[noreturn]] void failFile(const std::string& what) {
    failRun(printableInputName(name) + ": " + what + "\n");
  }

  // Both read a line as far as it is held and return false, having judged
  // nothing, when a word or a run of separators reaches the end of what is
  // held of a line that goes on: the caller holds more of it and calls again.
  // Everything before that word is read again, so one reading finds what
  // reading the whole line finds. A line is held only up to where it stops
  // being read: the counts of the header, a zero byte, the end of a list.
  bool readHeader(const LinePart& line);
  bool readNodeLine(int32_t nodeIndex, const LinePart& line) {
    return node_line::readNodeLine(nodeIndex, nodeCount, line, positions, *this) !=
           node_line::LineResult::needMore;
  }

  // The store of node_line::readNodeLine: the graph's own id block.
  int64_t start(int32_t node) const { return graph.listStart(node); }
  // Called when a list needs more room than the header's edge count gave:
  // the block doubles (one realloc; the lists are offsets, so none moves).
  bool grow() {
    idSlots = std::max<int64_t>(idSlots * 2, 16);
    ids = graph.growIds(idSlots);
    return true;
  }
  void endList(int32_t node, int64_t end) { graph.endList(node, end); }
  [[noreturn]] void refuse(const std::string& what) { failLine(what); }
};

bool Loader::readHeader(const LinePart& part) {
  LinePart line = untilZeroByte(part);
  const char* p = line.text.data();
  const char* end = p + line.text.size();
  int32_t counts[2] = {0, 0};
  const char* names[2] = {"node count", "edge count"};
  for (int k = 0; k < 2; ++k) {
    p = skipWhiteSpace(p, end);
    if (!line.complete && integerEnd(p, end) == end) return false;
    ScanResult result = scanInt32(p, end, counts[k], &p);
    if (result == ScanResult::noNumber) {
      failLine("header must begin with two integers, the node count and the edge count");
    }
    if (result == ScanResult::outOfRange || counts[k] < 0) {
      failLine(std::string(names[k]) + " must be an integer from 0 to 2147483647");
    }
  }
  nodeCount = counts[0];
  edgeCount = counts[1];
  return true;
}

// Node lines `first` on, one at a time; the graph's node table grows with
// them when the file's size was unknown.
void readNodeLines(Loader& loader, LineReader& reader, int32_t first, int64_t nodeSlots) {
  LayoutGraph& graph = loader.graph;
  const int64_t nodeCount = loader.nodeCount;
  LinePart line;
  for (int32_t i = first; i < loader.nodeCount; ++i) {
    if (!reader.nextLine(line)) {
      loader.failFile("file ends after " + std::to_string(i) + " of " +
                      std::to_string(loader.nodeCount) + " node lines");
    }
    if (i == nodeSlots) {
      nodeSlots = std::min(2 * nodeSlots, nodeCount);
      graph.growNodes(nodeSlots);
      loader.positions = graph.positions();
    }
    while (!loader.readNodeLine(i, line)) reader.holdMore(line);
  }
}

// Comment lines, then the header. A UTF-8 byte order mark is passed over at
// the very start of the file only. Each line is held far enough to tell.
void readHeaderLine(Loader& loader, LineReader& reader) {
  LinePart line;
  size_t markBytes = 0;
  for (;;) {
    if (!reader.nextLine(line))
      loader.failFile("no header line: the file is empty or holds only comments");
    while (!line.complete && line.text.size() < kByteOrderMark.size() + 1) reader.holdMore(line);
    markBytes = reader.lineNumber() == 1 && line.text.starts_with(kByteOrderMark)
                    ? kByteOrderMark.size()
                    : 0;
    std::string_view text = line.text.substr(markBytes);
    if (text.empty() || text[0] != '%') break;
  }
  while (!loader.readHeader(LinePart{line.text.substr(markBytes), line.complete}))
    reader.holdMore(line);
}

// The room the graph starts with: node slots, and id slots (a list's end
// per node, then the neighbours); and whether the file's size is known.
struct GraphRoom {
  int64_t nodeSlots = 0;
  int64_t idSlots = 0;
  bool sizeKnown = false;
};

// Sizes the graph from the header, but never beyond what the rest of the
// file can hold: every node line takes at least six bytes ("0 0 0" and a
// newline; the last may lack it) and every neighbour word at least two.
// When the size is unknown (a pipe, a device), the node table starts with
// room for the node lines of one read block and doubles as lines come, so
// that a false count costs nothing before the lines run out.
GraphRoom roomFromHeader(Loader& loader, LineReader& reader) {
  const int64_t nodeCount = loader.nodeCount;
  int64_t nodeSlots = nodeCount;
  int64_t neighbourSlots = 2 * int64_t{loader.edgeCount};
  const int64_t bytesLeft = reader.bytesLeft();
  if (bytesLeft >= 0) {
    int64_t mostNodes = (bytesLeft + 1) / kMinNodeLineBytes;
    if (nodeCount > mostNodes) {
      loader.failFile("header declares " + std::to_string(nodeCount) +
                      " nodes, but the rest of the file can hold at most " +
                      std::to_string(mostNodes) + " node lines");
    }
    neighbourSlots = std::min(neighbourSlots, bytesLeft / 2 + 1);
  } else {
    nodeSlots =
        std::min(nodeCount, static_cast<int64_t>(reader.blockSize()) / kMinNodeLineBytes + 1);
    neighbourSlots = std::min(neighbourSlots, kUnknownSizeNeighbourSlots);
  }
  return {nodeSlots, nodeSlots + neighbourSlots, bytesLeft >= 0};
}

// The node lines on the pool's workers, in chunks of the file read at their
// offsets; a line longer than a window stops them, and the lines from it on
// are read here, line by line, from a descriptor of their own.
void readNodeLinesOnWorkers(WorkerPool& pool, Loader& loader, LineReader& reader,
                            size_t readBlockSize, int64_t nodeSlots) {
  LayoutGraph& graph = loader.graph;
  const std::string cannotOpen = "cannot open " + printableInputName(loader.name) + ". \n";
  const int64_t headerLine = reader.lineNumber();
  int64_t resume = 0;
  const int32_t read =
      readNodeLinesInChunks(pool, reader.fd(), loader.name, reader.offset(), headerLine + 1,
                            readBlockSize, graph, loader.idSlots, resume);
  if (read == loader.nodeCount) return;
  if (lseek(reader.fd(), static_cast<off_t>(resume), SEEK_SET) < 0) failRun(cannotOpen);
  int restFd = dup(reader.fd());
  if (restFd < 0) failRun(cannotOpen);
  LineReader rest(restFd, loader.name, readBlockSize);
  Loader restLoader{loader.name,
                    rest,
                    graph,
                    loader.nodeCount,
                    loader.edgeCount,
                    graph.idBlock(),
                    loader.idSlots,
                    graph.positions(),
                    headerLine + read};
  readNodeLines(restLoader, rest, read, nodeSlots);
}

}  // namespace

int openLayout(const char* inputPath) {
  // Standard input is read from descriptor 0 where it stands (a file read
  // part way, a pipe, a socket), never reopened.
  const bool standardInput = std::string_view(inputPath) == kStandardStreamName;
  int fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                         : open(inputPath, O_RDONLY | O_CLOEXEC);
  struct stat info;
  int error = errno;
  if (fd >= 0 && (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
    error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    setFailureReason(failureReasonFor(printableInputName(inputPath), error));
    failRun("cannot open " + printableInputName(inputPath) + ". \n");
  }
  return fd;
}

void loadLayout(const char* inputPath, LayoutGraph& graph, size_t readBlockSize, WorkerPool* pool) {
  loadLayoutFrom(openLayout(inputPath), inputPath, graph, readBlockSize, pool);
}

void loadLayoutFrom(int fd, const char* inputPath, LayoutGraph& graph, size_t readBlockSize,
                    WorkerPool* pool) {
  LineReader reader(fd, inputPath, readBlockSize);
  Loader loader{inputPath, reader, graph};
  readHeaderLine(loader, reader);
  if (loader.nodeCount > 0) reader.skipRest();  // the node lines begin after the header's newline
  const GraphRoom room = roomFromHeader(loader, reader);
  graph.allocate(loader.nodeCount, loader.edgeCount, room.nodeSlots, room.idSlots);
  loader.ids = graph.idBlock();
  loader.idSlots = room.idSlots;
  loader.positions = graph.positions();
  if (pool != nullptr && pool->workers() > 1 && room.sizeKnown && loader.nodeCount > 0)
    readNodeLinesOnWorkers(*pool, loader, reader, readBlockSize, room.nodeSlots);
  else
    readNodeLines(loader, reader, 0, room.nodeSlots);
  // The rest of the last node line, and whatever follows it, is not read.
}

void loadLayoutFrom(int fd, const char* inputPath, LayoutGraph& graph, WorkerPool* pool) {
  loadLayoutFrom(fd, inputPath, graph, kReadBlockSize, pool);
}

void loadLayout(const char* inputPath, LayoutGraph& graph, size_t readBlockSize) {
  loadLayout(inputPath, graph, readBlockSize, nullptr);
}

void loadLayout(const char* inputPath, LayoutGraph& graph, WorkerPool* pool) {
  loadLayout(inputPath, graph, kReadBlockSize, pool);
}

void loadLayout(const char* inputPath, LayoutGraph& graph) {
  loadLayout(inputPath, graph, kReadBlockSize, nullptr);
}

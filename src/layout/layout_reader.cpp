#include "layout/layout_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/printable_name.h"
#include "base/run_end.h"
#include "layout/line_reader.h"
#include "layout/number_scan.h"

namespace {

// Initial neighbour room when the file's size is unknown (a pipe): the block
// grows past it when the lines hold more.
constexpr int64_t kUnknownSizeNeighbourSlots = int64_t{1} << 20;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The shortest node line, "0 0 0" and its newline.
constexpr int64_t kMinNodeLineBytes = 6;

// Character classes of a node line, looked up by byte.
enum : uint8_t { kSeparator = 1, kWhiteSpace = 2 };

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> classes{};
  classes[','] = kSeparator;
  classes[' '] = kSeparator | kWhiteSpace;
  classes['\t'] = kSeparator | kWhiteSpace;
  for (char c : {'\n', '\r', '\v', '\f'}) classes[static_cast<uint8_t>(c)] = kWhiteSpace;
  return classes;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();

bool is(char c, uint8_t cls) { return (kClasses[static_cast<uint8_t>(c)] & cls) != 0; }

const char* skipSeparators(const char* p, const char* end) {
  while (p != end && is(*p, kSeparator)) ++p;
  return p;
}

const char* skipWhiteSpace(const char* p, const char* end) {
  while (p != end && is(*p, kWhiteSpace)) ++p;
  return p;
}

const char* wordEnd(const char* p, const char* end) {
  while (p != end && !is(*p, kWhiteSpace)) ++p;
  return p;
}

// A word is converted from after any slashes and backslashes at its start
// up to the next one. The conversions stop at the first character that
// cannot continue a number, and neither slashes nor white space can, so the
// number is read straight from the line: no copy of the word, and no
// second scan for its end.
const char* pieceStart(const char* p, const char* end) {
  while (p != end && (*p == '/' || *p == '\\')) ++p;
  return p;
}

// The end of an optionally signed run of digits: how far a count of the
// header can reach.
const char* integerEnd(const char* p, const char* end) {
  if (p != end && (*p == '+' || *p == '-')) ++p;
  while (p != end && *p >= '0' && *p <= '9') ++p;
  return p;
}

// A zero byte ends a line for the reader: a line cut at one is complete,
// however much of it follows.
LinePart untilZeroByte(const LinePart& line) {
  const void* zero = std::memchr(line.text.data(), '\0', line.text.size());
  if (zero == nullptr) return line;
  size_t length = static_cast<size_t>(static_cast<const char*>(zero) - line.text.data());
  return LinePart{line.text.substr(0, length), true};
}

struct Loader {
  const char* name;
  LineReader& reader;
  LayoutGraph& graph;
  int32_t nodeCount = 0;        // the header's counts
  int32_t edgeCount = 0;
  int32_t* ids = nullptr;       // the id block, `idSlots` long
  int64_t idSlots = 0;
  PositionTable positions{};

  [[noreturn]] void failLine(const std::string& what) {
    failRun(printableName(name) + ":" + std::to_string(reader.lineNumber()) + ": " + what + "\n");
  }

  [[noreturn]] void failFile(const std::string& what) {
    failRun(printableName(name) + ": " + what + "\n");
  }

  // Both read a line as far as it is held and return false, having judged
  // nothing, when a word or a run of separators reaches the end of what is
  // held of a line that goes on: the caller holds more of it and calls again.
  // Everything before that word is read again, so one reading finds what
  // reading the whole line finds. A line is held only up to where it stops
  // being read: the counts of the header, a zero byte, the end of a list.
  bool readHeader(const LinePart& line);
  bool readNodeLine(int32_t nodeIndex, const LinePart& line);

  // Called when a list needs more room than the header's edge count gave:
  // the block doubles (one realloc; the lists are offsets, so none moves).
  void growIds() {
    idSlots = std::max<int64_t>(idSlots * 2, 16);
    ids = graph.growIds(idSlots);
  }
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

bool Loader::readNodeLine(int32_t nodeIndex, const LinePart& part) {
  LinePart line = untilZeroByte(part);
  const char* p = line.text.data();
  const char* end = p + line.text.size();
  double* axes[3] = {positions.x, positions.y, positions.z};
  static const char* const kAxisNames[3] = {"x", "y", "z"};
  for (int axis = 0; axis < 3; ++axis) {
    p = skipWhiteSpace(skipSeparators(p, end), end);
    if (p == end) {
      if (!line.complete) return false;
      failLine("node line needs three coordinates x y z, found " + std::to_string(axis));
    }
    const char* stop = nullptr;
    double value = 0.0;
    ScanResult result = scanCoordinate(pieceStart(p, end), end, value, &stop);
    p = wordEnd(stop, end);
    if (p == end && !line.complete) return false;
    if (result == ScanResult::outOfRange) {
      failLine(std::string(kAxisNames[axis]) + " coordinate is not a finite number");
    }
    axes[axis][nodeIndex] = value;
  }

  // The list starts where the caller put it; a second reading of the line
  // writes it again from there.
  int64_t slot = graph.listStart(nodeIndex);
  if (slot == idSlots) growIds();
  ids[slot++] = nodeIndex;
  int32_t count = 1;
  p = skipSeparators(p, end);
  // A control character or a byte of 128 or more (a carriage return, say)
  // ends the list.
  while (p != end && static_cast<signed char>(*p) >= 32) {
    const char* piece = pieceStart(p, end);
    const char* stop = piece;
    int32_t id = 0;
    ScanResult result = scanInt32(piece, end, id, &stop);
    const char* after = wordEnd(stop, end);
    if (after == end && !line.complete) return false;
    if (result == ScanResult::noNumber) {
      failLine("neighbour " + std::to_string(count) + " is not an integer id");
    }
    if (result == ScanResult::outOfRange) {
      failLine("neighbour " + std::to_string(count) + " does not fit a 32-bit integer");
    }
    if (id > nodeCount) {
      failLine("neighbour id " + std::to_string(id) + " is above the node count " +
               std::to_string(nodeCount));
    }
    if (count == INT32_MAX) failLine("too many neighbours on one line");
    if (slot == idSlots) growIds();
    // Ids of 0 and below stay in the list; the lowest one has no index one
    // below it in 32 bits and keeps the lowest value instead.
    ids[slot++] = id == INT32_MIN ? INT32_MIN : id - 1;
    ++count;
    p = skipSeparators(after, end);
  }
  if (p == end && !line.complete) return false;
  graph.endList(nodeIndex, slot);
  return true;
}

}  // namespace

void loadLayout(const char* inputPath, LayoutGraph& graph, size_t readBlockSize) {
  std::string cannotOpen = "cannot open " + printableName(inputPath) + ". \n";
  int fd = open(inputPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) failRun(cannotOpen);
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    failRun(cannotOpen);
  }
  LineReader reader(fd, inputPath, readBlockSize);
  Loader loader{inputPath, reader, graph};

  // Comment lines, then the header. A UTF-8 byte order mark is passed over at
  // the very start of the file only. Each line is held far enough to tell.
  LinePart line;
  size_t markBytes = 0;
  for (;;) {
    if (!reader.nextLine(line)) loader.failFile("no header line: the file is empty or holds only comments");
    while (!line.complete && line.text.size() < kByteOrderMark.size() + 1) reader.holdMore(line);
    markBytes = reader.lineNumber() == 1 && line.text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    std::string_view text = line.text.substr(markBytes);
    if (text.empty() || text[0] != '%') break;
  }
  while (!loader.readHeader(LinePart{line.text.substr(markBytes), line.complete})) reader.holdMore(line);

  // Size the graph from the header, but never beyond what the rest of the
  // file can hold: every node line takes at least six bytes ("0 0 0" and a
  // newline; the last may lack it) and every neighbour word at least two.
  // When the size is unknown (a pipe, a device), the node table starts with
  // room for the node lines of one read block and doubles as lines come, so
  // that a false count costs nothing before the lines run out.
  int64_t nodeCount = loader.nodeCount;
  int64_t nodeSlots = nodeCount;
  int64_t neighbourSlots = 2 * int64_t{loader.edgeCount};
  if (nodeCount > 0) reader.skipRest();  // the node lines begin after the header's newline
  int64_t bytesLeft = reader.bytesLeft();
  if (bytesLeft >= 0) {
    int64_t mostNodes = (bytesLeft + 1) / kMinNodeLineBytes;
    if (nodeCount > mostNodes) {
      loader.failFile("header declares " + std::to_string(nodeCount) +
                      " nodes, but the rest of the file can hold at most " +
                      std::to_string(mostNodes) + " node lines");
    }
    neighbourSlots = std::min(neighbourSlots, bytesLeft / 2 + 1);
  } else {
    nodeSlots = std::min(nodeCount, static_cast<int64_t>(reader.blockSize()) / kMinNodeLineBytes + 1);
    neighbourSlots = std::min(neighbourSlots, kUnknownSizeNeighbourSlots);
  }
  graph.allocate(loader.nodeCount, loader.edgeCount, nodeSlots, nodeSlots + neighbourSlots);
  loader.ids = graph.idBlock();
  loader.idSlots = nodeSlots + neighbourSlots;
  loader.positions = graph.positions();

  for (int32_t i = 0; i < loader.nodeCount; ++i) {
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
  // The rest of the last node line, and whatever follows it, is not read.
}

void loadLayout(const char* inputPath, LayoutGraph& graph) { loadLayout(inputPath, graph, kReadBlockSize); }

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

#include "base/run_end.h"
#include "layout/line_reader.h"
#include "layout/number_scan.h"

namespace {

// Initial neighbour room when the file's size is unknown (a pipe): the block
// grows past it when the lines hold more.
constexpr int64_t kUnknownSizeNeighbourSlots = int64_t{1} << 20;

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

// A zero byte ends a line for the reader.
std::string_view untilZeroByte(std::string_view line) {
  const void* zero = std::memchr(line.data(), '\0', line.size());
  if (zero == nullptr) return line;
  return line.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - line.data()));
}

struct Loader {
  const char* name;
  LineReader& reader;
  LayoutGraph& graph;
  int32_t* slot = nullptr;      // next free slot of the IdBuffer
  int32_t* slotsEnd = nullptr;  // end of the IdBuffer

  [[noreturn]] void failLine(const std::string& what) {
    failRun(std::string(name) + ":" + std::to_string(reader.lineNumber()) + ": " + what + "\n");
  }

  [[noreturn]] void failFile(const std::string& what) {
    failRun(std::string(name) + ": " + what + "\n");
  }

  void readHeader(std::string_view line);
  void growIdBuffer(int32_t nodeIndex);
  void readNodeLine(int32_t nodeIndex, std::string_view line);
};

void Loader::readHeader(std::string_view line) {
  const char* p = line.data();
  const char* end = p + line.size();
  int32_t counts[2] = {0, 0};
  const char* names[2] = {"node count", "edge count"};
  for (int k = 0; k < 2; ++k) {
    p = skipWhiteSpace(p, end);
    ScanResult result = scanInt32(p, end, counts[k], &p);
    if (result == ScanResult::noNumber) {
      failLine("header must begin with two integers, the node count and the edge count");
    }
    if (result == ScanResult::outOfRange || counts[k] < 0) {
      failLine(std::string(names[k]) + " must be an integer from 0 to 2147483647");
    }
  }
  graph.nodeCount = counts[0];
  graph.edgeCount = counts[1];
}

// Called when a node's list needs more room than the header's edge count
// gave it: the block doubles, and the lists of the nodes read so far are
// laid out again from its new start, back to back as before.
void Loader::growIdBuffer(int32_t nodeIndex) {
  NodeEntry* entries = graph.nodeTable;
  int64_t used = slot - entries[0].ids;
  int64_t capacity = slotsEnd - entries[0].ids;
  int64_t grown = std::max<int64_t>(capacity * 2, 16);
  void* block = std::realloc(entries[0].ids, static_cast<size_t>(grown) * sizeof(int32_t));
  if (block == nullptr) failOutOfMemory();
  int32_t* base = static_cast<int32_t*>(block);
  entries[0].ids = base;
  int32_t* list = base;
  for (int32_t j = 0; j < nodeIndex; ++j) {
    entries[j].ids = list;
    list += entries[j].listLength;
  }
  entries[nodeIndex].ids = list;
  slot = base + used;
  slotsEnd = base + grown;
}

void Loader::readNodeLine(int32_t nodeIndex, std::string_view text) {
  std::string_view line = untilZeroByte(text);
  const char* p = line.data();
  const char* end = p + line.size();
  PositionTable& positions = *graph.positionTable;
  double* axes[3] = {positions.x, positions.y, positions.z};
  static const char* const kAxisNames[3] = {"x", "y", "z"};
  for (int axis = 0; axis < 3; ++axis) {
    p = skipWhiteSpace(skipSeparators(p, end), end);
    if (p == end) failLine("node line needs three coordinates x y z, found " + std::to_string(axis));
    const char* stop = nullptr;
    double value = 0.0;
    if (scanCoordinate(pieceStart(p, end), end, value, &stop) == ScanResult::outOfRange) {
      failLine(std::string(kAxisNames[axis]) + " coordinate is not a finite number");
    }
    axes[axis][nodeIndex] = value;
    p = wordEnd(stop, end);
  }

  NodeEntry& entry = graph.nodeTable[nodeIndex];
  if (nodeIndex > 0) entry.ids = slot;
  if (slot == slotsEnd) growIdBuffer(nodeIndex);
  *slot++ = nodeIndex;
  int32_t count = 1;
  p = skipSeparators(p, end);
  // A control character or a byte of 128 or more (a carriage return, say)
  // ends the list.
  while (p != end && static_cast<signed char>(*p) >= 32) {
    const char* stop = nullptr;
    int32_t id = 0;
    ScanResult result = scanInt32(pieceStart(p, end), end, id, &stop);
    if (result == ScanResult::noNumber) {
      failLine("neighbour " + std::to_string(count) + " is not an integer id");
    }
    if (result == ScanResult::outOfRange) {
      failLine("neighbour " + std::to_string(count) + " does not fit a 32-bit integer");
    }
    if (id > graph.nodeCount) {
      failLine("neighbour id " + std::to_string(id) + " is above the node count " +
               std::to_string(graph.nodeCount));
    }
    if (count == INT32_MAX) failLine("too many neighbours on one line");
    if (slot == slotsEnd) growIdBuffer(nodeIndex);
    // Ids of 0 and below stay in the list; the lowest one has no index one
    // below it in 32 bits and keeps the lowest value instead.
    *slot++ = id == INT32_MIN ? INT32_MIN : id - 1;
    ++count;
    p = skipSeparators(wordEnd(stop, end), end);
  }
  entry.listLength = count;
}

}  // namespace

void loadLayout(const char* inputPath, LayoutGraph& graph) {
  std::string cannotOpen = std::string("cannot open ") + inputPath + ". \n";
  int fd = open(inputPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) failRun(cannotOpen);
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    failRun(cannotOpen);
  }
  LineReader reader(fd, inputPath);
  Loader loader{inputPath, reader, graph};

  // Comment lines, then the header. A UTF-8 byte order mark is passed over at
  // the very start of the file only.
  std::string_view line;
  bool haveLine = reader.nextLine(line);
  if (haveLine && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  while (haveLine && !line.empty() && line[0] == '%') haveLine = reader.nextLine(line);
  if (!haveLine) loader.failFile("no header line: the file is empty or holds only comments");
  loader.readHeader(untilZeroByte(line));

  // Size the graph from the header, but never beyond what the rest of the
  // file can hold: every node line takes at least six bytes ("0 0 0" and a
  // newline; the last may lack it) and every neighbour word at least two.
  int64_t nodeCount = graph.nodeCount;
  int64_t neighbourSlots = 2 * int64_t{graph.edgeCount};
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
    neighbourSlots = std::min(neighbourSlots, kUnknownSizeNeighbourSlots);
  }
  buildGraph(graph, nodeCount, nodeCount + neighbourSlots);
  loader.slot = graph.nodeTable[0].ids;
  loader.slotsEnd = loader.slot + (nodeCount + neighbourSlots);

  for (int32_t i = 0; i < graph.nodeCount; ++i) {
    if (!reader.nextLine(line)) {
      loader.failFile("file ends after " + std::to_string(i) + " of " +
                      std::to_string(graph.nodeCount) + " node lines");
    }
    loader.readNodeLine(i, line);
  }
}

#include "support/line_checks.h"

#include <cstring>
#include <vector>

#include "layout/node_line.h"
#include "layout/plain_line.h"

namespace {

// A store with room for `slots` ids; it never grows, so a list that needs
// more is left to the general reading by both.
struct LineStore {
  int32_t* ids;
  int64_t idSlots;
  int64_t listEnd = -1;
  std::string refusal;
  int64_t start(int32_t) const { return 0; }
  bool grow() { return false; }
  void endList(int32_t, int64_t end) { listEnd = end; }
  void refuse(const std::string& what) { refusal = what; }
};

struct Line {
  double x = -1, y = -1, z = -1;
  std::vector<int32_t> ids;
  LineStore store;
  PositionTable positions() { return {&x, &y, &z}; }
  explicit Line(size_t slots) : ids(slots, -7), store{ids.data(), static_cast<int64_t>(slots), -1, ""} {}
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

std::string plainLineFault(std::string_view bytes, int32_t nodeCount, PlainReading& how) {
  // The bytes in a buffer of their own with the padding behind them, so that
  // a read past the padding is one past the buffer.
  std::vector<char> held(bytes.begin(), bytes.end());
  held.resize(bytes.size() + plain_line::kPadding, '7');
  const char* begin = held.data();
  const char* limit = begin + bytes.size();
  const size_t slots = bytes.size() / 2 + 2;

  Line plain(slots);
  const PositionTable plainPositions = plain.positions();
  const char* end = plain_line::readLine(0, nodeCount, begin, limit, plainPositions, plain.store);
  how = end == nullptr ? PlainReading::leftToGeneral : PlainReading::read;
  if (end == nullptr) return "";

  const char* newline = static_cast<const char*>(std::memchr(begin, '\n', bytes.size()));
  const char* lineEnd = newline != nullptr ? newline : limit;
  if (end != lineEnd) return "the line's end is not at its first newline";
  Line general(slots);
  const PositionTable generalPositions = general.positions();
  const LinePart part{std::string_view(begin, static_cast<size_t>(lineEnd - begin)), true};
  if (node_line::readAnyNodeLine(0, nodeCount, part, generalPositions, general.store) != node_line::LineResult::read)
    return "read a line that the general reading refuses: " + general.store.refusal;
  if (!sameBits(plain.x, general.x) || !sameBits(plain.y, general.y) || !sameBits(plain.z, general.z))
    return "a coordinate differs";
  if (plain.store.listEnd != general.store.listEnd) return "the list's length differs";
  for (int64_t k = 0; k < general.store.listEnd; ++k) {
    if (plain.ids[static_cast<size_t>(k)] != general.ids[static_cast<size_t>(k)])
      return "id " + std::to_string(k) + " of the list differs";
  }
  return "";
}

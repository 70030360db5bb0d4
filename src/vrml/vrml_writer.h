#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_file.h"
#include "scene/edge_styling.h"
#include "scene/node_colouring.h"
#include "scene/scene.h"
#include "vrml/fixed_format.h"
#include "vrml/vrml_rotations.h"

// Writes the text of a VRML 2.0 world, one block per call, into the file it
// owns. Numbers are written as "%f" writes them. The writer keeps no record
// of what it has written: the order of the blocks is the order of the calls.
class VrmlWriter {
 public:
  // Opens the file at `outputPath` (output/open_output.h): if it cannot be
  // created, prints "can not create vrml file.\n" and ends the run. An
  // existing file is replaced only when the world is closed.
  //
  // With a node table (-nodes), a label shows its node's display name (its
  // index where it has none) as a VRML string (vrmlStringTo), and a sphere
  // takes its node's colour from `colouring` where that colours by a
  // column; both must outlive the writer. Without one, every byte is as
  // before there were tables.
  //
  // With an edge styling (scene/edge_styling.h; nullptr, or one that is
  // plain: every edge as before), an edge's cylinder takes its radius and,
  // where the styling colours, the Material of its colour by USE: each
  // colour's Material is defined once, by writeEdgeMaterials, so that the
  // world grows by a name an edge, not a material.
  VrmlWriter(const char* outputPath, const SceneStyle& style, bool showLabels,
             const NodeTable* nodes = nullptr, const NodeColouring* colouring = nullptr,
             const EdgeStyling* edgeStyling = nullptr);
  VrmlWriter(const VrmlWriter&) = delete;
  VrmlWriter& operator=(const VrmlWriter&) = delete;

  void writeHeader();
  void writeWorldInfo(std::string_view title, std::string_view info);
  void writeViewpoint(double distance);
  void writeBackground(std::string_view skyColour);
  // With a styling that colours the edges: a Switch that shows none of its
  // choices, whose Shapes define each edge colour's Material (DEF
  // EdgeColour0, ...; the last the style's edge colour where a drawn edge
  // has no row), before any edge uses them. Nothing otherwise.
  void writeEdgeMaterials();
  void writeTrailer();

  // The scene walk's sink, like every writer's:
  // a node block per sphere: a Transform at its centre holding its label
  // (the index, when labels are on) and a sphere of radius
  // sizeFactor * nodeRadiusUnit;
  void sphere(const SceneSphere& sphere);
  // an edge block per edge: two Transforms laying a cylinder of the edge's
  // height along it (vrml/vrml_rotations.h). Defined below, and always inlined:
  // the scene walk's edge loop then holds the whole block.
  void edge(const SceneEdge& edge) { edgeTo(outputFile_, edge); }

  // The same blocks into another target with the output file's composing
  // calls (reserve, commit): a chunk buffer of a worker thread. They only
  // read the writer, so many threads may call them at once.
  template <typename Out>
  void sphereTo(Out& target, const SceneSphere& sphere) const;
  template <typename Out>
  void edgeTo(Out& target, const SceneEdge& edge) const;

  // The output file itself, where the chunks of sphereTo and edgeTo land
  // (output/scene_emit.h).
  OutputFile& file() { return outputFile_; }

  // Writes out everything and closes the file; a failed write or close ends
  // the run with "can not write vrml file.\n". Without it, destruction
  // closes the file without a word (the run is ending early then).
  void close();

  const SceneStyle& style() const { return style_; }

  // The fewest bytes a node block can take (its fixed text and the shortest
  // numbers): a lower bound of the world's size, for OutputFile::needRoom.
  size_t leastNodeBytes() const {
    constexpr size_t kShortestNumber = 8;  // "0.000000"
    return std::string_view("Transform {\n    translation ").size() + 4 * kShortestNumber + 2 +
           nodeAfterPosition_.size() + (showLabels_ ? 1 + nodeAfterLabel_.size() : 0) +
           nodeEnd_.size();
  }

 private:
  // Writes "x y z" as "%f %f %f" writes it; returns its end.
  [[gnu::always_inline]] static char* formatPoint(double x, double y, double z, char* out) {
    out = formatFixed6(x, out);
    *out++ = ' ';
    out = formatFixed6(y, out);
    *out++ = ' ';
    return formatFixed6(z, out);
  }

  template <typename Out>
  void tableSphereTo(Out& target, const SceneSphere& sphere) const;
  void composeNodeTexts();
  void composeColourTexts(const NodeColouring& colouring);
  void composeEdgeTexts();
  void composeStyledEdgeTexts();
  template <typename Out>
  void styledEdgeTo(Out& target, const SceneEdge& edge) const;
  // An edge block's start, the same in both forms: its rotations and its
  // translation, up to and with the inner angle.
  char* edgePlacementTo(char* out, const SceneEdge& edge) const;

  // Copies fixed text into the block being composed; returns its end.
  static char* copy(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }

  OutputFile outputFile_;
  SceneStyle style_;
  bool showLabels_;

  // The fixed text between the numbers of a node and an edge block, made
  // once from the style so that a block costs copies and number formatting.
  std::string nodeAfterPosition_;  // up to the label (labels on) or the radius
  std::string nodeAfterLabel_;     // labels on: from the label up to the radius
  std::string nodeEnd_;
  // With a node table: the text around the sphere's colour, and each
  // colour of the colouring as "r g b" (channels by "%f", kColourTextBytes
  // each), with each node's colour (nullptr: the style's).
  static constexpr size_t kColourTextBytes = 26;  // "0.000000 0.000000 0.000000"
  const NodeTable* nodes_ = nullptr;
  std::string nodeBeforeColour_;
  std::string nodeAfterColour_;
  HeapArray<char> colourTexts_;
  const uint32_t* colourOf_ = nullptr;
  std::string edgeBeforeTranslation_;
  std::string edgeBeforeInnerAngle_;
  std::string edgeBeforeHeight_;
  std::string edgeEnd_;
  // With an edge styling: the text around an edge's Material name (coloured)
  // and its radius, and each colour's name.
  const EdgeStyling* edgeStyling_ = nullptr;
  std::string edgeBeforeMaterial_;
  std::string edgeAfterMaterial_;
  std::string edgeBeforeRadius_;
  std::string edgeAfterRadius_;
  std::vector<std::string> edgeMaterialNames_;
  size_t largestNode_ = 0;  // bytes a node block can take at most
  size_t largestEdge_ = 0;
};

[[gnu::always_inline]] inline char* VrmlWriter::edgePlacementTo(char* out,
                                                                const SceneEdge& edge) const {
  const VrmlEdgeRotations rotations = vrmlEdgeRotations(edge);
  out = copy(out, "Transform {\n    rotation 0 ");
  out = formatFixed6(rotations.axisY, out);
  *out++ = ' ';
  out = formatFixed6(rotations.axisZ, out);
  *out++ = ' ';
  out = formatFixed6(rotations.outerAngle, out);
  out = copy(out, edgeBeforeTranslation_);
  out = formatPoint(edge.midX, edge.midY, edge.midZ, out);
  out = copy(out, edgeBeforeInnerAngle_);
  out = formatFixed6(rotations.innerAngle, out);
  return out;
}

template <typename Out>
[[gnu::always_inline]] inline void VrmlWriter::edgeTo(Out& target, const SceneEdge& edge) const {
  if (edgeStyling_ != nullptr) return styledEdgeTo(target, edge);
  char* out = edgePlacementTo(target.reserve(largestEdge_), edge);
  out = copy(out, edgeBeforeHeight_);
  out = formatFixed6(edge.height, out);
  out = copy(out, edgeEnd_);
  target.commit(out);
}

template <typename Out>
void VrmlWriter::styledEdgeTo(Out& target, const SceneEdge& edge) const {
  const EdgeStyle look = styleOfEdge(*edgeStyling_, edge.from, edge.to);
  char* out = edgePlacementTo(target.reserve(largestEdge_), edge);
  if (edgeStyling_->coloured()) {
    out = copy(out, edgeBeforeMaterial_);
    const size_t name =
        look.colour >= 0 ? static_cast<size_t>(look.colour) : edgeMaterialNames_.size() - 1;
    out = copy(out, edgeMaterialNames_[name]);
    out = copy(out, edgeAfterMaterial_);
  } else {
    out = copy(out, edgeBeforeHeight_);
  }
  out = formatFixed6(edge.height, out);
  out = copy(out, edgeBeforeRadius_);
  out = formatFixed6(style_.edgeRadius * look.factor, out);
  out = copy(out, edgeAfterRadius_);
  target.commit(out);
}

// A field as the body of a VRML string: '"' and '\\' escaped by a backslash,
// the other bytes as they stand (the world is UTF-8), but control characters
// (U+0000 to U+001F and U+007F), which some readers take for the end of a
// line or of the file, as spaces. At most 2 bytes a byte.
inline char* vrmlStringTo(char* out, std::string_view text) {
  for (char c : text) {
    if (c == '"' || c == '\\') {
      *out++ = '\\';
      *out++ = c;
    } else {
      *out++ = (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    }
  }
  return out;
}

template <typename Out>
void VrmlWriter::tableSphereTo(Out& target, const SceneSphere& sphere) const {
  const std::string_view name =
      showLabels_ ? displayName(*nodes_, sphere.index) : std::string_view();
  char* out = target.reserve(largestNode_ + 2 * name.size());
  out = copy(out, "Transform {\n    translation ");
  out = formatPoint(sphere.x, sphere.y, sphere.z, out);
  if (showLabels_) {
    out = copy(out, nodeAfterPosition_);
    out = name.empty() ? formatInt32(sphere.index, out) : vrmlStringTo(out, name);
  }
  out = copy(out, nodeBeforeColour_);
  out = colourOf_ == nullptr
            ? copy(out, style_.nodeColour.text)
            : copy(out, {colourTexts_.data() + colourOf_[sphere.index] * kColourTextBytes,
                         kColourTextBytes});
  out = copy(out, nodeAfterColour_);
  out = formatFixed6(sphere.sizeFactor * style_.nodeRadiusUnit, out);
  out = copy(out, nodeEnd_);
  target.commit(out);
}

template <typename Out>
void VrmlWriter::sphereTo(Out& target, const SceneSphere& sphere) const {
  if (nodes_ != nullptr) return tableSphereTo(target, sphere);
  char* out = target.reserve(largestNode_);
  out = copy(out, "Transform {\n    translation ");
  out = formatPoint(sphere.x, sphere.y, sphere.z, out);
  out = copy(out, nodeAfterPosition_);
  if (showLabels_) {
    // The label is the index; without labels it is not made either.
    out = formatInt32(sphere.index, out);
    out = copy(out, nodeAfterLabel_);
  }
  out = formatFixed6(sphere.sizeFactor * style_.nodeRadiusUnit, out);
  out = copy(out, nodeEnd_);
  target.commit(out);
}

#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "output/output_file.h"
#include "scene/scene.h"
#include "vrml/fixed_format.h"
#include "vrml/vrml_turns.h"

// Writes the text of a VRML 2.0 world, one block per call, into the file it
// owns. Numbers are written as "%f" writes them. The writer keeps no record
// of what it has written: the order of the blocks is the order of the calls.
class VrmlWriter {
 public:
  // Creates or truncates the file at `outputPath`. If it cannot be opened
  // for writing, prints "can not create vrml file.\n" and ends the run.
  VrmlWriter(const char* outputPath, const SceneStyle& style, bool showLabels);
  VrmlWriter(const VrmlWriter&) = delete;
  VrmlWriter& operator=(const VrmlWriter&) = delete;

  void writeHeader();
  void writeWorldInfo(std::string_view title, std::string_view info);
  void writeViewpoint(double distance);
  void writeBackground(std::string_view skyColour);
  // A Transform at (x, y, z) holding the node's label (when labels are on)
  // and its sphere of radius sizeFactor * nodeRadiusUnit.
  void writeNode(double x, double y, double z, double sizeFactor, std::string_view label);
  // Two Transforms laying a cylinder of the given height along an edge: the
  // outer one turns by outerAngle about (0, axisY, axisZ) and moves to the
  // midpoint, the inner one turns by innerAngle about x. Defined below, and
  // always inlined: the scene walk's edge loop then holds the whole block.
  void writeEdge(double midX, double midY, double midZ, double height, double axisY,
                 double axisZ, double innerAngle, double outerAngle);
  void writeTrailer();

  // The scene walk's sink: a node block per sphere, labelled with its index,
  // and an edge block per edge.
  void sphere(const SceneSphere& sphere) { sphereTo(outputFile_, sphere); }
  void edge(const SceneEdge& edge) { edgeTo(outputFile_, edge); }

  // The same blocks into another target with the output file's composing
  // calls (reserve, commit, append): a chunk buffer of a worker thread.
  // They only read the writer, so many threads may call them at once.
  template <typename Out>
  void sphereTo(Out& target, const SceneSphere& sphere) const;
  template <typename Out>
  void edgeTo(Out& target, const SceneEdge& edge) const;

  // Appends bytes composed elsewhere (by sphereTo and edgeTo), straight from
  // where they are (OutputFile::appendWhole).
  void appendWhole(const char* bytes, size_t length) { outputFile_.appendWhole(bytes, length); }
  // Bytes that a chunk buffer must hold first: any one block.
  size_t largestBlock() const { return largestNode_ + largestEdge_; }

  // Writes out everything and closes the file; a failed write or close ends
  // the run with "can not write vrml file.\n". Without it, destruction
  // closes the file without a word (the run is ending early then).
  void close();

  const SceneStyle& style() const { return style_; }

 private:
  // Copies fixed text into the block being composed; returns its end.
  static char* copy(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  static std::string fixedText(double value) {
    char text[kMaxFixedLength];
    return std::string(text, formatFixed6(value, text));
  }
  template <typename Out>
  void writeNodeTo(Out& target, double x, double y, double z, double sizeFactor,
                   std::string_view label) const;
  template <typename Out>
  void writeEdgeTo(Out& target, double midX, double midY, double midZ, double height,
                   double axisY, double axisZ, double innerAngle, double outerAngle) const;

  OutputFile outputFile_;
  SceneStyle style_;
  bool showLabels_;

  // The fixed text between the numbers of a node and an edge block, made
  // once from the style so that a block costs copies and number formatting.
  std::string nodeAfterPosition_;  // up to the label (labels on) or the radius
  std::string nodeAfterLabel_;     // labels on: from the label up to the radius
  std::string nodeEnd_;
  std::string edgeBeforeTranslation_;
  std::string edgeBeforeInnerAngle_;
  std::string edgeBeforeHeight_;
  std::string edgeEnd_;
  size_t largestNode_ = 0;  // bytes a node block can take at most
  size_t largestEdge_ = 0;
};

[[gnu::always_inline]] inline void VrmlWriter::writeEdge(double midX, double midY, double midZ,
                                                        double height, double axisY, double axisZ,
                                                        double innerAngle, double outerAngle) {
  writeEdgeTo(outputFile_, midX, midY, midZ, height, axisY, axisZ, innerAngle, outerAngle);
}

template <typename Out>
[[gnu::always_inline]] inline void VrmlWriter::writeEdgeTo(Out& target, double midX, double midY,
                                                          double midZ, double height, double axisY,
                                                          double axisZ, double innerAngle,
                                                          double outerAngle) const {
  char* out = target.reserve(largestEdge_);
  out = copy(out, "Transform {\n    rotation 0 ");
  out = formatFixed6(axisY, out);
  *out++ = ' ';
  out = formatFixed6(axisZ, out);
  *out++ = ' ';
  out = formatFixed6(outerAngle, out);
  out = copy(out, edgeBeforeTranslation_);
  out = formatFixed6(midX, out);
  *out++ = ' ';
  out = formatFixed6(midY, out);
  *out++ = ' ';
  out = formatFixed6(midZ, out);
  out = copy(out, edgeBeforeInnerAngle_);
  out = formatFixed6(innerAngle, out);
  out = copy(out, edgeBeforeHeight_);
  out = formatFixed6(height, out);
  out = copy(out, edgeEnd_);
  target.commit(out);
}

template <typename Out>
void VrmlWriter::writeNodeTo(Out& target, double x, double y, double z, double sizeFactor,
                             std::string_view label) const {
  size_t room = largestNode_ + (showLabels_ ? label.size() : 0);
  if (room > OutputFile::kBufferSize) {  // only an absurdly long label gets here
    std::string text = "Transform {\n    translation " + fixedText(x) + " " + fixedText(y) + " " +
                       fixedText(z) + nodeAfterPosition_ + std::string(label) + nodeAfterLabel_ +
                       fixedText(sizeFactor * style_.nodeRadiusUnit) + nodeEnd_;
    target.append(text.data(), text.size());
    return;
  }
  char* out = target.reserve(room);
  out = copy(out, "Transform {\n    translation ");
  out = formatFixed6(x, out);
  *out++ = ' ';
  out = formatFixed6(y, out);
  *out++ = ' ';
  out = formatFixed6(z, out);
  out = copy(out, nodeAfterPosition_);
  if (showLabels_) {
    out = copy(out, label);
    out = copy(out, nodeAfterLabel_);
  }
  out = formatFixed6(sizeFactor * style_.nodeRadiusUnit, out);
  out = copy(out, nodeEnd_);
  target.commit(out);
}

template <typename Out>
void VrmlWriter::sphereTo(Out& target, const SceneSphere& sphere) const {
  char label[kMaxIntLength];
  // Without labels the label text is never written: it is not made either.
  char* labelEnd = showLabels_ ? formatInt32(sphere.index, label) : label;
  writeNodeTo(target, sphere.x, sphere.y, sphere.z, sphere.sizeFactor,
              std::string_view(label, static_cast<size_t>(labelEnd - label)));
}

template <typename Out>
void VrmlWriter::edgeTo(Out& target, const SceneEdge& edge) const {
  const VrmlEdgeTurns turns = vrmlEdgeTurns(edge);
  writeEdgeTo(target, edge.midX, edge.midY, edge.midZ, edge.height, turns.axisY, turns.axisZ,
              turns.innerAngle, turns.outerAngle);
}

#include "vrml/vrml_writer.h"

#include <algorithm>
#include <cstring>

#include "output/open_output.h"
#include "vrml/fixed_format.h"
#include "vrml/vrml_world.h"

namespace {

// The page of a free VRML viewer, named in the world's header.
constexpr std::string_view kViewerAddress = "https://castle-engine.io/castle-model-viewer";

std::string fixed(double value) {
  // formatFixed6 returns the end of what it wrote, so the string is made from a pointer pair and
  // needs no terminating zero.
  char text[kMaxFixedLength];
  return std::string(text, formatFixed6(value, text));
}

// A translucent Shape, `indent` spaces in, up to the value of its
// geometry's first field: "Sphere", "radius " or "Cylinder", "height ".
// Its head runs up to its colour, its tail from there.
std::string translucentShapeHead(size_t indent) {
  const std::string in(indent, ' ');
  return in + "Shape {\n" + in + "    appearance Appearance {\n" + in +
         "        material Material {\n" + in + "            diffuseColor ";
}

std::string translucentShapeTail(size_t indent, double transparency, std::string_view geometry,
                                 std::string_view field) {
  const std::string in(indent, ' ');
  return "\n" + in + "            transparency " + fixed(transparency) + "\n" + in + "        }\n" +
         in + "    }\n" + in + "    geometry " + std::string(geometry) + " {\n" + in + "        " +
         std::string(field);
}

// "r g b" of a colour, each channel as "%f" writes it.
std::string colourText(Rgb8 colour) {
  return fixed(colour.r / 255.0) + " " + fixed(colour.g / 255.0) + " " + fixed(colour.b / 255.0);
}

std::string translucentShape(size_t indent, std::string_view colour, double transparency,
                             std::string_view geometry, std::string_view field) {
  return translucentShapeHead(indent) + std::string(colour) +
         translucentShapeTail(indent, transparency, geometry, field);
}

}  // namespace

VrmlWriter::VrmlWriter(const char* outputPath, const SceneStyle& style, bool showLabels,
                       const NodeTable* nodes, const NodeColouring* colouring,
                       const EdgeStyling* edgeStyling)
    : style_(style), showLabels_(showLabels), nodes_(nodes) {
  openOutput(outputFile_, outputPath, kVrmlFormat.messageWord);
  composeNodeTexts();
  if (nodes_ != nullptr && colouring != nullptr && colouring->column >= 0) {
    composeColourTexts(*colouring);
  }
  composeEdgeTexts();
  if (edgeStyling != nullptr && !edgeStyling->plain()) {
    edgeStyling_ = edgeStyling;
    composeStyledEdgeTexts();
  }
  size_t longestName = 0;
  for (const std::string& name : edgeMaterialNames_)
    longestName = std::max(longestName, name.size());
  // Fixed text, plus room for every number and separator of a block.
  largestNode_ = 32 + nodeAfterPosition_.size() + nodeAfterLabel_.size() + nodeEnd_.size() +
                 4 * kMaxFixedLength + kMaxIntLength + kColourTextBytes;
  largestEdge_ = 32 + edgeBeforeTranslation_.size() + edgeBeforeInnerAngle_.size() +
                 edgeBeforeHeight_.size() + edgeEnd_.size() + 8 * (kMaxFixedLength + 1) +
                 edgeBeforeMaterial_.size() + edgeAfterMaterial_.size() + longestName +
                 edgeBeforeRadius_.size() + edgeAfterRadius_.size() + kMaxFixedLength;
}

// The fixed text of a node block around its numbers: its label (labels on)
// and, with a node table, its colour.
void VrmlWriter::composeNodeTexts() {
  const std::string labelShapeHead =
      "\n"
      "    children [\n"
      "        Shape {\n"
      "            appearance Appearance {\n"
      "                material Material {\n"
      "                    diffuseColor " +
      std::string(style_.labelColour.text) +
      "\n"
      "                }\n"
      "            }\n"
      "            geometry Text {\n"
      "                string [ \"";
  const std::string labelShapeTail =
      "\" ]\n"
      "                fontStyle FontStyle {\n"
      "                    size " +
      fixed(style_.labelSize) +
      "\n"
      "                }\n"
      "            }\n"
      "        }\n";
  const std::string sphereShape =
      translucentShape(8, style_.nodeColour.text, style_.nodeTransparency, "Sphere", "radius ");
  if (showLabels_) {
    nodeAfterPosition_ = labelShapeHead;
    nodeAfterLabel_ = labelShapeTail + sphereShape;
  } else {
    nodeAfterPosition_ = "\n    children [\n" + sphereShape;
  }
  if (nodes_ != nullptr) {
    // The same block in pieces around the colour (and the label's name).
    nodeBeforeColour_ =
        (showLabels_ ? labelShapeTail : "\n    children [\n") + translucentShapeHead(8);
    nodeAfterColour_ = translucentShapeTail(8, style_.nodeTransparency, "Sphere", "radius ");
  }
  nodeEnd_ =
      "\n"
      "            }\n"
      "        }\n"
      "    ]\n"
      "}\n";
}

// Each colour of the colouring as "r g b", every channel as "%f" writes it.
void VrmlWriter::composeColourTexts(const NodeColouring& colouring) {
  colourOf_ = colouring.colourOf.data();
  colourTexts_.resize(colouring.colours.size() * kColourTextBytes);
  for (size_t k = 0; k < colouring.colours.size(); ++k) {
    const Rgb8 c = colouring.colours[k];
    const uint8_t channels[3] = {c.r, c.g, c.b};
    char* out = colourTexts_.data() + k * kColourTextBytes;
    for (int n = 0; n < 3; ++n) {
      // A channel in [0, 1] is 8 characters; formatFixed6 may write past
      // its text, so it writes into room of its own.
      char number[kMaxFixedLength];
      std::memcpy(out, number,
                  static_cast<size_t>(formatFixed6(channels[n] / 255.0, number) - number));
      out += 8;
      if (n < 2) *out++ = ' ';
    }
  }
}

// The fixed text of an edge block around its numbers.
void VrmlWriter::composeEdgeTexts() {
  edgeBeforeTranslation_ = "\n    translation ";
  edgeBeforeInnerAngle_ =
      "\n"
      "    children [\n"
      "        Transform {\n"
      "            rotation 1 0 0 ";
  edgeBeforeHeight_ =
      "\n"
      "            children [\n" +
      translucentShape(16, style_.edgeColour.text, style_.edgeTransparency, "Cylinder", "height ");
  edgeEnd_ =
      "\n"
      "                        radius " +
      fixed(style_.edgeRadius) +
      "\n"
      "                    }\n"
      "                }\n"
      "            ]\n"
      "        }\n"
      "    ]\n"
      "}\n";
}

// The styled edge block's text: as composeEdgeTexts' around the height,
// the radius a number of its own and, coloured, the Material a name.
void VrmlWriter::composeStyledEdgeTexts() {
  const std::string in(16, ' ');
  edgeBeforeMaterial_ = "\n            children [\n" + in + "Shape {\n" + in +
                        "    appearance Appearance {\n" + in + "        material USE ";
  edgeAfterMaterial_ =
      "\n" + in + "    }\n" + in + "    geometry Cylinder {\n" + in + "        height ";
  edgeBeforeRadius_ = "\n" + in + "        radius ";
  edgeAfterRadius_ = edgeEnd_.substr(edgeEnd_.find("\n", 1));
  if (!edgeStyling_->coloured()) return;
  const size_t colours = edgeStyling_->colouring.colours.size();
  // The style's colour last, where a drawn edge has no row.
  const size_t names = colours + (edgeStyling_->rowless ? 1 : 0);
  for (size_t k = 0; k < names; ++k) edgeMaterialNames_.push_back("EdgeColour" + std::to_string(k));
}

void VrmlWriter::writeEdgeMaterials() {
  if (edgeStyling_ == nullptr || !edgeStyling_->coloured()) return;
  const std::vector<Rgb8>& colours = edgeStyling_->colouring.colours;
  std::string text = "Switch {\n    whichChoice -1\n    choice [\n";
  for (size_t k = 0; k < edgeMaterialNames_.size(); ++k) {
    const std::string colour =
        k < colours.size() ? colourText(colours[k]) : std::string(style_.edgeColour.text);
    text += "        Shape {\n            appearance Appearance {\n                material DEF " +
            edgeMaterialNames_[k] + " Material {\n                    diffuseColor " + colour +
            "\n                    transparency " + fixed(style_.edgeTransparency) +
            "\n                }\n            }\n        }\n";
  }
  text += "    ]\n}\n";
  outputFile_.append(text.data(), text.size());
}

// VRML readers identify the format by this first line, so nothing may be written before it.
void VrmlWriter::writeHeader() {
  std::string text =
      "#VRML V2.0 utf8\n#Please view this file in a VRML viewer.\n"
      "#You can obtain a free one from ";
  text += kViewerAddress;
  text += "\n";
  outputFile_.append(text.data(), text.size());
}

void VrmlWriter::writeWorldInfo(std::string_view title, std::string_view info) {
  std::string text = "WorldInfo {\n    title \" ";
  text.append(title);
  text += " \"\n    info \" ";
  text.append(info);
  text += " \"\n}\n";
  outputFile_.append(text.data(), text.size());
}

// A viewpoint without an orientation looks along negative z, so a positive distance faces a scene
// centred on the origin.
void VrmlWriter::writeViewpoint(double distance) {
  std::string text = "Viewpoint {\n    description \"tovi\"\n    position 0.0 0.0 ";
  text += fixed(distance);
  text += "\n}\n";
  outputFile_.append(text.data(), text.size());
}

void VrmlWriter::writeBackground(std::string_view skyColour) {
  std::string text = "Background {\n    skyColor ";
  text.append(skyColour);
  text += "\n}\n";
  outputFile_.append(text.data(), text.size());
}

void VrmlWriter::sphere(const SceneSphere& sphere) { sphereTo(outputFile_, sphere); }

// The text is a VRML comment and adds no node to the world.
void VrmlWriter::writeTrailer() {
  static constexpr std::string_view kTrailer = "\n# End of file!\n";
  outputFile_.append(kTrailer.data(), kTrailer.size());
}

void VrmlWriter::close() { outputFile_.close(); }

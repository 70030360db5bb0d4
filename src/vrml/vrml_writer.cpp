#include "vrml/vrml_writer.h"

#include <cstring>

#include "output/open_output.h"
#include "vrml/fixed_format.h"

namespace {

// The page of a free VRML viewer, named in the world's header.
constexpr std::string_view kViewerAddress = "https://castle-engine.io/castle-model-viewer";

std::string fixed(double value) {
  char text[kMaxFixedLength];
  return std::string(text, formatFixed6(value, text));
}

}  // namespace

VrmlWriter::VrmlWriter(const char* outputPath, const SceneStyle& style, bool showLabels)
    : style_(style), showLabels_(showLabels) {
  openOutput(outputFile_, outputPath, "vrml");

  const std::string labelShapeHead =
      "\n"
      "    children [\n"
      "        Shape {\n"
      "            appearance Appearance {\n"
      "                material Material {\n"
      "                    diffuseColor " + std::string(style_.labelColour.text) + "\n"
      "                }\n"
      "            }\n"
      "            geometry Text {\n"
      "                string [ \"";
  const std::string labelShapeTail =
      "\" ]\n"
      "                fontStyle FontStyle {\n"
      "                    size " + fixed(style_.labelSize) + "\n"
      "                }\n"
      "            }\n"
      "        }\n";
  const std::string sphereShape =
      "        Shape {\n"
      "            appearance Appearance {\n"
      "                material Material {\n"
      "                    diffuseColor " + std::string(style_.nodeColour.text) + "\n"
      "                    transparency " + fixed(style_.nodeTransparency) + "\n"
      "                }\n"
      "            }\n"
      "            geometry Sphere {\n"
      "                radius ";
  if (showLabels_) {
    nodeAfterPosition_ = labelShapeHead;
    nodeAfterLabel_ = labelShapeTail + sphereShape;
  } else {
    nodeAfterPosition_ = "\n    children [\n" + sphereShape;
  }
  nodeEnd_ =
      "\n"
      "            }\n"
      "        }\n"
      "    ]\n"
      "}\n";

  edgeBeforeTranslation_ = "\n    translation ";
  edgeBeforeInnerAngle_ =
      "\n"
      "    children [\n"
      "        Transform {\n"
      "            rotation 1 0 0 ";
  edgeBeforeHeight_ =
      "\n"
      "            children [\n"
      "                Shape {\n"
      "                    appearance Appearance {\n"
      "                        material Material {\n"
      "                            diffuseColor " + std::string(style_.edgeColour.text) + "\n"
      "                            transparency " + fixed(style_.edgeTransparency) + "\n"
      "                        }\n"
      "                    }\n"
      "                    geometry Cylinder {\n"
      "                        height ";
  edgeEnd_ =
      "\n"
      "                        radius " + fixed(style_.edgeRadius) + "\n"
      "                    }\n"
      "                }\n"
      "            ]\n"
      "        }\n"
      "    ]\n"
      "}\n";

  // Fixed text, plus room for every number and separator of a block.
  largestNode_ = 32 + nodeAfterPosition_.size() + nodeAfterLabel_.size() + nodeEnd_.size() +
                 4 * kMaxFixedLength + kMaxIntLength;
  largestEdge_ = 32 + edgeBeforeTranslation_.size() + edgeBeforeInnerAngle_.size() +
                 edgeBeforeHeight_.size() + edgeEnd_.size() + 8 * (kMaxFixedLength + 1);
}

void VrmlWriter::writeHeader() {
  std::string text = "#VRML V2.0 utf8\n#Please view this file in a VRML viewer.\n"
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

void VrmlWriter::writeTrailer() {
  static constexpr std::string_view kTrailer = "\n# End of file!\n";
  outputFile_.append(kTrailer.data(), kTrailer.size());
}

void VrmlWriter::close() { outputFile_.close(); }

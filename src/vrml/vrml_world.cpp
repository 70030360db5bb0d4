#include "vrml/vrml_world.h"

#include "scene/scene.h"
#include "vrml/vrml_writer.h"

void writeVrmlWorld(const char* outputPath, const LayoutGraph& graph, bool showEdges,
                    bool showLabels) {
  VrmlWriter writer(outputPath, kSceneStyle, showLabels);
  writer.writeHeader();
  writer.writeWorldInfo(kSceneStyle.title, kSceneStyle.credit);
  writer.writeViewpoint(kViewDistance);
  writer.writeBackground(kSceneStyle.backgroundColour.text);
  walkScene(graph, showEdges, writer);
  writer.writeTrailer();
  writer.close();
}

#include "app/run.h"

#include <sys/stat.h>

#include <string>

#include "app/command_line.h"
#include "base/printable_name.h"
#include "base/run_end.h"
#include "geometry/fit.h"
#include "gltf/gltf_world.h"
#include "layout/layout_reader.h"
#include "app/output_format.h"
#include "page/page_world.h"
#include "scene/scene.h"
#include "stl/stl_world.h"
#include "vrml/vrml_world.h"

namespace {

// Writing the world over its own layout would destroy the layout. Whatever
// route names the input (the same name, another spelling, a symbolic or a
// hard link), the two are one file when they share device and inode.
void refuseSameFile(const RunOptions& options) {
  struct stat input;
  struct stat output;
  if (stat(options.inputPath.c_str(), &input) != 0) return;  // the reader reports it
  if (stat(options.outputPath.c_str(), &output) != 0) return;
  if (input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
    failRun(printableName(options.inputPath) + ": output " + printableName(options.outputPath) +
            " is the same file as the input\n");
  }
}

// Releases the graph on every way out, also when a failure unwinds the run
// (as it does under a test harness); releasing twice does nothing.
struct GraphOwner {
  LayoutGraph graph;
  ~GraphOwner() { releaseGraph(graph); }
};

}  // namespace

int runVantrel(int wordCount, const char* const* words) {
  RunOptions options;
  options.showEdges = true;
  options.showLabels = false;
  parseCommandLine(words, wordCount, options);
  refuseSameFile(options);

  GraphOwner owner;
  LayoutGraph& graph = owner.graph;
  loadLayout(options.inputPath.c_str(), graph);
  if (!layoutFitsExtent(*graph.positionTable, graph.nodeCount, kSceneExtent)) {
    failRun(printableName(options.inputPath) + ": coordinates lie too far apart to be fitted into the scene\n");
  }
  scaleLayout(*graph.positionTable, graph.nodeCount, kSceneExtent);
  centreLayout(*graph.positionTable, graph.nodeCount);
  const char* output = options.outputPath.c_str();
  switch (outputFormatOf(options.outputPath)) {
    case OutputFormat::vrml:
      writeVrmlWorld(output, graph, options.showEdges, options.showLabels);
      break;
    case OutputFormat::glb:
      writeGltfWorld(output, graph, options.showEdges, GltfContainer::binary);
      break;
    case OutputFormat::gltf:
      writeGltfWorld(output, graph, options.showEdges, GltfContainer::embedded);
      break;
    case OutputFormat::stl:
      writeStlWorld(output, graph, options.showEdges);
      break;
    case OutputFormat::html:
      writePageWorld(output, graph, options.showEdges, options.showLabels);
      break;
  }
  releaseGraph(graph);
  return 0;
}

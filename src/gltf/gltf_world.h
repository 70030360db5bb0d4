#pragma once

#include <cstdint>

#include "layout/layout_graph.h"
#include "scene/world_format.h"

// The two containers of a glTF 2.0 world, each one file.
enum class GltfContainer {
  binary,    // .glb: a 12-byte header, the JSON chunk, the binary chunk
  embedded,  // .gltf: JSON, the buffer inside it as a base64 data URI
};

// Writes the glTF 2.0 world of a fitted and centred graph to
// `request.outputPath` in one of the two containers:
// the same spheres and (when `showEdges` is set) cylinders as the VRML world,
// in the document gltf/gltf_document.h describes, and a camera where the
// VRML world's viewpoint stands.
//
// With a node table (`request.nodes`) the spheres carry their names and
// rows and take their colours (gltf/gltf_document.h, gltf/gltf_node_rows.h);
// without one every byte is as it was.
//
// Memory: the JSON text is composed before it is written (a .glb file
// states its length first): at most about 150 bytes per shape with a node
// per shape (and the rows of a node table), a few kilobytes in the instanced
// form, whose names and rows are counted first and written into the file on
// the workers, never held. The buffer is streamed, the instance lists one
// scene walk each; nothing else is held per shape. Counting the edges costs
// one more walk.
//
// A file that cannot be created ends the run with "can not create gltf
// file.\n", a failed write with "can not write gltf file.\n". A scene whose
// .glb file would pass the format's 4 GiB limit is refused before anything
// is created.
//
// With a pool of more than one worker, the edges are counted and the
// instance lists made on its workers: the same bytes. `showLabels` is
// ignored.
void writeGltfWorld(const WorldRequest& request, GltfContainer container);

// The two rows of the format table, one per container.
void writeGlbWorld(const WorldRequest& request);
void writeGltfTextWorld(const WorldRequest& request);
uint64_t estimatedGlbBytes(const WorldSize& size);
uint64_t estimatedGltfTextBytes(const WorldSize& size);

inline constexpr WorldFormat kGlbFormat = {
    {"glb", ""}, ".glb", "gltf", &estimatedGlbBytes, &writeGlbWorld};
inline constexpr WorldFormat kGltfFormat = {
    {"gltf", ""}, ".gltf", "gltf", &estimatedGltfTextBytes, &writeGltfTextWorld};

#pragma once

#include <string_view>

// The kinds of file a run can write, chosen by the output name.
enum class OutputFormat {
  vrml,
  glb,   // glTF 2.0, binary container
  gltf,  // glTF 2.0, JSON with the buffer embedded
  stl,   // binary STL, the shapes alone
  html,  // a web page that draws the scene with three.js
};

// The format for an output name: its extension, matched without regard to
// case, names one; every other name (a derived .wrl among them) is VRML.
OutputFormat outputFormatOf(std::string_view outputPath);

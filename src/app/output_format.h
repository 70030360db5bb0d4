#pragma once

#include <span>
#include <string>
#include <string_view>

#include "scene/world_format.h"

// The format table: every format a run can write, one row from each writer
// folder (scene/world_format.h), in the order the messages list them. The
// first, VRML, is the default.
std::span<const WorldFormat* const> worldFormats();

// The format for an output name: its extension, matched without regard to
// case, names one; every other name (a derived .wrl among them) is VRML.
const WorldFormat& outputFormatOf(std::string_view outputPath);

// The format one of -format's words names (without its dot, in any case),
// or nullptr.
const WorldFormat* formatOfWord(std::string_view word);

// The formats' first words as the messages list them: "wrl, glb, gltf, stl
// or html".
std::string formatWordList();

// The formats' extensions, space-separated: ".wrl .glb .gltf .stl .html".
std::string formatExtensionList();

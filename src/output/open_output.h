#pragma once

#include <string_view>

#include "output/output_file.h"

// Opens the output file of a world in the format named by `formatWord`
// ("vrml", "gltf", "stl", "html"), the one way every writer opens its file:
// a file that cannot be created ends the run with "can not create WORD
// file.\n", and a later failed write or close with "can not write WORD
// file.\n". Nothing is created or changed when the open fails.
void openOutput(OutputFile& file, const char* path, std::string_view formatWord);

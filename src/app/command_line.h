#pragma once

#include <string>

// The settings of one run, from the command line alone.
struct RunOptions {
  std::string inputPath;
  std::string outputPath;
  bool showEdges = true;
  bool showLabels = false;
  // -threads N: worker threads for reading and writing; 0 (the default)
  // lets the run choose from the cores it may use.
  int threads = 0;
};

// Fills `options` from the argument words (the program's own name, words[0],
// is scanned like the others). Returns only with a usable input name and the
// output name filled in; otherwise prints one line and ends the run with
// status 1. "--help" and "--version" print their text and end the run with
// status 0. The caller sets the two flags to their defaults first; only an
// option that is given changes one.
// A name (the value of -in or -out) is the value without the white space at
// its start and end, white space inside kept; an empty or blank value leaves
// the name as it was. The output name, when none is given, is the input name
// cut at its last '.' with ".wrl" appended.
void parseCommandLine(const char* const* words, int wordCount, RunOptions& options);

// The texts of --help and --version.
std::string usageText();
std::string versionText();

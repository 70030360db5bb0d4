#pragma once

#include <string>

// The settings of one run, from the command line alone.
struct RunOptions {
  std::string inputPath;
  std::string outputPath;
  bool showEdges = true;
  bool showLabels = false;
};

// Fills `options` from the argument words (the program's own name, words[0],
// is scanned like the others). Returns only with a usable input name and the
// output name filled in; otherwise prints one line and ends the run with
// status 1. "--help" and "--version" print their text and end the run with
// status 0. The caller sets the two flags to their defaults first; only an
// option that is given changes one.
void parseCommandLine(const char* const* words, int wordCount, RunOptions& options);

// The texts of --help and --version.
std::string usageText();
std::string versionText();

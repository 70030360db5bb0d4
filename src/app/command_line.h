#pragma once

#include <string>
#include <vector>

#include "app/output_format.h"

// The settings of one run, from the command line alone.
struct RunOptions {
  std::string inputPath;   // "-" for standard input (descriptor 0, as it stands)
  std::string outputPath;  // "-" for standard output (descriptor 1, as it stands)
  const WorldFormat* format = worldFormats()[0];  // a row of the format table
  bool showEdges = true;
  bool showLabels = false;
  // -threads N: worker threads for reading and writing; 0 (the default)
  // lets the run choose from the cores it may use.
  int threads = 0;
  bool quiet = false;  // no warnings, no progress

  std::string nodesPath;             // -nodes TABLE; empty: none
  std::vector<std::string> columns;  // -columns a,b,...; empty: every column

  std::string edgesPath;                 // -edges TABLE; empty: none
  std::vector<std::string> edgeColumns;  // -edgecolumns a,b,...; empty: all but source, target
};

// Scans the argument words (the program's own name, words[0], is scanned
// like the others) and returns the run's settings. Returns only with a
// usable input name and the output name filled in; otherwise prints one line
// on standard output and ends the run with status 1. "--help" (or "-h") and
// "--version" print their text and end the run with status 0.
//
// An option is recognised by its text at the start of the word (-input is
// -in). A name (the value of -in or -out) is the value without the white
// space at its start and end, white space inside kept; an empty or blank
// value leaves the name as it was. The input name must end in ".uugxyz", or
// be "-" for standard input. The output name, when none is given, is the
// input name cut at its last '.' with ".wrl" appended (-format's extension
// with -format), or standard output when the input is standard input; "-" is standard output. The
// format is -format's value (a word of the format table: wrl, glb, gltf, stl, html; with or without
// a dot, in any case) or else the output name's extension (output_format.h).
//
// Words that are taken other than as typed still do not fail the run; each
// gets a warning on standard error (base/warning.h), unless -quiet is given:
// a word that is no option (with the nearest option when one is close), a
// -showedge or -showlabel value other than "true" (and "false") with what
// it does, an output name whose extension names no format. After "no input
// file." standard error gets "Try 'vantrel --help'.".
RunOptions parseCommandLine(int wordCount, const char* const* words);

// The texts of --help and --version.
std::string usageText();
std::string versionText();

// The option nearest to `word`, a word that is no option ("--in", "-shwlabel"),
// as it is typed ("-in"); empty when none is close. For the warnings, and
// tested on its own.
std::string nearestOption(std::string_view word);

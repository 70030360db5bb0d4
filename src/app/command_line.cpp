#include "app/command_line.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/run_end.h"
#include "version.h"

namespace {

constexpr std::string_view kLayoutExtension = ".uugxyz";
constexpr std::string_view kWorldExtension = ".wrl";

enum class Option { none, in, out, showLabel, showEdge, threads };

// An option is recognised by its text at the start of the word, so -input
// counts as -in and -showedges as -showedge.
Option optionOf(const char* word) {
  if (std::strncmp(word, "-in", 3) == 0) return Option::in;
  if (std::strncmp(word, "-out", 4) == 0) return Option::out;
  if (std::strncmp(word, "-showlabel", 10) == 0) return Option::showLabel;
  if (std::strncmp(word, "-showedge", 9) == 0) return Option::showEdge;
  if (std::strncmp(word, "-threads", 8) == 0) return Option::threads;
  return Option::none;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies `value` without the white space at its start and end; white space
// inside it stays, so "my graph.uugxyz" names one file. A value that is
// empty or only white space leaves `name` as it was.
void copyName(const char* value, std::string& name) {
  while (*value != '\0' && isSpace(*value)) ++value;
  const char* end = value + std::strlen(value);
  while (end != value && isSpace(end[-1])) --end;
  if (end != value) name.assign(value, end);
}

// The option word as typed, for a message of one line: control characters
// (a newline inside the word, say) are shown as '?'.
std::string printable(const char* word) {
  std::string text(word);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return text;
}

// The value of -threads: a whole number from 1 to kMostThreads (larger
// ones are that many), anything else (a word, 0, a sign) the default, 0.
constexpr int kMostThreads = 256;
int threadCount(const char* value) {
  int count = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    count = std::min(count * 10 + (*p - '0'), kMostThreads);
  }
  return count;
}

}  // namespace

std::string usageText() {
  return "Usage: vantrel -in LAYOUT.uugxyz [-out WORLD.wrl] [-showlabel true] [-showedge BOOL]\n"
         "Convert a 3D graph layout into a VRML 2.0 world: a sphere for every node,\n"
         "sized by its neighbour list, and a cylinder along every edge.\n"
         "\n"
         "  -in FILE          layout file to read; its name must end in .uugxyz\n"
         "  -out FILE         world file to write (default: the input name with .wrl\n"
         "                    in place of .uugxyz); the extension, in any case,\n"
         "                    chooses the format: .glb binary glTF 2.0, .gltf\n"
         "                    glTF 2.0 JSON with its data inside, .stl binary STL\n"
         "                    (the shapes only, for printing), .html a web page\n"
         "                    that shows the scene with three.js, any other VRML\n"
         "  -showlabel true   label every sphere with its 0-based node index\n"
         "                    (default: no labels)\n"
         "  -showedge BOOL    write the edges when BOOL is true, leave them out for\n"
         "                    any other value (default: true)\n"
         "  --help            display this help and exit\n"
         "  --version         output version information and exit\n"
         "\n"
         "Exit status is 0 when the world was written, 1 on any failure.\n"
         "\n"
         "Report bugs to the Vantrel issue tracker.\n";
}

std::string versionText() {
  return "vantrel " VANTREL_VERSION "\n"
         "Copyright (C) 2026 the Vantrel developers.\n";
}

void parseCommandLine(const char* const* words, int wordCount, RunOptions& options) {
  options.inputPath.clear();
  options.outputPath.clear();
  for (int i = 0; i < wordCount; ++i) {
    const char* word = words[i];
    Option option = optionOf(word);
    if (option == Option::none) {
      if (std::strcmp(word, "--help") == 0) endRun(0, usageText());
      if (std::strcmp(word, "--version") == 0) endRun(0, versionText());
      continue;  // any other word is passed over
    }
    if (i + 1 >= wordCount) failRun("missing value for " + printable(word) + ".\n");
    const char* value = words[++i];
    switch (option) {
      case Option::in:
        copyName(value, options.inputPath);
        break;
      case Option::out:
        copyName(value, options.outputPath);
        break;
      case Option::showLabel:
        if (std::strcmp(value, "true") == 0) options.showLabels = true;
        break;
      case Option::showEdge:
        options.showEdges = std::strcmp(value, "true") == 0;
        break;
      case Option::threads:
        options.threads = threadCount(value);
        break;
      case Option::none:
        break;
    }
  }

  if (options.inputPath.empty()) failRun("no input file.\n");
  size_t lastDot = options.inputPath.rfind('.');
  if (lastDot == std::string::npos ||
      std::string_view(options.inputPath).substr(lastDot) != kLayoutExtension) {
    failRun("file type errors. please input 3dlayout file.\n");
  }
  if (options.outputPath.empty()) {
    options.outputPath.assign(options.inputPath, 0, lastDot);
    options.outputPath += kWorldExtension;
  }
}

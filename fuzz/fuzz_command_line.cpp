// Arbitrary argument words (the bytes split at zero bytes): the scan either
// accepts them with a usable input and output name, or ends the run.

#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/warning.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  captureRunEnds();
  setWarningHandler([](std::string_view) {});  // the warnings are tested elsewhere
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  RunOptions options;
  try {
    options = parseCommandLine(static_cast<int>(argv.size()), argv.data());
  } catch (const RunEnded&) {
    return 0;
  }
  const std::string& in = options.inputPath;
  const std::string& out = options.outputPath;
  if (in != "-" && (in.size() < 7 || in.compare(in.size() - 7, 7, ".uugxyz") != 0)) std::abort();
  if (out.empty()) std::abort();
  // Names carry no white space at their start or end (inside, they may).
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  for (const std::string* name : {&in, &out}) {
    if (isSpace(name->front()) || isSpace(name->back())) std::abort();
  }
  return 0;
}

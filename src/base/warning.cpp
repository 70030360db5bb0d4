#include "base/warning.h"

#include <cstdio>
#include <string>

namespace {

WarningHandler gHandler = standardErrorWarningHandler;

}  // namespace

void standardErrorWarningHandler(std::string_view text) {
  // One write, so that the line is not split by other output on the terminal.
  std::string line = "vantrel: warning: ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

WarningHandler setWarningHandler(WarningHandler handler) {
  WarningHandler previous = gHandler;
  gHandler = handler;
  return previous;
}

void warn(std::string_view text) { gHandler(text); }

#pragma once

// A run that ends becomes an exception, for the unit tests and the fuzz
// targets alike, so that every refusal can be met inside one process: a
// test checks how the run ended, a fuzz target goes on to the next input.
//
// The capture also checks the one rule every ending keeps: --help and
// --version end with status 0, everything else with status 1 and one line
// (a failed allocation with none). An ending that breaks it is a fault of
// the program wherever it shows, so it is printed on standard error and the
// process aborts.
//
// Header only and free of GoogleTest, for both kinds of program.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/run_end.h"

struct RunEnded {
  int status;
  std::string message;
};

// "" when the ending keeps the rule above, else what is wrong with it.
inline std::string runEndFault(int status, std::string_view message) {
  if (status != 0 && status != 1) return "a run ended with status " + std::to_string(status);
  if (status == 1 && !message.empty() && (message.back() != '\n' || message.find('\n') != message.size() - 1)) {
    return "a failure did not end with one line: \"" + std::string(message) + "\"";
  }
  return "";
}

inline void throwRunEnded(int status, std::string_view message) {
  std::string fault = runEndFault(status, message);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  throw RunEnded{status, std::string(message)};
}

// Installs the capture once; later calls do nothing.
inline void captureRunEnds() {
  static const bool installed = (setRunEndHandler(throwRunEnded), true);
  (void)installed;
}

#include "base/run_end.h"

#include <cstdio>
#include <cstdlib>

namespace {
RunEndHandler gHandler = exitProcessHandler;
}

void exitProcessHandler(int status, std::string_view message) {
  if (!message.empty()) std::fwrite(message.data(), 1, message.size(), stdout);
  std::exit(status);  // flushes and closes the standard streams
}

RunEndHandler setRunEndHandler(RunEndHandler handler) {
  RunEndHandler previous = gHandler;
  gHandler = handler;
  return previous;
}

void endRun(int status, std::string_view message) {
  gHandler(status, message);
  std::abort();
}

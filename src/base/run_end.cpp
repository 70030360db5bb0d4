#include "base/run_end.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

RunEndHandler gHandler = exitProcessHandler;
std::string_view gFailureHint;
std::string gFailureReason;
bool gFailuresToStandardError = false;

// The text of --help and --version is all that such a run makes, so, as GNU
// tools do, it counts only once it has left the process: the stream is
// flushed and its descriptor closed, and a failure of either ends the run
// with status 1 and one line naming the error. That line goes to standard
// error, since standard output is what failed.
[[noreturn]] void endWrittenText(const char* text, size_t size) {
  int error = 0;
  if (std::fwrite(text, 1, size, stdout) != size) error = errno;
  if (error == 0 && std::fflush(stdout) != 0) error = errno;
  bool failed = error != 0 || std::ferror(stdout) != 0;
  // Closing the descriptor rather than the stream: the stream stays valid for
  // the flush at exit, which finds nothing left to write.
  if (close(STDOUT_FILENO) != 0 && !failed) {
    error = errno;
    failed = true;
  }
  if (!failed) std::exit(0);
  if (error != 0) {
    std::fprintf(stderr, "vantrel: write error: %s\n", std::strerror(error));
  } else {
    std::fputs("vantrel: write error\n", stderr);
  }
  std::_Exit(1);  // a flush at exit would only try the failed write again
}

}  // namespace

void exitProcessHandler(int status, std::string_view message) {
  if (status == 0 && !message.empty())
    endWrittenText(message.data(), message.size());  // never returns
  std::FILE* messages = gFailuresToStandardError ? stderr : stdout;
  if (!message.empty()) std::fwrite(message.data(), 1, message.size(), messages);
  if (status != 0 && !(gFailureHint.empty() && gFailureReason.empty())) {
    std::fflush(messages);  // the message first, also where both streams are one terminal
    if (!gFailureReason.empty())
      std::fwrite(gFailureReason.data(), 1, gFailureReason.size(), stderr);
    if (!gFailureHint.empty()) std::fwrite(gFailureHint.data(), 1, gFailureHint.size(), stderr);
  }
  std::exit(status);  // flushes and closes the standard streams
}

RunEndHandler setRunEndHandler(RunEndHandler handler) {
  RunEndHandler previous = gHandler;
  gHandler = handler;
  return previous;
}

void setFailureHint(std::string_view hint) { gFailureHint = hint; }

std::string_view failureHint() { return gFailureHint; }

void setFailureReason(std::string reason) { gFailureReason = std::move(reason); }

const std::string& failureReason() { return gFailureReason; }

std::string failureReasonFor(std::string_view name, int error) {
  if (error == 0) return {};
  std::string line = "vantrel: ";
  line += name;
  line += ": ";
  line += std::strerror(error);
  line += '\n';
  return line;
}

void setFailuresToStandardError(bool toStandardError) {
  gFailuresToStandardError = toStandardError;
}

void endRun(int status, std::string_view message) {
  gHandler(status, message);
  std::abort();
}

/*
 * Draws a one-line progress display on standard error while output is being written. startProgress
 * hooks into the write observer and the run-end handler; each observed write may then redraw the
 * line. Either endProgress or a run that ends early erases the line and takes both hooks out
 * again. All of it shares the single gProgress.
 */
#include "app/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "base/printable_name.h"
#include "base/run_end.h"
#include "output/output_file.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kQuietSeconds = 2.0;    // nothing shown before
constexpr double kRedrawSeconds = 0.25;  // at most this often

struct Progress {
  bool watching = false;
  bool shown = false;  // a line stands on the terminal
  std::string name;
  uint64_t expected = 0;
  Clock::time_point start;
  // Read only while `shown` is true, so startProgress need not reset it.
  Clock::time_point lastDrawn;
  RunEndHandler previousHandler = nullptr;
};

Progress gProgress;

double secondsSince(Clock::time_point then) {
  return std::chrono::duration<double>(Clock::now() - then).count();
}

void writeError(std::string_view text) {
  // write may take only part of the text, so the rest is offered again.
  while (!text.empty()) {
    ssize_t done = ::write(STDERR_FILENO, text.data(), text.size());
    if (done <= 0) return;  // a progress line is not worth a failure
    text.remove_prefix(static_cast<size_t>(done));
  }
}

void clearLine() {
  // Carriage return, then the terminal sequence that erases to the end of the line.
  if (gProgress.shown) writeError("\r\033[K");
  gProgress.shown = false;
}

// A failure clears the line before its message is printed.
void clearThenEnd(int status, std::string_view message) {
  clearLine();
  gProgress.watching = false;
  setWriteObserver(nullptr);
  RunEndHandler previous = gProgress.previousHandler;
  // The earlier handler is back in place before it is called, so a run end raised inside it does
  // not return here.
  setRunEndHandler(previous);
  previous(status, message);
}

void observe(uint64_t written) {
  double seconds = secondsSince(gProgress.start);
  if (seconds < kQuietSeconds) return;
  // The first line is drawn without regard to the redraw interval.
  if (gProgress.shown && secondsSince(gProgress.lastDrawn) < kRedrawSeconds) return;
  gProgress.lastDrawn = Clock::now();
  gProgress.shown = true;
  writeError("\r\033[K" + progressLine(gProgress.name, written, gProgress.expected, seconds));
}

// "4.2 GB", "850 MB", "12 kB": decimal units, one decimal below 100.
std::string size(double bytes) {
  const char* units[] = {"B", "kB", "MB", "GB", "TB"};
  int unit = 0;
  // Stops at the last unit: 5e15 bytes read "5000 TB".
  while (bytes >= 1000 && unit < 4) {
    bytes /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, bytes < 100 && unit > 0 ? "%.1f %s" : "%.0f %s", bytes,
                units[unit]);
  return text;
}

}  // namespace

std::string progressLine(std::string_view outputName, uint64_t written, uint64_t expected,
                         double seconds) {
  std::string line = "vantrel: ";
  line += printableOutputName(outputName);  // escaped as in every message: the line stays one line
  line += ": " + size(static_cast<double>(written));
  double rate = seconds > 0 ? static_cast<double>(written) / seconds : 0;
  // False when the estimate is 0 or already reached, which guards the division and the unsigned
  // subtraction below.
  bool ahead = expected > written;
  if (ahead) {
    int percent =
        static_cast<int>(100.0 * static_cast<double>(written) / static_cast<double>(expected));
    line += " of ~" + size(static_cast<double>(expected)) + " (" + std::to_string(percent) + "%)";
  }
  line += ", " + size(rate) + "/s";
  if (ahead && rate > 0) {
    // 1 GB of 4 GB after 25 s is 40 MB/s, leaving 75 s: "1 min 15 s left".
    long left = static_cast<long>(static_cast<double>(expected - written) / rate + 0.5);
    line += ", " +
            (left >= 60 ? std::to_string(left / 60) + " min " + std::to_string(left % 60) + " s"
                        : std::to_string(left) + " s") +
            " left";
  }
  return line;
}

void startProgress(std::string_view outputName, uint64_t expectedBytes, bool quiet) {
  // `watching` stays false here, so the matching endProgress does nothing.
  if (quiet || isatty(STDERR_FILENO) == 0) return;
  gProgress.watching = true;
  gProgress.shown = false;
  gProgress.name = outputName;
  gProgress.expected = expectedBytes;
  gProgress.start = Clock::now();
  gProgress.previousHandler = setRunEndHandler(clearThenEnd);
  setWriteObserver(observe);
}

void endProgress() {
  // Without a start there is no saved handler to restore, and a null one would be installed.
  if (!gProgress.watching) return;
  clearLine();
  gProgress.watching = false;
  setWriteObserver(nullptr);
  setRunEndHandler(gProgress.previousHandler);
}

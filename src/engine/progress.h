#pragma once

#include <chrono>
#include <cstdint>

// Progress on standard error, one line redrawn with "\r": the phase, the
// level and iteration, and the time left, estimated from the work done so
// far (node-iterations since the first iteration) against the work
// planned; until a fiftieth of it is done, "estimating". Redrawn at the start of
// each level and at most five times a second in it; silent unless enabled. Only the calling thread
// reports.
struct Progress {
  bool enabled = false;
  std::chrono::steady_clock::time_point layoutStart{};  // the first iteration's end
  std::chrono::steady_clock::time_point lastDrawn{};
  double workAtStart = 0;
  double plannedWork = 0;  // node-iterations of the layout
  double doneWork = 0;
  bool drawn = false;

  // A line for a phase without levels ("reading", "packing", "writing").
  void phase(const char* name);
  // One iteration of the layout done, worth `work` node-iterations.
  void iteration(int level, int levels, int iteration, int iterations, double work);
  // Ends the line, if one was drawn.
  void finish();
};

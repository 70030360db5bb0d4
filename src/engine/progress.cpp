/*
 * Draws a single status line on standard error and estimates the remaining time from the rate of
 * work since the first iteration. Work is counted even when drawing is disabled or skipped, so
 * later estimates stay right.
 */
#include "engine/progress.h"

#include <cstdio>

void Progress::phase(const char* name) {
  if (!enabled) return;
  // Padding to 60 columns covers leftovers of a longer name drawn before.
  std::fprintf(stderr, "\rvantrel-engine: %-60s", name);
  std::fflush(stderr);
  drawn = true;
  lastDrawn = std::chrono::steady_clock::now();
}

void Progress::iteration(int level, int levels, int iteration, int iterations, double work) {
  doneWork += work;
  if (!enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (layoutStart == std::chrono::steady_clock::time_point{}) {
    layoutStart = now;
    workAtStart = doneWork;
  }
  // The first iteration of a level is always shown, then five lines a second.
  if (iteration > 1 && now - lastDrawn < std::chrono::milliseconds(200)) return;
  lastDrawn = now;
  drawn = true;
  const double elapsed = std::chrono::duration<double>(now - layoutStart).count();
  const double measured = doneWork - workAtStart;
  char left[48] = "time left: estimating";
  // With 1000 planned, 10 at the start and 210 done after 4 s, measured is 200, above the
  // threshold of 20, and 4 * 790 / 200 gives "about 16 s left".
  if (measured > 0 && measured >= plannedWork / 50) {
    const double seconds =
        plannedWork > doneWork ? elapsed * (plannedWork - doneWork) / measured : 0;
    std::snprintf(left, sizeof left, "about %.0f s left", seconds);
  }
  // Levels count down to 0, so level 2 of 3 is shown as 1.
  std::fprintf(stderr, "\rvantrel-engine: layout, level %d of %d, iteration %d of %d, %s   ",
               levels - level, levels, iteration, iterations, left);
  std::fflush(stderr);
}

void Progress::finish() {
  if (!enabled || !drawn) return;
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  drawn = false;
}

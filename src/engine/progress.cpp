#include "engine/progress.h"

#include <cstdio>

void Progress::phase(const char* name) {
  if (!enabled) return;
  std::fprintf(stderr, "\rvantrel-engine: %-60s", name);
  std::fflush(stderr);
  drawn = true;
  lastDrawn = std::chrono::steady_clock::now();
}

void Progress::iteration(int level, int levels, int iteration, int iterations, double work) {
  doneWork += work;
  if (!enabled) return;
  const auto now = std::chrono::steady_clock::now();
  // The first iteration of a level is always shown, then five lines a second.
  if (iteration > 1 && now - lastDrawn < std::chrono::milliseconds(200)) return;
  lastDrawn = now;
  drawn = true;
  const double elapsed = std::chrono::duration<double>(now - start).count();
  const double left =
      doneWork > 0 && plannedWork > doneWork ? elapsed * (plannedWork - doneWork) / doneWork : 0;
  std::fprintf(stderr,
               "\rvantrel-engine: layout, level %d of %d, iteration %d of %d, about %.0f s left   ",
               levels - level, levels, iteration, iterations, left);
  std::fflush(stderr);
}

void Progress::finish() {
  if (!enabled || !drawn) return;
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  drawn = false;
}

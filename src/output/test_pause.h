#pragma once

// For the end-to-end tests alone: a way to stop a run at a chosen point of
// writing its output, so that what a signal or another program does at that
// point is tested deterministically rather than by luck (and, once, a point
// of reading its input).
//
// When the environment variable `variable` names a FIFO, the run opens it
// for reading (waiting until the test opens it for writing) and reads it to
// its end (until the test closes it), then goes on; unset, as in every normal
// run, the call costs one getenv(). The points, each named after its
// variable:
//
//   VANTREL_TEST_PAUSE_BEFORE_COPY  a world that is copied into its target:
//                                   written whole, before the copy begins
//   VANTREL_TEST_PAUSE_IN_COPY      the same, after the first piece of the
//                                   copy (the target is half old, half new)
//   VANTREL_TEST_PAUSE_AFTER_LAYOUT a run's layout read whole, before its
//                                   node table is opened (src/app/run.cpp)
//
// The pause keeps whatever signals the run holds at that point.
void pauseForTest(const char* variable);

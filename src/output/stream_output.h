#pragma once

#include <cstddef>

// Standard output as the run's output (-out -): descriptor 1 written as it
// stands, at its offset and in its append mode, never reopened (a reopening
// of /dev/stdout would truncate a redirected file, and a socket cannot be
// reopened at all).
//
// What a failed or interrupted run leaves there: a pipe, socket or terminal
// gets nothing more. A regular file is cut back to where this run began
// writing, but only while it still ends where this run left it and every
// write of the run landed right after the one before: another writer's
// lines in a shared `>> log` are never cut. The cut is async-signal-safe
// (fstat, lseek, ftruncate of plain stored values), so an ending signal
// makes it too (output/pending_files.h).
//
// One standard output per process: these are free functions over one state.

// A descriptor of standard output (a close-on-exec copy of 1) for the
// output's writes, and the tracking begun; -1 when there is none.
int openStandardOutput();

// Writes all of `length` bytes to `fd` (from openStandardOutput), keeping
// track of where they landed; false on a failed write.
bool writeStandardOutput(int fd, const char* from, size_t length);

// Cuts a regular file back as above and ends the tracking (on a failure).
void cutBackStandardOutput();

// Ends the tracking once the world is whole (nothing is cut afterwards).
void endStandardOutput();

#pragma once

#include <sys/types.h>

#include <cstddef>

// Writes all `length` bytes at `from` to `fd`: at the file's position, or
// with `offset` at that offset (pwrite, which moves no position and so may
// run on many threads at once). A write cut short goes on where it stopped;
// one interrupted by a signal (EINTR) is tried again. Returns 0 when every
// byte is written, else the errno of the write that failed, or -1 when a
// write wrote nothing without an error (as a full device may).
int writeAll(int fd, const char* from, size_t length);
int writeAllAt(int fd, const char* from, size_t length, off_t offset);

#pragma once

#include <sys/types.h>

#include <cstddef>

// The calls by which an output's route (output/output_routes.h) changes the
// file system at its end: a seam, so that a test can make any one of them
// fail (a refused rename, a sync or a close that reports an I/O error, a
// copy cut off after its first piece) and check what each route leaves,
// without a full disk, a FIFO or a pause. A run never changes it: the real
// calls, each as the system names it, are the default.
struct FileSystem {
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
  int (*fdatasync)(int fd);
  int (*close)(int fd);
  int (*ftruncate)(int fd, off_t length);
  ssize_t (*copyFileRange)(int in, off_t* inOffset, int out, off_t* outOffset, size_t length);
};

// The calls in use: the system's, unless a test set others.
const FileSystem& fileSystem();

// For tests: `calls` (which must outlive their use) in place of the
// system's; nullptr puts the system's back. Not for use while a run writes
// on other threads.
void setFileSystemForTest(const FileSystem* calls);

// The system's own calls, for a test's replacement to fall back on.
const FileSystem& systemFileSystem();

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The copy of a finished world into a file that keeps its identity (one
// with several hard links, in a folder the runner may not write, or whose
// rename was refused): the world is written whole elsewhere first, then
// copied in here under an exclusive lock (flock) on the file, with the
// ending signals held, and the file cut to the new length. Room is checked
// before the first byte changes; only an I/O error during the copy, or
// SIGKILL, can still damage the old file, and such an error empties it
// (abandonCopyTarget), so that it never passes for a whole world.
struct CopyTarget {
  int fd = -1;           // the file, open for writing
  bool touched = false;  // the copy has begun to change it
};

// Opens the file `name` in the folder `folderFd` as the copy's target:
// false, with nothing open, when it cannot be opened or is no regular file.
bool openCopyTarget(CopyTarget& target, int folderFd, const std::string& name);

// Copies the first `length` bytes of `source` into the target, through
// `buffer` (of `bufferSize` bytes) where the kernel cannot copy between the
// two; `sync` forces the target to the disk after the copy. A wait for
// another program's lock is told once on standard error, naming the file
// as `shownName`. False on a failure (errno says why).
bool copyIntoTarget(CopyTarget& target, int source, uint64_t length, char* buffer,
                    size_t bufferSize, bool sync, const std::string& shownName);

// After a failure: a target the copy changed is emptied. Then closes it.
void abandonCopyTarget(CopyTarget& target);
void closeCopyTarget(CopyTarget& target);

#pragma once

#include <cstdint>

// The room left on the file system that holds an open file, so that a world
// too large for it is refused before its first byte rather than after
// minutes of writing.
//
// The bytes the runner may still write there: what statvfs reports free for
// an unprivileged user (f_bavail; for root, who may also use the reserved
// blocks, f_bfree). -1 when the room cannot be known: a file system that may
// compress what it stores (btrfs, ZFS, bcachefs) or that reports no blocks
// at all (proc, a FUSE file system without them), or a failed call; the world
// is then written and a lack of room met as a failed write, as before. A
// quota is not looked at (its limit would need the device and the user's
// quota tables): a quota that runs out still fails the write.
int64_t freeBytesFor(int fd);

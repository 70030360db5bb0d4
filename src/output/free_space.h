#pragma once

#include <cstdint>

// The room left on the file system that holds an open file, so that a world
// too large for it is refused before its first byte rather than after
// minutes of writing.
//
// The bytes the runner may still write there: what statvfs reports free for
// an unprivileged user (f_bavail; for root, who may also use the reserved
// blocks, f_bfree), and, where the file system enforces user or group
// quotas, no more than the file's owner's and group's quotas leave (see
// roomUnderQuota; root passes quotas, as the kernel lets it). -1 when the
// room cannot be known: a file system that may compress what it stores
// (btrfs, ZFS, bcachefs) or that reports no blocks at all (proc, a FUSE file
// system without them), or a failed call; the world is then written and a
// lack of room met as a failed write, as before. A quota that cannot be read
// (a kernel without quotactl_fd, before Linux 5.14; quotas off; a group the
// runner is not in) limits nothing here: the free space alone counts.
int64_t freeBytesFor(int fd);

// The bytes a quota leaves, from its block limits (in KiB, 0 for none), the
// bytes in use and the time its soft limit's grace ends (0 for none), or -1
// where it sets no limit. The hard limit is the bound; the soft one binds
// only once its grace has run out, when nothing more may be written: before
// that the kernel lets the use pass it, so it refuses no world.
int64_t roomUnderQuota(uint64_t hardKiB, uint64_t softKiB, uint64_t used, int64_t graceEnd,
                       int64_t now);

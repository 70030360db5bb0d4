#include "output/free_space.h"

#include <linux/dqblk_xfs.h>
#include <linux/magic.h>
#include <linux/quota.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <ctime>

namespace {

// File systems whose free blocks say nothing of how many bytes fit, since
// they may compress them.
constexpr unsigned long kZfsMagic = 0x2fc12fc1;
constexpr unsigned long kBcachefsMagic = 0xca451a4e;

// The room the `type` quota of `id` leaves on the file system of `fd`, or
// -1. quotactl_fd asks through the open file itself, with no device name to
// look up; where the kernel lacks it (ENOSYS), the file system has no such
// quota on (ESRCH), or the id is not the runner's (EPERM), there is none.
int64_t quotaRoom(int fd, int type, unsigned id) {
#ifdef SYS_quotactl_fd
  if_dqblk quota{};
  if (syscall(SYS_quotactl_fd, fd, QCMD(Q_GETQUOTA, type), id, &quota) != 0) return -1;
  if ((quota.dqb_valid & QIF_SPACE) == 0) return -1;
  return roomUnderQuota(quota.dqb_valid & QIF_BLIMITS ? quota.dqb_bhardlimit : 0,
                        quota.dqb_valid & QIF_BLIMITS ? quota.dqb_bsoftlimit : 0,
                        quota.dqb_curspace,
                        quota.dqb_valid & QIF_BTIME ? static_cast<int64_t>(quota.dqb_btime) : 0,
                        static_cast<int64_t>(time(nullptr)));
#else
  (void)fd, (void)type, (void)id;
  return -1;
#endif
}

// Whether the file system of `fd` enforces the limits of `type` quotas, not
// only counts the use: limits that are not enforced refuse nothing.
bool quotaEnforced(int fd, int type) {
#ifdef SYS_quotactl_fd
  fs_quota_stat state{};
  if (syscall(SYS_quotactl_fd, fd, QCMD(Q_XGETQSTAT, type), 0, &state) != 0) return false;
  return (state.qs_flags & (type == USRQUOTA ? FS_QUOTA_UDQ_ENFD : FS_QUOTA_GDQ_ENFD)) != 0;
#else
  (void)fd, (void)type;
  return false;
#endif
}

int64_t lesser(int64_t room, int64_t quota) { return quota >= 0 && quota < room ? quota : room; }

}  // namespace

int64_t roomUnderQuota(uint64_t hardKiB, uint64_t softKiB, uint64_t used, int64_t graceEnd,
                       int64_t now) {
  constexpr uint64_t kBlock = QIF_DQBLKSIZE;  // the limits' unit
  constexpr uint64_t kMost = static_cast<uint64_t>(INT64_MAX) / kBlock;
  // Past the soft limit once its grace is over, the kernel refuses every
  // block; before, it lets the use pass it.
  if (softKiB != 0 && softKiB <= kMost && used > softKiB * kBlock && graceEnd != 0 &&
      now >= graceEnd)
    return 0;
  if (hardKiB == 0 || hardKiB > kMost) return -1;
  const uint64_t limit = hardKiB * kBlock;
  return used >= limit ? 0 : static_cast<int64_t>(limit - used);
}

int64_t freeBytesFor(int fd) {
  struct statfs kind;
  if (fstatfs(fd, &kind) != 0) return -1;
  const auto type = static_cast<unsigned long>(kind.f_type);
  if (type == BTRFS_SUPER_MAGIC || type == kZfsMagic || type == kBcachefsMagic) return -1;
  struct statvfs room;
  if (fstatvfs(fd, &room) != 0 || room.f_blocks == 0 || room.f_frsize == 0) return -1;
  const bool root = geteuid() == 0;
  const uint64_t blocks = root ? room.f_bfree : room.f_bavail;
  const uint64_t bytes = blocks * room.f_frsize;
  int64_t free = bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
  // The kernel charges a file's blocks to its owner's and its group's
  // quotas, and lets root (CAP_SYS_RESOURCE) pass both.
  struct stat file;
  if (root || fstat(fd, &file) != 0) return free;
  if (quotaEnforced(fd, USRQUOTA)) free = lesser(free, quotaRoom(fd, USRQUOTA, file.st_uid));
  if (quotaEnforced(fd, GRPQUOTA)) free = lesser(free, quotaRoom(fd, GRPQUOTA, file.st_gid));
  return free;
}

#include "output/free_space.h"

#include <linux/magic.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// File systems whose free blocks say nothing of how many bytes fit, since
// they may compress them.
constexpr unsigned long kZfsMagic = 0x2fc12fc1;
constexpr unsigned long kBcachefsMagic = 0xca451a4e;

}  // namespace

int64_t freeBytesFor(int fd) {
  struct statfs kind;
  if (fstatfs(fd, &kind) != 0) return -1;
  const auto type = static_cast<unsigned long>(kind.f_type);
  if (type == BTRFS_SUPER_MAGIC || type == kZfsMagic || type == kBcachefsMagic) return -1;
  struct statvfs room;
  if (fstatvfs(fd, &room) != 0 || room.f_blocks == 0 || room.f_frsize == 0) return -1;
  const uint64_t blocks = geteuid() == 0 ? room.f_bfree : room.f_bavail;
  const uint64_t bytes = blocks * room.f_frsize;
  return bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

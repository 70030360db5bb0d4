// The room a quota leaves, from the limits and use the kernel reports: the
// hard limit is the bound, the soft one only once its grace is over.

#include "output/free_space.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "support/test_support.h"

namespace {

TEST(FreeSpace, TheRoomAQuotaLeaves) {
  constexpr int64_t kNow = 1'000'000;
  struct Row {
    const char* what;
    uint64_t hardKiB, softKiB, used;
    int64_t graceEnd;
    int64_t room;
  };
  const Row rows[] = {
      {"no limits", 0, 0, 5000, 0, -1},
      {"a hard limit, in KiB", 1024, 0, 0, 0, 1 << 20},
      {"less what is used, in bytes", 1024, 0, 4096, 0, (1 << 20) - 4096},
      {"used up", 1024, 0, 1 << 20, 0, 0},
      {"used past it", 1024, 0, (1 << 20) + 1, 0, 0},
      {"a soft limit below it, not yet passed", 2048, 1024, 0, 0, 2 << 20},
      {"a soft limit alone refuses nothing", 0, 1024, 0, 0, -1},
      {"a soft limit passed, its grace running", 0, 1024, 2 << 20, kNow + 1, -1},
      {"a soft limit passed, its grace over", 4096, 1024, 2 << 20, kNow, 0},
      {"its grace over, not passed any more", 4096, 1024, 1024, kNow - 1, (4 << 20) - 1024},
      {"a limit past what a file can hold", UINT64_MAX / 1024, 0, 0, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(roomUnderQuota(row.hardKiB, row.softKiB, row.used, row.graceEnd, kNow), row.room);
  }
}

TEST(FreeSpace, NoQuotaToReadLeavesTheFreeSpace) {
  // Where the file system has no quota on (this test's folder, as a rule),
  // the room is what statvfs reports, never a refusal on a guess.
  ScratchDir dir;
  std::string path = dir.write("f", "x");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_GT(freeBytesFor(fd), 0);
  close(fd);
}

}  // namespace

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "output/copy_into_target.h"
#include "output/temporary_file.h"

// The ways a world reaches its file, one small type each, chosen once by
// openRoute() before the first byte (output/output_file.h says which name
// takes which, and why). Each owns its descriptors and knows two endings:
// finish() puts the written world in place once its last byte is in the
// descriptor; discard() undoes what the run did to the file system, and
// removes nothing the run did not create. Both release the descriptors.
//
// finish() returns 0, or the errno of the call that failed (-1 where the
// failure has no reason to tell); the route is then still whole, and
// discard() must follow.

// What finish() needs of the output beside the route: the world's length,
// a buffer for a copy that the kernel cannot make, and the name as messages
// show it.
struct RouteEnd {
  uint64_t length;
  char* buffer;
  size_t bufferSize;
  const std::string& shownName;
};

// A regular file with one link, or nothing yet: a temporary file beside it,
// renamed over the final name at the end. Where that rename is refused (a
// sticky folder, an immutable file, a security module), the world is copied
// into the file there instead, as CopyBackRoute does.
struct ReplaceRoute {
  int folderFd = -1;  // the final name's folder
  std::string finalName;
  bool replacesOld = false;  // an old file is at the final name
  TemporaryFile temporary;
  CopyTarget target;  // the old file, once its rename is refused

  int fd() const { return temporary.fd; }
  int finish(const RouteEnd& end);
  void discard();
  void release();
};

// A file that keeps its identity (several hard links, a folder the runner
// may not write, a sticky folder's file of another owner): written whole to
// a temporary file (beside it, or in the system's folder), then copied in.
struct CopyBackRoute {
  TemporaryFile temporary;
  CopyTarget target;

  int fd() const { return temporary.fd; }
  int finish(const RouteEnd& end);
  void discard();
  void release();
};

// A regular file written under its own name: one the run created (every
// pending file's slot taken), removed after a failure while it is still the
// same file; or one that was there and takes no temporary file (a name
// through /proc), emptied after a failure.
struct InPlaceRoute {
  int fileFd = -1;
  bool created = false;
  std::string createdPath;  // (created) its path and identity
  dev_t createdDevice = 0;
  ino_t createdInode = 0;

  int fd() const { return fileFd; }
  int finish(const RouteEnd& end);
  void discard();
  void release();
};

// A device, FIFO or socket: written as it stands, left as it is.
struct StreamRoute {
  int fileFd = -1;

  int fd() const { return fileFd; }
  int finish(const RouteEnd& end);
  void discard() { release(); }
  void release();
};

// "-": descriptor 1 as it stands (output/stream_output.h), cut back after
// a failure.
struct StandardOutputRoute {
  int fileFd = -1;

  int fd() const { return fileFd; }
  int finish(const RouteEnd& end);
  void discard();
  void release();
};

using OutputRoute = std::variant<std::monostate, ReplaceRoute, CopyBackRoute, InPlaceRoute,
                                 StreamRoute, StandardOutputRoute>;

// Chooses the route for `path` and opens it: false, with errno set and the
// route empty, when it cannot be; nothing on disk changed then.
bool openRoute(OutputRoute& route, const char* path);

// The descriptor the world is written to (-1 for none).
int routeFd(const OutputRoute& route);

// Whether the file written is one this run created (a temporary file, or a
// new file under the final name): it alone takes placements and
// asynchronous writes, which a file that was there (one of /proc's or
// /sys's, say) may not.
bool routeMadeTheFile(const OutputRoute& route);

// Whether the world goes through a temporary file, which may be grown ahead
// of the writes.
bool routeHasTemporaryFile(const OutputRoute& route);

// The file a copy will change (for the room it needs), or -1.
int routeCopyTargetFd(const OutputRoute& route);

// Writes all the bytes to the route's descriptor at its position: false on
// a failed write (errno says why, where it can).
bool writeToRoute(OutputRoute& route, const char* from, size_t length);

// The two endings; the route is empty afterwards.
int finishRoute(OutputRoute& route, const RouteEnd& end);
void discardRoute(OutputRoute& route);

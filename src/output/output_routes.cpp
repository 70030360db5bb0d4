#include "output/output_routes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "base/printable_name.h"
#include "output/file_system.h"
#include "output/output_target.h"
#include "output/pending_files.h"
#include "output/stream_output.h"
#include "output/write_all.h"

namespace {

// Whether a world that takes the place of an old one is forced to the disk
// (fdatasync) before the rename, or at the end of the copy into the old
// file: then a power loss leaves the old world or the whole new one on any
// file system, not only on ext4, whose rename over an old file writes the
// new one out anyway. Measured on ext4, it costs little for that reason
// (docs/reliability.md). A new name has no old world to keep and is not
// synced. Fuzz builds, which replace one file at every input, turn it off.
#ifndef VANTREL_OUTPUT_DATASYNC
#define VANTREL_OUTPUT_DATASYNC 1
#endif
constexpr bool kDataSync = VANTREL_OUTPUT_DATASYNC != 0;

// The system's folder for temporary files: $TMPDIR when it names one, else
// /tmp.
std::string systemTemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

// Whether a sticky folder (as /tmp is) keeps the runner from renaming over
// the file: only the file's or the folder's owner (or root) may.
bool stickyFolderRefusesRename(int folderFd, const struct stat& file) {
  struct stat folder;
  if (fstat(folderFd, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return false;
  uid_t runner = geteuid();
  return runner != 0 && runner != file.st_uid && runner != folder.st_uid;
}

// The failure's errno, or -1 where there is none to tell.
int failure() { return errno != 0 ? errno : -1; }

// Closes the temporary file's descriptor, keeping a copy of it open in its
// place: a world that is copied into its target is copied from this
// descriptor, never from the temporary file's name, which another user may
// swap where its folder is shared. 0 or the failure.
int closeKeepingACopy(TemporaryFile& temporary) {
  const int copy = fcntl(temporary.fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return failure();
  const int result = fileSystem().close(temporary.fd);
  temporary.fd = copy;
  return result == 0 ? 0 : failure();
}

int copyIn(CopyTarget& target, TemporaryFile& temporary, const RouteEnd& end) {
  if (!copyIntoTarget(target, temporary.fd, end.length, end.buffer, end.bufferSize, kDataSync,
                      end.shownName)) {
    return failure();
  }
  removeTemporaryFile(temporary);
  return 0;
}

// A new file under the final name, made in place (every slot of the
// pending files taken: tests only), known to be the run's.
bool openCreatedInPlace(OutputRoute& route, const std::string& path) {
  InPlaceRoute made;
  made.fileFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  struct stat info;
  if (made.fileFd < 0 || fstat(made.fileFd, &info) != 0) {
    made.release();
    return false;
  }
  made.created = true;
  made.createdPath = path;
  made.createdDevice = info.st_dev;
  made.createdInode = info.st_ino;
  route = std::move(made);
  return true;
}

bool openExistingInPlace(OutputRoute& route, const char* path) {
  const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    InPlaceRoute existing;
    existing.fileFd = fd;
    route = std::move(existing);
  } else {
    route = StreamRoute{fd};
  }
  return true;
}

// The old file's owner first, then its mode, onto the new file: a change
// of owner may clear mode bits.
bool takeOwnerAndMode(int fd, const struct stat& info) {
  if ((info.st_uid != geteuid() || info.st_gid != getegid()) &&
      fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Not ours to give (only root may): the new file is the runner's, as a copy would be.
  }
  return fchmod(fd, info.st_mode & 0777) == 0;
}

bool openCopyBack(OutputRoute& route, TemporaryFile temporary, int folderFd,
                  const std::string& name) {
  CopyBackRoute copy;
  copy.temporary = std::move(temporary);
  if (!openCopyTarget(copy.target, folderFd, name)) {
    const int error = errno;
    copy.discard();
    errno = error;
    return false;
  }
  route = std::move(copy);
  return true;
}

bool openThroughTemporary(OutputRoute& route, const OutputTarget& target) {
  const int folderFd = ::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  struct FolderCloser {
    int fd;
    ~FolderCloser() { ::close(fd); }
  } folderCloser{folderFd};
  const std::string& name = target.name;
  // A file the user may not write is neither replaced nor copied into,
  // though the folder would allow a rename.
  if (target.exists && faccessat(folderFd, name.c_str(), W_OK, AT_EACCESS) != 0) return false;
  bool copy = target.copy || (target.exists && stickyFolderRefusesRename(folderFd, target.info));
  TemporaryFile temporary;
  int error = createTemporaryFile(temporary, target.folder, name, target.exists ? 0600 : 0666);
  if (error == -1 && !target.exists) return openCreatedInPlace(route, target.folder + "/" + name);
  if (error != 0) {
    // A folder that allows no new file keeps its file's identity: the world
    // is made in the system's folder and copied in. Any other failure (no
    // room, no inode) refuses: nothing is written in place.
    if (!target.exists || !(error == EACCES || error == EPERM)) {
      errno = error > 0 ? error : errno;
      return false;
    }
    if (createTemporaryFile(temporary, systemTemporaryFolder(), name, 0600) != 0) return false;
    copy = true;
  }
  if (copy) return openCopyBack(route, std::move(temporary), folderFd, name);
  ReplaceRoute replace;
  replace.temporary = std::move(temporary);
  replace.finalName = name;
  replace.replacesOld = target.exists;
  if (target.exists && !takeOwnerAndMode(replace.temporary.fd, target.info)) {
    const int failed = errno;
    replace.discard();
    errno = failed;
    return false;
  }
  replace.folderFd = folderCloser.fd;
  folderCloser.fd = -1;  // the route's now
  route = std::move(replace);
  return true;
}

}  // namespace

int ReplaceRoute::finish(const RouteEnd& end) {
  const FileSystem& calls = fileSystem();
  if (kDataSync && replacesOld && calls.fdatasync(temporary.fd) != 0) return failure();
  if (int error = closeKeepingACopy(temporary); error != 0) return error;
  {
    PendingFileGuard guard;
    if (calls.renameat(temporary.folderFd, temporary.name.c_str(), folderFd, finalName.c_str()) ==
        0) {
      forgetTemporaryFile(temporary);
      release();
      return 0;
    }
  }
  // Refused (a sticky folder, a file made immutable, a security module):
  // the file there may still take the bytes, copied in.
  if (!(errno == EPERM || errno == EACCES || errno == EBUSY)) return failure();
  if (!openCopyTarget(target, folderFd, finalName)) return -1;
  if (int error = copyIn(target, temporary, end); error != 0) return error;
  release();
  return 0;
}

void ReplaceRoute::discard() {
  removeTemporaryFile(temporary);
  abandonCopyTarget(target);
  release();
}

void ReplaceRoute::release() {
  closeTemporaryFile(temporary);
  closeCopyTarget(target);
  if (folderFd >= 0) ::close(folderFd);
  folderFd = -1;
}

int CopyBackRoute::finish(const RouteEnd& end) {
  if (int error = closeKeepingACopy(temporary); error != 0) return error;
  if (int error = copyIn(target, temporary, end); error != 0) return error;
  release();
  return 0;
}

void CopyBackRoute::discard() {
  removeTemporaryFile(temporary);
  // Only an I/O error in the middle of the copy gets here with the target
  // changed: emptied, it cannot pass for a whole world.
  abandonCopyTarget(target);
  release();
}

void CopyBackRoute::release() {
  closeTemporaryFile(temporary);
  closeCopyTarget(target);
}

int InPlaceRoute::finish(const RouteEnd&) {
  const int result = fileSystem().close(fileFd);
  fileFd = -1;
  if (result != 0) return failure();
  release();
  return 0;
}

void InPlaceRoute::discard() {
  if (created) {
    struct stat now;
    if (lstat(createdPath.c_str(), &now) == 0 && now.st_dev == createdDevice &&
        now.st_ino == createdInode) {
      unlink(createdPath.c_str());
    }
  } else if (fileFd >= 0 && ftruncate(fileFd, 0) != 0) {
    // Nothing more can be done for it; the run reports the failure.
  }
  release();
}

void InPlaceRoute::release() {
  if (fileFd >= 0) ::close(fileFd);
  fileFd = -1;
  created = false;
}

int StreamRoute::finish(const RouteEnd&) {
  const int result = fileSystem().close(fileFd);
  fileFd = -1;
  return result == 0 ? 0 : failure();
}

void StreamRoute::release() {
  if (fileFd >= 0) ::close(fileFd);
  fileFd = -1;
}

int StandardOutputRoute::finish(const RouteEnd&) {
  endStandardOutput();  // whole: nothing to cut
  const int result = fileSystem().close(fileFd);
  fileFd = -1;
  return result == 0 ? 0 : failure();
}

void StandardOutputRoute::discard() {
  cutBackStandardOutput();
  release();
}

void StandardOutputRoute::release() {
  if (fileFd >= 0) ::close(fileFd);
  fileFd = -1;
}

bool openRoute(OutputRoute& route, const char* path) {
  route = std::monostate{};
  if (std::string_view(path) == kStandardStreamName) {
    const int fd = openStandardOutput();
    if (fd < 0) return false;
    route = StandardOutputRoute{fd};
    return true;
  }
  const OutputTarget target = findOutputTarget(path);
  if (target.replace || target.copy) return openThroughTemporary(route, target);
  return openExistingInPlace(route, path);
}

int routeFd(const OutputRoute& route) {
  return std::visit(
      [](const auto& r) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, std::monostate>) {
          return -1;
        } else {
          return r.fd();
        }
      },
      route);
}

bool routeMadeTheFile(const OutputRoute& route) {
  if (const InPlaceRoute* inPlace = std::get_if<InPlaceRoute>(&route)) return inPlace->created;
  return routeHasTemporaryFile(route);
}

bool routeHasTemporaryFile(const OutputRoute& route) {
  return std::holds_alternative<ReplaceRoute>(route) ||
         std::holds_alternative<CopyBackRoute>(route);
}

int routeCopyTargetFd(const OutputRoute& route) {
  const CopyBackRoute* copy = std::get_if<CopyBackRoute>(&route);
  return copy != nullptr ? copy->target.fd : -1;
}

bool writeToRoute(OutputRoute& route, const char* from, size_t length) {
  if (StandardOutputRoute* out = std::get_if<StandardOutputRoute>(&route)) {
    return writeStandardOutput(out->fileFd, from, length);
  }
  const int error = writeAll(routeFd(route), from, length);
  if (error > 0) errno = error;
  return error == 0;
}

int finishRoute(OutputRoute& route, const RouteEnd& end) {
  const int result = std::visit(
      [&](auto& r) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, std::monostate>) {
          return 0;
        } else {
          return r.finish(end);
        }
      },
      route);
  if (result == 0) route = std::monostate{};
  return result;
}

void discardRoute(OutputRoute& route) {
  std::visit(
      [](auto& r) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(r)>, std::monostate>) r.discard();
      },
      route);
  route = std::monostate{};
}

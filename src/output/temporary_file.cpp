/*
 * Creates an exclusively named file in a given folder and keeps its pending-files slot in step
 * with it. Creation registers a name, opens it, then arms the slot; afterwards the caller forgets
 * or removes the file and closes the descriptors last, since removal needs them. Later steps work
 * relative to the folder's descriptor, so renaming the folder does not mislead them. A slot of -1
 * turns forgetting and removing into no-ops.
 */
#include "output/temporary_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <string_view>

#include "output/pending_files.h"

namespace {

constexpr std::string_view kTemporaryTag = ".vantrel-";
constexpr size_t kRandomLength = 6;

// ".NAME.vantrel-XXXXXX", the name shortened when the whole would pass the
// longest name a folder can hold.
std::string temporaryNameFor(const std::string& name) {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned counter = 0;
  unsigned char random[kRandomLength];
  // GRND_NONBLOCK fails rather than waits for the kernel's entropy; process, time and counter are
  // mixed instead, the counter making retries within one second differ.
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    unsigned long long mix = static_cast<unsigned long long>(getpid()) * 0x9E3779B97F4A7C15ull ^
                             static_cast<unsigned long long>(std::time(nullptr)) ^
                             ++counter * 0xBF58476D1CE4E5B9ull;
    for (unsigned char& r : random) {
      r = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  // With NAME_MAX at 255, 255 - 1 - 9 - 6 keeps at most 239 bytes of the name.
  size_t keep = std::min(name.size(), size_t{NAME_MAX} - 1 - kTemporaryTag.size() - kRandomLength);
  std::string temporary(1, '.');
  temporary.append(name, 0, keep);
  temporary += kTemporaryTag;
  for (unsigned char r : random) temporary += kAlphabet[r % (sizeof kAlphabet - 1)];
  return temporary;
}

}  // namespace

int createTemporaryFile(TemporaryFile& file, const std::string& folder, const std::string& name,
                        mode_t mode) {
  file.folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (file.folderFd < 0) return errno;
  int error = 0;
  {
    PendingFileGuard guard;
    // The handlers are in place before the file exists.
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
      file.name = temporaryNameFor(name);
      file.slot = registerPendingFile(file.folderFd, file.name.c_str());
      if (file.slot < 0) {
        error = -1;
        break;
      }
      file.fd =
          openat(file.folderFd, file.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (file.fd >= 0) {
        // Armed only now: O_EXCL has just shown that this run made the file, while before that the
        // name could be another's.
        armPendingFile(file.slot);
        break;
      }
      int openError = errno;
      releasePendingFile(file.slot);
      file.slot = -1;
      // Releasing may change errno, which is read after the loop: a hundred taken names end as
      // EEXIST.
      errno = openError;
      if (openError != EEXIST) break;
    }
    if (file.fd < 0 && error == 0) error = errno;
  }
  if (error != 0) {
    ::close(file.folderFd);
    file.folderFd = -1;
    file.name.clear();
  }
  return error;
}

void forgetTemporaryFile(TemporaryFile& file) {
  if (file.slot < 0) return;
  PendingFileGuard guard;
  releasePendingFile(file.slot);
  file.slot = -1;
}

void removeTemporaryFile(TemporaryFile& file) {
  if (file.slot < 0) return;
  PendingFileGuard guard;
  // Where the temporary file's folder is shared, its name may have been
  // given to another user's file meanwhile: that one is not the run's to
  // remove.
  struct stat ours;
  struct stat named;
  // A symbolic link at the name is compared as itself, not its target. If either stat fails, the
  // name counts as unchanged and the unlink is still tried.
  bool swapped = file.fd >= 0 && fstat(file.fd, &ours) == 0 &&
                 fstatat(file.folderFd, file.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                 (named.st_dev != ours.st_dev || named.st_ino != ours.st_ino);
  if (!swapped) unlinkat(file.folderFd, file.name.c_str(), 0);
  releasePendingFile(file.slot);
  file.slot = -1;
}

void closeTemporaryFile(TemporaryFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (file.folderFd >= 0) ::close(file.folderFd);
  file.folderFd = -1;
}

#include "output/output_target.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

bool onProcFileSystem(const std::string& folder) {
  struct statfs info;
  return statfs(folder.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

OutputTarget findOutputTarget(const char* path) {
  OutputTarget target;
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    size_t slash = current.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : current.substr(0, slash);
    std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return target;
    if (onProcFileSystem(folder)) return target;

    struct stat info;
    if (lstat(current.c_str(), &info) != 0) {
      // Nothing there yet: a new file (when the folder is missing too, the
      // later open reports it).
      if (errno != ENOENT) return target;
      target.replace = true;
      target.folder = folder;
      target.name = name;
      return target;
    }
    if (S_ISLNK(info.st_mode)) {
      char link[PATH_MAX];
      ssize_t length = readlink(current.c_str(), link, sizeof link);
      if (length <= 0 || static_cast<size_t>(length) == sizeof link) return target;
      std::string next(link, static_cast<size_t>(length));
      // A relative link is read from the folder that holds it.
      current =
          next[0] == '/' || slash == std::string::npos ? next : current.substr(0, slash + 1) + next;
      continue;
    }
    if (S_ISREG(info.st_mode)) {
      target.replace = info.st_nlink == 1;
      target.copy = info.st_nlink != 1;
      target.exists = true;
      target.folder = folder;
      target.name = name;
      target.info = info;
    }
    return target;
  }
  return target;  // a loop of links: the open reports it
}

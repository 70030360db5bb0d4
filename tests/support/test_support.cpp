/*
 * Gives tests a temporary folder that lives as long as its ScratchDir, with small file helpers,
 * and installs the run-end capture during static initialisation.
 */
#include "support/test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Installs the capture before any test runs.
const bool kCaptureInstalled = (captureRunEnds(), true);

}  // namespace

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
  // Replaces the X's in place, hence the writable string.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have taken permissions away, which would stop the removal. Errors are dropped
  // because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::write(const std::string& name, std::string_view content) const {
  std::string full = path_ + "/" + name;
  std::ofstream out(full, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return full;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool fileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

const std::string& binaryForAnyUser(const std::string& binary) {
  // Both statics are set on the first call, so a later call with another binary still gets the
  // first copy.
  static const ScratchDir dir;
  static const std::string path = [&binary] {
    std::string copy = dir.path() + "/vantrel";
    std::filesystem::copy_file(binary, copy);
    chmod(copy.c_str(), 0755);
    // mkdtemp makes the folder 0700, which other users cannot enter.
    chmod(dir.path().c_str(), 0755);
    return copy;
  }();
  return path;
}

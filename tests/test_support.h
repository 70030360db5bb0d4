#pragma once

// Helpers shared by the unit tests: a run that ends is turned into an
// exception, so refusals can be checked inside the test process, and a
// scratch folder for files.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

struct RunEnded {
  int status;
  std::string message;
};

// Runs `body`, which must end the run; returns how it ended.
template <typename Body>
RunEnded runEnd(Body body) {
  try {
    body();
  } catch (const RunEnded& ended) {
    return ended;
  }
  ADD_FAILURE() << "the run went on where it should have ended";
  return RunEnded{-1, ""};
}

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  // Writes `content` to `name` inside the folder; returns the full path.
  std::string write(const std::string& name, std::string_view content) const;

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

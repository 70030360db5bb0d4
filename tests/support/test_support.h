#pragma once

// Helpers of the GoogleTest suites: how a run that must end ended (the run
// end becomes an exception, support/run_end_capture.h), and a scratch folder
// for files. The launch of the real binary is support/launch.h; the checks
// of graphs and written files, which the fuzz targets share and which are
// free of GoogleTest, are the other files of support/.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/run_end_capture.h"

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

// A copy of the program at `binary` that every user may run, made once: a
// run dropped to another user (nobody) cannot reach a build folder inside a
// private folder, such as a clone in root's 0700 home.
const std::string& binaryForAnyUser(const std::string& binary);

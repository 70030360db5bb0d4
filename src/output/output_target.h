#pragma once

#include <sys/stat.h>

#include <string>

// Where an output name leads, and whether the file there can be replaced
// whole: a new file written beside it and renamed over it at the end, so that
// readers only ever see the old file or the complete new one.
//
// The name's symbolic links are followed one by one (as open() would), up to
// the final file. That file is replaced when it is a regular file with one
// link, or when nothing is there yet. Everything else but a file with several
// hard links (below) is written in place: devices, FIFOs, sockets, folders
// (whose open then fails), and any name that passes through /proc, such as
// /dev/stdout: those links stand for open descriptors, whose file must be
// written as it is, not replaced.
//
// A regular file with several links is not replaced (a rename would split
// the names) but copied into: `copy` is set, with `exists`, folder and name.
struct OutputTarget {
  bool replace = false;  // write beside the file and rename over it
  bool copy = false;     // a regular file with several links
  bool exists = false;   // (replace, copy) a regular file is there; `info` is its status
  std::string folder;    // (replace, copy) the final file's folder, "." for a bare name
  std::string name;      // (replace, copy) the final file's name in that folder
  struct stat info {};
};

// Follows `path` without changing anything on disk.
OutputTarget findOutputTarget(const char* path);

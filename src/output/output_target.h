#pragma once

#include <sys/stat.h>

#include <string>

// Where an output name leads, and whether the file there can be replaced
// whole: a new file written beside it and renamed over it at the end, so that
// readers only ever see the old file or the complete new one.
//
// The name's symbolic links are followed one by one (as open() would), up to
// the final file. That file is replaced when it is a regular file with one
// link, or when nothing is there yet. Everything else is written in place:
// devices, FIFOs, sockets, folders (whose open then fails), a file with
// several hard links (a rename would split the names), and any name that
// passes through /proc, such as /dev/stdout: those links stand for open
// descriptors, whose file must be written as it is, not replaced.
struct OutputTarget {
  bool replace = false;  // write beside the file and rename over it
  bool exists = false;   // (replace) a regular file is there; `info` is its status
  std::string folder;    // (replace) the final file's folder, "." for a bare name
  std::string name;      // (replace) the final file's name in that folder
  struct stat info {};
};

// Follows `path` without changing anything on disk.
OutputTarget findOutputTarget(const char* path);

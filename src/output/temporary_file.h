#pragma once

#include <sys/types.h>

#include <string>

// The temporary file a world is written into before it takes its final
// name (".NAME.vantrel-XXXXXX", created exclusively), registered with the
// run's pending files (output/pending_files.h) before it exists, so that no
// way the run ends leaves it behind.
struct TemporaryFile {
  int folderFd = -1;  // the folder it lies in (O_PATH)
  std::string name;   // its name there; empty when none was made
  int slot = -1;      // its slot among the pending files
  int fd = -1;        // open for reading and writing
};

// Makes `file` in `folder` with the permission bits `mode` (less the
// umask), named after `name`: 0, an errno, or -1 when every slot of the
// pending files is taken. Nothing is left open or made on a failure.
int createTemporaryFile(TemporaryFile& file, const std::string& folder, const std::string& name,
                        mode_t mode);

// The file is gone or renamed: forgets its slot (and keeps the descriptors).
void forgetTemporaryFile(TemporaryFile& file);

// Removes the file, unless its name has been given to another file since
// (a shared folder such as /tmp), and forgets it.
void removeTemporaryFile(TemporaryFile& file);

// Closes the descriptors that are still open.
void closeTemporaryFile(TemporaryFile& file);

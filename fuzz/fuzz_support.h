#pragma once

// Shared by the fuzz targets: a run that ends becomes an exception the
// target catches (support/run_end_capture.h), so a refusal ends one input
// and not the fuzzing process; inputs reach the reader as real files held in
// memory; a check that finds a fault ends the process with it.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/run_end_capture.h"

// Aborts, naming the fault, when a check (support/) found one.
inline void requireNoFault(const std::string& fault) {
  if (fault.empty()) return;
  std::fprintf(stderr, "%s\n", fault.c_str());
  std::abort();
}

// A file in memory with the given bytes; closed when it goes.
struct MemoryFile {
  int fd = -1;
  explicit MemoryFile(const uint8_t* data, size_t size) {
    fd = memfd_create("vantrel-fuzz", 0);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(fd, data + done, size - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
  }
  ~MemoryFile() { close(fd); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }
  std::string read() const {
    std::string content;
    char chunk[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) content.append(chunk, static_cast<size_t>(n));
    return content;
  }
};

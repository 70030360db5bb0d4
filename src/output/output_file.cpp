#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/run_end.h"

bool OutputFile::open(const char* path, std::string_view writeFailure) {
  writeFailure_ = writeFailure;
  buffer_ = static_cast<char*>(std::malloc(kBufferSize));
  if (buffer_ == nullptr) failOutOfMemory();
  capacity_ = kBufferSize;
  fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  struct stat info;
  regular_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  path_ = path;
  return true;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  std::free(buffer_);
}

void OutputFile::fail() {
  ::close(fd_);
  fd_ = -1;
  if (regular_) unlink(path_.c_str());
  failRun(writeFailure_);
}

void OutputFile::flush() {
  const char* from = buffer_;
  size_t left = used_;
  while (left > 0) {
    ssize_t written = write(fd_, from, left);
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      fail();
    }
    from += written;
    left -= static_cast<size_t>(written);
  }
  used_ = 0;
}

void OutputFile::append(const char* bytes, size_t length) {
  while (length > 0) {
    if (used_ == capacity_) flush();
    size_t part = std::min(length, capacity_ - used_);
    std::memcpy(buffer_ + used_, bytes, part);
    used_ += part;
    bytes += part;
    length -= part;
  }
}

void OutputFile::close() {
  flush();
  int result = ::close(fd_);
  if (result != 0) {
    // The descriptor is gone either way; only the file is left to remove.
    fd_ = -1;
    if (regular_) unlink(path_.c_str());
    failRun(writeFailure_);
  }
  fd_ = -1;
}

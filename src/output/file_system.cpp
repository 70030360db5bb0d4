/*
 * Keeps the file system calls in a table of function pointers behind one global pointer, which
 * fileSystem() reads afresh at each call.
 */
#include "output/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// Fixes the flags at 0, so that the call fits the table's five-parameter pointer.
ssize_t systemCopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, size_t length) {
  return copy_file_range(in, inOffset, out, outOffset, length, 0);
}

const FileSystem kSystem = {
    .renameat = &::renameat,
    .fdatasync = &::fdatasync,
    .close = &::close,
    .ftruncate = &::ftruncate,
    .copyFileRange = &systemCopyFileRange,
};

const FileSystem* gCalls = &kSystem;

}  // namespace

const FileSystem& fileSystem() { return *gCalls; }

void setFileSystemForTest(const FileSystem* calls) { gCalls = calls != nullptr ? calls : &kSystem; }

const FileSystem& systemFileSystem() { return kSystem; }

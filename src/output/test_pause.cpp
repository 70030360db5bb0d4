/*
 * Opening and reading are both retried on EINTR, so a handled signal does not end the pause; other
 * errors end it silently.
 */
#include "output/test_pause.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

void pauseForTest(const char* variable) {
  const char* fifo = std::getenv(variable);
  if (fifo == nullptr || fifo[0] == '\0') return;
  int fd;
  while ((fd = open(fifo, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (fd < 0) return;
  char byte[64];
  for (ssize_t got; (got = read(fd, byte, sizeof byte)) != 0;) {
    if (got < 0 && errno != EINTR) break;
  }
  close(fd);
}

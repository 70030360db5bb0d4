#include "output/write_ring.h"

static_assert(WriteRing::kBuffers >= 2, "overlap needs a buffer to fill while another is written");

#ifdef VANTREL_HAVE_LIBURING

#include <liburing.h>

#include <cerrno>
#include <new>

bool WriteRing::start(int fd) {
  if (ring_ != nullptr) return true;
  io_uring* ring = new (std::nothrow) io_uring;
  if (ring == nullptr) return false;
  if (io_uring_queue_init(kBuffers, ring, 0) != 0) {
    delete ring;
    return false;
  }
  // Writes to a file by descriptor came with the ring's fifth kernel
  // release; an older kernel takes the ring but not the request.
  io_uring_probe* probe = io_uring_get_probe_ring(ring);
  bool writes = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_WRITE);
  if (probe != nullptr) io_uring_free_probe(probe);
  if (!writes) {
    io_uring_queue_exit(ring);
    delete ring;
    return false;
  }
  ring_ = ring;
  fd_ = fd;
  failed_ = false;
  return true;
}

bool WriteRing::submit(int tag, const char* data, size_t length, uint64_t offset) {
  io_uring_sqe* sqe = io_uring_get_sqe(ring_);
  if (sqe == nullptr) return false;  // cannot happen: one request per buffer at most
  io_uring_prep_write(sqe, fd_, data, static_cast<unsigned>(length), offset);
  // Straight to a kernel worker: tried inline, a buffered write would be
  // copied before the submission returns, and nothing would overlap.
  sqe->flags |= IOSQE_ASYNC;
  io_uring_sqe_set_data64(sqe, static_cast<uint64_t>(tag));
  expected_[tag] = length;
  queued_[tag] = true;
  ++queuedCount_;
  for (;;) {
    int submitted = io_uring_submit(ring_);
    if (submitted == 1) return true;
    if (submitted != -EINTR && submitted != -EAGAIN) break;
  }
  queued_[tag] = false;
  --queuedCount_;
  return false;
}

bool WriteRing::reapOne() {
  io_uring_cqe* cqe = nullptr;
  int result;
  do {
    result = io_uring_wait_cqe(ring_, &cqe);
  } while (result == -EINTR);
  if (result != 0) return false;
  uint64_t tag = io_uring_cqe_get_data64(cqe);
  if (tag < static_cast<uint64_t>(kBuffers) && queued_[tag]) {
    if (cqe->res < 0 || static_cast<size_t>(cqe->res) != expected_[tag]) {
      failed_ = true;
      errno = cqe->res < 0 ? -cqe->res : 0;  // the reason a failure reports; none for a short write
    }
    queued_[tag] = false;
    --queuedCount_;
  }
  io_uring_cqe_seen(ring_, cqe);
  return true;
}

bool WriteRing::waitFor(int tag) {
  while (queued_[tag]) {
    if (!reapOne()) {
      failed_ = true;
      return false;
    }
  }
  return !failed_;
}

bool WriteRing::drain() {
  while (queuedCount_ > 0) {
    if (!reapOne()) {
      failed_ = true;
      return false;
    }
  }
  return !failed_;
}

void WriteRing::stop() {
  if (ring_ == nullptr) return;
  drain();
  io_uring_queue_exit(ring_);
  delete ring_;
  ring_ = nullptr;
  fd_ = -1;
}

#else  // built without liburing: the caller always writes with write(2)

bool WriteRing::start(int) { return false; }
bool WriteRing::submit(int, const char*, size_t, uint64_t) { return false; }
bool WriteRing::reapOne() { return false; }
bool WriteRing::waitFor(int) { return true; }
bool WriteRing::drain() { return true; }
void WriteRing::stop() {}

#endif

// SPDX-License-Identifier: MIT
// Buffered output in whole-buffer writes.
#include "io/output_buffer.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "io/output_file.h"

namespace relvex {

// Gathers small writes in one fixed buffer and passes them on through emit, which picks the
// string, the sink or the descriptor. The first error, a failed buffer allocation included, stays
// in error_ and stops later output.
OutputBuffer::OutputBuffer(int fd)
    : fd_(fd), buffer_(new (std::nothrow) char[CAPACITY]) {
  if (buffer_ == nullptr) error_ = ENOMEM;
}

OutputBuffer::OutputBuffer(std::string* memory) : memory_(memory) {}

OutputBuffer::OutputBuffer(ByteSink* sink)
    : sink_(sink), buffer_(new (std::nothrow) char[CAPACITY]) {
  if (buffer_ == nullptr) error_ = ENOMEM;
}

int OutputBuffer::emit(const char* data, std::size_t size) {
  if (memory_ != nullptr) {
    memory_->append(data, size);
    return 0;
  }
  if (sink_ != nullptr) {
    error_ = sink_->take(std::string_view(data, size));
    return error_ != 0 ? -1 : 0;
  }
  if (write_all(fd_, data, size) != 0) {
    error_ = errno != 0 ? errno : EIO;
    return -1;
  }
  return 0;
}

int OutputBuffer::write(std::string_view bytes) {
  if (error_ != 0) return -1;
  // A string target has no buffer_, so it must branch off before the memcpy.
  if (memory_ != nullptr) return emit(bytes.data(), bytes.size());
  // With 65,000 bytes held, 1,000 more exceed the 536 left, so the held bytes go out first and
  // order is kept.
  if (bytes.size() > CAPACITY - used_ && flush() != 0) return -1;
  if (bytes.size() > CAPACITY) return emit(bytes.data(), bytes.size());
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return 0;
}

int OutputBuffer::write_through(std::string_view bytes) {
  // Also fails on an earlier error when nothing is held.
  if (flush() != 0) return -1;
  return emit(bytes.data(), bytes.size());
}

int OutputBuffer::flush() {
  if (error_ != 0) return -1;
  if (used_ == 0) return 0;
  const std::size_t size = used_;
  used_ = 0;
  return emit(buffer_.get(), size);
}

}  // namespace relvex

// SPDX-License-Identifier: MIT
// Output through the text-mode layer, gathered into whole-buffer writes.
#include "finsta/segment_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace relvex {
namespace {

// Copies text with each line feed preceded by a carriage return; returns the
// number of bytes written to out, which has room for all of them.
std::size_t translate(std::string_view text, char* out) {
  char* start = out;
  for (const char c : text) {
    if (c == '\n') *out++ = '\r';
    *out++ = c;
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace

// User-provided so that a zeroed RunData does not zero the buffer too.
SegmentWriter::SegmentWriter() noexcept {}

SegmentWriter::SegmentWriter(int fd) noexcept
    : fd_(fd),
      capacity_(std::min(segment_writer_capacity, SEGMENT_BUFFER_SIZE)) {}

SegmentWriter::SegmentWriter(std::string* memory) noexcept
    : memory_(memory),
      capacity_(std::min(segment_writer_capacity, SEGMENT_BUFFER_SIZE)) {}

SegmentWriter::SegmentWriter(OutputBuffer* sink) noexcept
    : sink_(sink),
      capacity_(std::min(segment_writer_capacity, SEGMENT_BUFFER_SIZE)) {}

SegmentWriter& SegmentWriter::operator=(SegmentWriter&& other) noexcept {
  if (this == &other) return *this;
  fd_ = other.fd_;
  memory_ = other.memory_;
  sink_ = other.sink_;
  error_ = other.error_;
  capacity_ = other.capacity_;
  used_ = std::exchange(other.used_, 0);
  std::memcpy(buffer_.data(), other.buffer_.data(), used_);
  return *this;
}

int SegmentWriter::emit(const char* data, std::size_t size) {
  if (memory_ != nullptr) {
    memory_->append(data, size);
    return 0;
  }
  if (sink_ != nullptr) {
    // Whole buffers: the sink need not copy them into its own.
    if (sink_->write_through({data, size}) == 0) return 0;
    error_ = sink_->error();
    return -1;
  }
  if (write_all(fd_, data, size) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

int SegmentWriter::write_segments(std::string_view text) {
  if (error_ != 0) return -1;
  // Segment text rarely holds a line feed: the common case is one scan and
  // one copy, and translation is kept out of its way.
  if (std::memchr(text.data(), '\n', text.size()) != nullptr) [[unlikely]] {
    return write_translated(text);
  }
  return write_plain_segments(text);
}

int SegmentWriter::write_plain_segments(std::string_view text) {
  if (error_ != 0) return -1;
  if (text.size() > capacity_ - used_ && flush() != 0) return -1;
  if (text.size() > capacity_) return emit(text.data(), text.size());
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
  return 0;
}

int SegmentWriter::write_translated(std::string_view text) {
  const std::size_t size = text.size() + static_cast<std::size_t>(std::count(
                                             text.begin(), text.end(), '\n'));
  if (size > capacity_ - used_ && flush() != 0) return -1;
  if (size > capacity_) return write_through(text);
  used_ += translate(text, buffer_.data() + used_);
  return 0;
}

// The reference path for a text with line feeds: it leaves at once, in one
// write when it is a segment text (at most 2 * 256 bytes once translated).
int SegmentWriter::write_through(std::string_view text) {
  char translated[1024];
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, sizeof translated / 2);
    if (emit(translated, translate(piece, translated)) != 0) return -1;
    text.remove_prefix(piece.size());
  }
  return 0;
}

char* SegmentWriter::reserve(std::size_t size) {
  if (error_ != 0 || size > SEGMENT_RESERVE_MAX) return nullptr;
  // The room lies in the buffer itself, whatever the capacity: commit()
  // then holds or writes it by the capacity's rules.
  if (size > buffer_.size() - used_ && flush() != 0) return nullptr;
  return buffer_.data() + used_;
}

// commit() when the text does not simply stay held where it is.
int SegmentWriter::commit_elsewhere(std::size_t size, bool line_feed) {
  if (error_ != 0) return -1;
  char* text = buffer_.data() + used_;
  if (line_feed) {
    // Translated from a copy: making room may write over the original.
    std::array<char, SEGMENT_RESERVE_MAX> copy;
    std::memcpy(copy.data(), text, size);
    return write_segments({copy.data(), size});
  }
  // As write_segments: what is held leaves first, then the text is held
  // from the start of the buffer, or leaves at once if it fits no buffer.
  if (used_ != 0 && emit(buffer_.data(), used_) != 0) return -1;
  used_ = 0;
  if (size > capacity_) return emit(text, size);
  std::memmove(buffer_.data(), text, size);
  used_ = size;
  return 0;
}

int SegmentWriter::flush() {
  if (error_ != 0) return -1;
  if (used_ == 0) return 0;
  const std::size_t size = std::exchange(used_, 0);
  return emit(buffer_.data(), size);
}

}  // namespace relvex

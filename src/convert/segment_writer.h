// The one way out for segment text: the text-mode layer (each line-feed byte
// reaches the output as CR LF) and writes that report every failure.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace relvex {

// Owns a file descriptor; closes it on reset and destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  void reset(int fd = -1) noexcept {
    if (fd_ > 0) ::close(fd_);  // 0 is standard input, never ours
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Writes all of size bytes to fd, retrying on EINTR and after partial
// writes. Returns 0, or -1 with errno set (a write that wrote nothing counts
// as failed, with errno ENOSPC).
[[nodiscard]] int write_all(int fd, const char* data, std::size_t size);

// Takes segment text and hands it on in output form. Writes to a descriptor
// (not owned) or appends to a string, for runs held in memory.
class SegmentWriter {
 public:
  SegmentWriter() = default;
  explicit SegmentWriter(int fd) : fd_(fd) {}
  explicit SegmentWriter(std::string* memory) : memory_(memory) {}

  // Hands on text, line feeds turned into CR LF, with one write. Returns 0,
  // or -1 when the write failed or was short (error() then holds errno).
  [[nodiscard]] int write_segments(std::string_view text);

  // Hands on anything held back. Returns 0 or -1 as write_segments.
  [[nodiscard]] int flush();

  [[nodiscard]] int error() const { return error_; }

 private:
  [[nodiscard]] int emit(const char* data, std::size_t size);

  int fd_ = -1;
  std::string* memory_ = nullptr;
  int error_ = 0;
};

}  // namespace relvex

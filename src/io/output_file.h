// SPDX-License-Identifier: MIT
// Descriptors and the writes that reach them: the one owner of a descriptor,
// the one write helper, and relvex's output file, written in place (afb120's
// outputs are replaced whole through SafeOutput, io/safe_output.h). Knows no
// record and no output format.
#pragma once

#include <unistd.h>

#include <cstddef>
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
  // Gives the descriptor up without closing it.
  [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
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

// relvex's output: opens path for writing, created with mode 0600 when missing
// (statements are money data: a new file is its owner's only) and emptied when
// present; the descriptor is not inherited by child processes. Returns the
// descriptor, or -1 with errno saying why the file could not be opened.
[[nodiscard]] int create_output_file(const char* path);

}  // namespace relvex

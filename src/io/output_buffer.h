// SPDX-License-Identifier: MIT
// A buffered byte stream over a descriptor or a string: the way every
// streaming writer of afb120 (show, json, csv, camt053, finsta) hands on its
// text, so that no writer holds a whole output in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace relvex {

// Where an OutputBuffer may hand its bytes in place of a descriptor: a layer
// that passes them on changed (afb120 escapes what goes to a terminal).
class ByteSink {
 public:
  // Takes the next bytes: 0, or the errno of the write that failed.
  [[nodiscard]] virtual int take(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// Gathers bytes in a fixed buffer and writes it through write_all when full
// and on flush(). The first failed write sticks: nothing more is written,
// and every later call returns -1 with error() holding its errno. Writing to
// a string appends to it (for tests and runs held in memory); writing to a
// ByteSink hands it each full buffer.
class OutputBuffer {
 public:
  static constexpr std::size_t CAPACITY = 64 * 1024;

  explicit OutputBuffer(int fd);  // fd is not owned
  explicit OutputBuffer(std::string* memory);
  explicit OutputBuffer(ByteSink* sink);  // sink is not owned
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Takes bytes; writes what is held first when they would not fit. Returns
  // 0, or -1 once a write has failed.
  int write(std::string_view bytes);
  int put(char byte) { return write(std::string_view(&byte, 1)); }
  // Writes what is held, then bytes as they are, without copying them in:
  // for a writer that gathers whole buffers of its own. Returns 0 or -1 as
  // write().
  int write_through(std::string_view bytes);

  // Writes everything held. Returns 0 or -1 as write().
  [[nodiscard]] int flush();

  [[nodiscard]] bool failed() const { return error_ != 0; }
  [[nodiscard]] int error() const { return error_; }

 private:
  [[nodiscard]] int emit(const char* data, std::size_t size);

  int fd_ = -1;
  std::string* memory_ = nullptr;
  ByteSink* sink_ = nullptr;
  int error_ = 0;
  std::size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;  // CAPACITY bytes, the first used_ held
};

}  // namespace relvex

// SPDX-License-Identifier: MIT
// The composing buffer of afb120's text writers: a writer asks for room and
// copies its bytes with no check per byte; full buffers go to the output in
// writes larger than its own buffer, so that they pass through uncopied.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "io/output_buffer.h"
#include "toolkit/status.h"

namespace afb120 {

class TextOut {
 public:
  // More than relvex::OutputBuffer::CAPACITY, so that each spill is written
  // straight through.
  static constexpr std::size_t CAPACITY = 4 * relvex::OutputBuffer::CAPACITY;

  explicit TextOut(relvex::OutputBuffer& out)
      : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(CAPACITY)) {}
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  // Room for size bytes (at most CAPACITY) at the returned place; the writer
  // then says where it stopped with advance_to.
  char* room(std::size_t size) {
    if (CAPACITY - used_ < size) spill();
    return buffer_.get() + used_;
  }
  void advance_to(const char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.get());
  }

  void put(std::string_view text) {
    if (text.empty()) return;  // its data() may be null
    if (text.size() > CAPACITY - used_) {
      spill();
      if (text.size() > CAPACITY) {
        if (out_.write(text) != 0) failed_ = true;
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void put(char c) {
    if (used_ == CAPACITY) spill();
    buffer_[used_++] = c;
  }
  void put_spaces(std::size_t count) {
    char* at = room(count);
    std::memset(at, ' ', count);
    advance_to(at + count);
  }
  // Bytes held and not yet handed on.
  [[nodiscard]] std::size_t held() const { return used_; }
  [[nodiscard]] std::string_view held_text() const {
    return {buffer_.get(), used_};
  }

  // Hands everything held to the output (which the caller flushes):
  // Status::ok, or Status::write_failed once a write has failed.
  Status finish() {
    spill();
    return failed_ ? Status::write_failed : Status::ok;
  }

 private:
  void spill() {
    if (used_ > 0 && out_.write({buffer_.get(), used_}) != 0) failed_ = true;
    used_ = 0;
  }

  relvex::OutputBuffer& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace afb120

// SPDX-License-Identifier: MIT
// The gathering writer of FINSTA segment text: the text-mode layer (each
// line-feed byte reaches the output as CR LF) over writes that report every
// failure.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "io/output_buffer.h"
#include "io/output_file.h"

namespace relvex {

// How much segment text a writer gathers before it writes: a fixed buffer
// inside the writer, so memory stays bounded whatever the statement's size.
inline constexpr std::size_t SEGMENT_BUFFER_SIZE = 64 * 1024;

// The capacity of the writers that runs create, at most SEGMENT_BUFFER_SIZE.
// Only tests change it: 0 writes every write_segments call at once (one
// write per writing step), the reference that gathering is checked against.
inline std::size_t segment_writer_capacity = SEGMENT_BUFFER_SIZE;

// The most that reserve() hands out at once.
inline constexpr std::size_t SEGMENT_RESERVE_MAX = 512;

// Takes segment text and hands it on in output form, line feeds turned into
// CR LF. Gathers whole texts in its buffer and writes the buffer when the next
// text would not fit, so the output only receives whole segments (unless the
// system cuts a write short); flush() writes what is held. Writes to a
// descriptor (not owned), to an OutputBuffer (afb120's sink, which the
// caller flushes after flush()), or appends to a string, for runs held in
// memory. The
// first failed write sticks: nothing more is written, and every later call
// returns -1.
class SegmentWriter {
 public:
  SegmentWriter() noexcept;  // writes nowhere; leaves the buffer untouched
  explicit SegmentWriter(int fd) noexcept;
  explicit SegmentWriter(std::string* memory) noexcept;
  // Hands what it gathered to sink (not owned), afb120's one output.
  explicit SegmentWriter(OutputBuffer* sink) noexcept;
  // Moves what is held (the buffer is too large to copy blindly).
  SegmentWriter& operator=(SegmentWriter&& other) noexcept;
  SegmentWriter(const SegmentWriter&) = delete;
  SegmentWriter& operator=(const SegmentWriter&) = delete;

  // Takes text: holds it, writing first what is held when it would not fit.
  // Returns 0, or -1 when a write failed or was short (error() holds errno).
  // A text that fits no buffer (any text at capacity 0) is written at once.
  [[nodiscard]] int write_segments(std::string_view text);

  // Room for up to `size` bytes (at most SEGMENT_RESERVE_MAX) of segment
  // text that the caller composes in place, right after what is held, and
  // hands over with commit(); text not committed is never written. May write
  // what is held first to make the room. Returns nullptr after a failed
  // write. No other call may come between reserve() and commit().
  [[nodiscard]] char* reserve(std::size_t size);

  // Takes the first `size` bytes composed at the room last reserved, as
  // write_segments would take them; `line_feed` says whether they may hold a
  // line feed (then translated). Returns 0 or -1 as write_segments.
  [[nodiscard]] int commit(std::size_t size, bool line_feed) {
    // The common case inline: the text stays where it was composed.
    if (!line_feed && error_ == 0 && size <= capacity_ - used_) {
      used_ += size;
      return 0;
    }
    return commit_elsewhere(size, line_feed);
  }

  // Writes everything held. Returns 0 or -1 as write_segments.
  [[nodiscard]] int flush();

  [[nodiscard]] int error() const { return error_; }

 private:
  [[nodiscard]] int emit(const char* data, std::size_t size);
  [[nodiscard]] int commit_elsewhere(std::size_t size, bool line_feed);
  // write_segments for text known to hold no line feed.
  [[nodiscard]] int write_plain_segments(std::string_view text);
  [[nodiscard]] int write_translated(std::string_view text);
  [[nodiscard]] int write_through(std::string_view text);

  int fd_ = -1;
  std::string* memory_ = nullptr;
  OutputBuffer* sink_ = nullptr;
  int error_ = 0;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::array<char, SEGMENT_BUFFER_SIZE> buffer_;  // the first used_ are held
};

}  // namespace relvex

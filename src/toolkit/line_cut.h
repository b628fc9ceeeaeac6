// SPDX-License-Identifier: MIT
// The cut of nearly every line of a file of lines: a whole record and its
// line end, told without a search, the same way by the framer and by the
// walk of the records it took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "input/layouts.h"

namespace afb120 {

// True when none of the 120 bytes at text is a line feed: sixteen at a time,
// the last sixteen overlapping those seen.
[[nodiscard]] inline bool no_line_feed_in_record(const char* text) {
  constexpr std::size_t LENGTH = relvex::AFB_RECORD_LENGTH;
  static_assert(LENGTH % 16 != 0 && LENGTH > 16);
  using Bytes = signed char __attribute__((vector_size(16)));
  const auto feeds = [text](std::size_t at) {
    Bytes bytes;
    std::memcpy(&bytes, text + at, sizeof bytes);
    return bytes == '\n';
  };
  Bytes any = feeds(LENGTH - 16);
  for (std::size_t at = 0; at + 16 < LENGTH; at += 16) any |= feeds(at);
  std::uint64_t halves[2];
  std::memcpy(halves, &any, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// The length of the line end that follows the record at start, when the
// line there is a whole record that is not blank (its first character is
// not a space) and ends with the line end given (CR LF when crlf, else an
// LF after a last character that is not a CR); 0 otherwise, when the line
// must be searched for its end. size: where the bytes end.
[[nodiscard]] inline std::size_t whole_record_line_end(const char* data,
                                                       std::size_t start,
                                                       std::size_t size,
                                                       bool crlf) {
  constexpr std::size_t LENGTH = relvex::AFB_RECORD_LENGTH;
  const std::size_t ending = crlf ? 2 : 1;
  if (size - start < LENGTH + ending || data[start] == ' ') return 0;
  const char* const text = data + start;
  const bool ends = crlf ? text[LENGTH] == '\r' && text[LENGTH + 1] == '\n'
                         : text[LENGTH] == '\n' && text[LENGTH - 1] != '\r';
  return ends && no_line_feed_in_record(text) ? ending : 0;
}

}  // namespace afb120

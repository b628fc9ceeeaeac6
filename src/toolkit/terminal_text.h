// SPDX-License-Identifier: MIT
// The one policy for text that may reach a terminal: which characters a
// terminal would act on or that would reorder what it shows, and how they
// are written instead. show and the messages always write them escaped;
// afb120's frame escapes the other formats' output when it goes to a
// terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolkit/text_encoding.h"

namespace afb120 {

// True for C0 (U+0000-U+001F), DEL, C1 (U+0080-U+009F) and the bidi and
// format controls U+200E, U+200F, U+202A-U+202E and U+2066-U+2069.
[[nodiscard]] constexpr bool is_terminal_control(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x200E ||
         code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// The most bytes an escape takes.
inline constexpr std::size_t TERMINAL_ESCAPE_MAX = 6;

// Writes the escape of a control at out and returns its end: "\x1B" below
// U+0080, "\u202E" from there (capital hex digits).
char* put_terminal_escape(char32_t code, char* out);

// Escapes a UTF-8 stream handed over in pieces, as written for a terminal:
// every control above but the line feed, the tab and a carriage return
// right before a line feed; and each byte that begins no well-formed UTF-8
// (a Latin-1 letter of an interchange, say) as "\xE9". Everything else
// passes as it is. A character cut at the end of a piece waits for the next
// piece, or for finish.
class TerminalFilter {
 public:
  // Hands the escaped text of bytes to sink in pieces; returns 0 or the
  // first nonzero status of sink.
  [[nodiscard]] int write(std::string_view bytes, Utf8Sink& sink);
  // Hands on what still waits, as the stream ends there.
  [[nodiscard]] int finish(Utf8Sink& sink);
  // The characters and bytes escaped so far.
  [[nodiscard]] std::uint64_t escaped() const { return escaped_; }

 private:
  [[nodiscard]] int filter(std::string_view bytes, bool last, Utf8Sink& sink);

  char waiting_[4] = {};
  std::size_t waiting_size_ = 0;
  std::uint64_t escaped_ = 0;
};

}  // namespace afb120

// SPDX-License-Identifier: MIT
// Controls written as escapes, for a terminal.
#include "toolkit/terminal_text.h"

#include <algorithm>
#include <array>
#include <string>

namespace afb120 {
namespace {

constexpr char HEX[] = "0123456789ABCDEF";

std::uint8_t byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

// The length a UTF-8 sequence led by lead would have, 0 for no lead.
std::size_t lead_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// True when bytes from at are the start of a sequence that the next piece
// may complete.
bool cut_short(std::string_view bytes, std::size_t at) {
  const std::size_t length = lead_length(byte_at(bytes, at));
  if (length == 0 || bytes.size() - at >= length) return false;
  for (std::size_t i = at + 1; i < bytes.size(); ++i) {
    if ((byte_at(bytes, i) & 0xC0) != 0x80) return false;
  }
  return true;
}

char* put_byte_escape(std::uint8_t byte, char* out) {
  *out++ = '\\';
  *out++ = 'x';
  *out++ = HEX[byte >> 4];
  *out++ = HEX[byte & 0xF];
  return out;
}

}  // namespace

char* put_terminal_escape(char32_t code, char* out) {
  if (code < 0x80) return put_byte_escape(static_cast<std::uint8_t>(code), out);
  *out++ = '\\';
  *out++ = 'u';
  for (int shift = 12; shift >= 0; shift -= 4) {
    *out++ = HEX[(code >> shift) & 0xF];
  }
  return out;
}

int TerminalFilter::write(std::string_view bytes, Utf8Sink& sink) {
  if (waiting_size_ == 0) return filter(bytes, false, sink);
  // The few bytes that waited go first, joined to the next ones.
  std::string joined(waiting_, waiting_size_);
  joined.append(bytes);
  waiting_size_ = 0;
  return filter(joined, false, sink);
}

int TerminalFilter::finish(Utf8Sink& sink) {
  const std::string rest(waiting_, waiting_size_);
  waiting_size_ = 0;
  return filter(rest, true, sink);
}

int TerminalFilter::filter(std::string_view bytes, bool last, Utf8Sink& sink) {
  std::array<char, 256> buffer{};
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (used + TERMINAL_ESCAPE_MAX > buffer.size()) {
      if (const int status = sink.write({buffer.data(), used})) return status;
      used = 0;
    }
    const std::uint8_t byte = byte_at(bytes, at);
    char32_t code = byte;
    std::size_t length = 1;
    if (byte >= 0x80) {
      length = utf8_character_at(bytes, at, &code);
      if (length == 0 && !last && cut_short(bytes, at)) break;
      if (length == 0) {
        used = static_cast<std::size_t>(
            put_byte_escape(byte, buffer.data() + used) - buffer.data());
        ++escaped_;
        ++at;
        continue;
      }
    }
    // A CR of a CRLF row end does nothing a line feed would not.
    if (byte == '\r' && at + 1 == bytes.size() && !last) break;
    const bool kept =
        byte == '\n' || byte == '\t' ||
        (byte == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ||
        !is_terminal_control(code);
    if (kept) {
      for (std::size_t i = 0; i < length; ++i) buffer[used++] = bytes[at + i];
    } else {
      used = static_cast<std::size_t>(
          put_terminal_escape(code, buffer.data() + used) - buffer.data());
      ++escaped_;
    }
    at += length;
  }
  // At most three bytes of a character, or a CR, wait for what follows; the
  // bound is said again so that GCC sees the copy fits.
  waiting_size_ = std::min(bytes.size() - at, sizeof waiting_);
  for (std::size_t i = 0; i < waiting_size_; ++i) waiting_[i] = bytes[at + i];
  if (used == 0) return 0;
  return sink.write({buffer.data(), used});
}

}  // namespace afb120

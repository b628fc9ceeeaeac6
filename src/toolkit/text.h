// SPDX-License-Identifier: MIT
// The small text helpers every reader and writer of statements shares, each
// written once: spaces trimmed, a currency code told, half of a two-part
// complement.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace afb120 {

// The text without the spaces at either end; empty when it is all spaces.
// Inline, as the writers trim every complement's halves: eight bytes at a
// time from either end, the first byte that is not a space found in the
// first word that holds one.
[[nodiscard]] inline std::string_view trim_spaces(std::string_view text) {
  const char* const data = text.data();
  std::size_t first = 0;
  std::size_t end = text.size();
  constexpr std::uint64_t SPACES = 0x2020202020202020ULL;
  const auto word_at = [data](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + at, sizeof word);
    return word ^ SPACES;
  };
  if constexpr (std::endian::native == std::endian::little) {
    for (;;) {
      if (end - first < 8) break;
      if (const std::uint64_t word = word_at(first); word != 0) {
        first += static_cast<std::size_t>(std::countr_zero(word)) / 8;
        break;
      }
      first += 8;
    }
  }
  while (first < end && data[first] == ' ') ++first;
  if (first == end) return {};
  // A byte that is not a space lies at first: the end stops after it.
  if constexpr (std::endian::native == std::endian::little) {
    while (end - first >= 8) {
      if (const std::uint64_t word = word_at(end - 8); word != 0) {
        end -= static_cast<std::size_t>(std::countl_zero(word)) / 8;
        return text.substr(first, end - first);
      }
      end -= 8;
    }
  }
  while (data[end - 1] == ' ') --end;
  return text.substr(first, end - first);
}

// True for three capital letters A-Z, as an ISO 4217 code is written.
[[nodiscard]] bool is_currency_code(std::string_view code);

// text[at, at + length) as far as text goes; empty past its end.
[[nodiscard]] inline std::string_view text_slice(std::string_view text,
                                                 std::size_t at,
                                                 std::size_t length) {
  if (at >= text.size()) return {};
  return text.substr(at, length);
}

// Half `which` (0 or 1) of a two-part complement's text: 35 characters from
// offset 0 or 35, as far as the text goes.
[[nodiscard]] std::string_view complement_half(std::string_view text,
                                               std::size_t which);

}  // namespace afb120

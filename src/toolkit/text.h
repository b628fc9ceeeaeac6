// SPDX-License-Identifier: MIT
// The small text helpers every reader and writer of statements shares, each
// written once: spaces trimmed, a currency code told, half of a two-part
// complement.
#pragma once

#include <cstddef>
#include <string_view>

namespace afb120 {

// The text without the spaces at either end; empty when it is all spaces.
[[nodiscard]] std::string_view trim_spaces(std::string_view text);

// True for three capital letters A-Z, as an ISO 4217 code is written.
[[nodiscard]] bool is_currency_code(std::string_view code);

// text[at, at + length) as far as text goes; empty past its end.
[[nodiscard]] std::string_view text_slice(std::string_view text, std::size_t at,
                                          std::size_t length);

// Half `which` (0 or 1) of a two-part complement's text: 35 characters from
// offset 0 or 35, as far as the text goes.
[[nodiscard]] std::string_view complement_half(std::string_view text,
                                               std::size_t which);

}  // namespace afb120

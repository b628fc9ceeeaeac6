// SPDX-License-Identifier: MIT
// Trimming and telling text, for every format.
#include "toolkit/text.h"

#include <algorithm>

#include "toolkit/complements.h"

namespace afb120 {

std::string_view trim_spaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool is_currency_code(std::string_view code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
           return c >= 'A' && c <= 'Z';
         });
}

std::string_view text_slice(std::string_view text, std::size_t at,
                            std::size_t length) {
  if (at >= text.size()) return {};
  return text.substr(at, length);
}

std::string_view complement_half(std::string_view text, std::size_t which) {
  return text_slice(text, which * COMPLEMENT_HALF_LENGTH,
                    COMPLEMENT_HALF_LENGTH);
}

}  // namespace afb120

// SPDX-License-Identifier: MIT
// Trimming and telling text, for every format.
#include "toolkit/text.h"

#include <algorithm>

#include "toolkit/complements.h"

namespace afb120 {

bool is_currency_code(std::string_view code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
           return c >= 'A' && c <= 'Z';
         });
}

std::string_view complement_half(std::string_view text, std::size_t which) {
  return text_slice(text, which * COMPLEMENT_HALF_LENGTH,
                    COMPLEMENT_HALF_LENGTH);
}

}  // namespace afb120

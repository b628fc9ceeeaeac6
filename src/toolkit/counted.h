// SPDX-License-Identifier: MIT
// A count with its noun ("1 file", "2 errors"): the one plural rule of
// afb120's text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace afb120 {

// The count, a space and the word, with an "s" unless the count is 1.
[[nodiscard]] inline std::string counted(std::size_t count,
                                         std::string_view word) {
  std::string text = std::to_string(count);
  text += ' ';
  text += word;
  if (count != 1) text += 's';
  return text;
}

}  // namespace afb120

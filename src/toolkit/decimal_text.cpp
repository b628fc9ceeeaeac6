// SPDX-License-Identifier: MIT
// Exact decimal text of amounts held in minor units, written once for the
// model, every format and every message.
#include "toolkit/decimal_text.h"

#include <algorithm>
#include <array>

namespace afb120 {

std::uint64_t minor_magnitude(std::int64_t minor) {
  // Through unsigned arithmetic, so that the most negative value has a
  // magnitude too.
  const auto bits = static_cast<std::uint64_t>(minor);
  return minor < 0 ? 0 - bits : bits;
}

char* put_decimal_digits(char* out, std::uint64_t magnitude, int decimals,
                         char decimal_mark) {
  const auto places = static_cast<std::size_t>(std::max(decimals, 0));
  std::array<char, 20> digits{};  // 2^64 has 20 digits
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  // One digit before the mark at least: 5 with two decimals is "0.05".
  const std::size_t width = std::max(count, places + 1);
  for (std::size_t i = width; i-- > 0;) {
    if (i + 1 == places) *out++ = decimal_mark;
    *out++ = i < count ? digits[i] : '0';
  }
  return out;
}

void append_decimal_text(std::string& out, std::int64_t minor, int decimals,
                         char decimal_mark) {
  if (minor < 0) out.push_back('-');
  const std::size_t from = out.size();
  const auto places = static_cast<std::size_t>(std::max(decimals, 0));
  out.resize(from + std::max<std::size_t>(20, places + 1) + 1);
  char* const start = out.data() + from;
  char* const end =
      put_decimal_digits(start, minor_magnitude(minor), decimals, decimal_mark);
  out.resize(from + static_cast<std::size_t>(end - start));
}

std::string unsigned_decimal_text(std::uint64_t magnitude, int decimals) {
  std::string text;
  const auto places = static_cast<std::size_t>(std::max(decimals, 0));
  text.resize(std::max<std::size_t>(20, places + 1) + 1);
  char* const end = put_decimal_digits(text.data(), magnitude, decimals, '.');
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

}  // namespace afb120

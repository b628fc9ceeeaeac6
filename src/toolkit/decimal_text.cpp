// SPDX-License-Identifier: MIT
// Exact decimal text of amounts held in minor units, written once for the
// model, every format and every message.
#include "toolkit/decimal_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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
  // One digit before the mark at least: 5 with two decimals is "0.05".
  const std::size_t whole =
      std::max(digit_count(magnitude), places + 1) - places;
  char* const end = out + whole + (places > 0 ? 1 : 0) + places;
  char* at = put_digits_before(end, magnitude, places);
  if (places > 0) *--at = decimal_mark;
  (void)put_digits_before(at, magnitude, whole);
  return end;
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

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

namespace {

// The two digits of 0..99 side by side, so that a number is written two
// digits a division.
constexpr std::array<char, 200> DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

constexpr std::array<std::uint64_t, 20> POWERS_OF_TEN = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& each : powers) {
    each = power;
    power *= 10;
  }
  return powers;
}();

// The number of decimal digits of magnitude, from its bit width.
std::size_t digit_count(std::uint64_t magnitude) {
  if (magnitude == 0) return 1;
  const auto width = static_cast<std::size_t>(std::bit_width(magnitude));
  const std::size_t guess = width * 1233 >> 12;  // 1233 / 4096: log10(2)
  return guess + 1 - (magnitude < POWERS_OF_TEN[guess] ? 1 : 0);
}

// The lowest `count` digits of magnitude, zeros where it has none, written
// backwards to end; returns their start and leaves magnitude what is left.
char* put_low_digits(char* end, std::uint64_t& magnitude, std::size_t count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS.data() + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (count == 1) {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  return end;
}

}  // namespace

char* put_decimal_digits(char* out, std::uint64_t magnitude, int decimals,
                         char decimal_mark) {
  const auto places = static_cast<std::size_t>(std::max(decimals, 0));
  // One digit before the mark at least: 5 with two decimals is "0.05".
  const std::size_t whole =
      std::max(digit_count(magnitude), places + 1) - places;
  char* const end = out + whole + (places > 0 ? 1 : 0) + places;
  char* at = put_low_digits(end, magnitude, places);
  if (places > 0) *--at = decimal_mark;
  (void)put_low_digits(at, magnitude, whole);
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

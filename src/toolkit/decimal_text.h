// SPDX-License-Identifier: MIT
// Exact decimal text of an amount held in minor units: the one writing of
// amount text that every output and every message shares.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace afb120 {

// Appends the decimal text of minor / 10^decimals to out: "-" for a negative
// value, at least one digit before the mark, exactly `decimals` digits after
// it and no mark for 0 decimals ("-1234.56", "0.05", "12"). A negative
// decimals counts as 0. Every int64 value, the most negative included, is
// written exactly.
void append_decimal_text(std::string& out, std::int64_t minor, int decimals,
                         char decimal_mark = '.');

// The magnitude of minor, the most negative value's included.
[[nodiscard]] std::uint64_t minor_magnitude(std::int64_t minor);

// The most bytes put_decimal_digits writes for decimals from 0 to 9: 20
// digits, the mark and a sign.
inline constexpr std::size_t DECIMAL_TEXT_MAX = 22;

// The digits of magnitude / 10^decimals at out, as append_decimal_text
// writes them without a sign; returns the end. out has room for
// max(20, decimals + 1) + 1 bytes (DECIMAL_TEXT_MAX up to 9 decimals).
char* put_decimal_digits(char* out, std::uint64_t magnitude, int decimals,
                         char decimal_mark = '.');

// "00" to "99" side by side: numbers are written two digits a division.
inline constexpr std::array<char, 200> DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The powers of ten that a uint64 holds.
inline constexpr std::array<std::uint64_t, 20> POWERS_OF_TEN = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& each : powers) {
    each = power;
    power *= 10;
  }
  return powers;
}();

// How many decimal digits value has, 1 for 0: from its bit width, 1233 /
// 4096 being just above log10(2), then one comparison.
[[nodiscard]] inline std::size_t digit_count(std::uint64_t value) {
  const std::uint64_t odd = value | 1;
  const auto guess = static_cast<std::size_t>(std::bit_width(odd)) * 1233 >> 12;
  return guess + (odd >= POWERS_OF_TEN[guess] ? 1 : 0);
}

// Writes the last count decimal digits of value (zeros where it has fewer)
// so that they end at end, two a division, and leaves the digits before them
// in value; returns where they begin.
inline char* put_digits_before(char* end, std::uint64_t& value,
                               std::size_t count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS.data() + 2 * (value % 100), 2);
    value /= 100;
  }
  if (count == 1) {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return end;
}

// The decimal text of a magnitude: "1234.50", "7", "0.005".
[[nodiscard]] std::string unsigned_decimal_text(std::uint64_t magnitude,
                                                int decimals);

}  // namespace afb120

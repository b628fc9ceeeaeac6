// SPDX-License-Identifier: MIT
// Exact decimal text of an amount held in minor units: the one writing of
// amount text that every output and every message shares.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The decimal text of a magnitude: "1234.50", "7", "0.005".
[[nodiscard]] std::string unsigned_decimal_text(std::uint64_t magnitude,
                                                int decimals);

}  // namespace afb120

// SPDX-License-Identifier: MIT
// Decoding of AFB 120 values: amounts (13 digits and a sign character that
// also carries the last digit) and DDMMYY dates.
#pragma once

#include <array>
#include <cstdint>

namespace relvex {

// The last byte of an amount carries its sign and its last digit: "{" and
// "A".."I" are positive 0..9, "}" and "J".."R" negative 0..9; any other byte
// ends no amount. Each decoder builds the table of the shape it reads from
// this one.
struct AmountSignByte {
  bool valid = false;
  bool negative = false;
  unsigned char digit = 0;
};

inline constexpr std::array<AmountSignByte, 256> AMOUNT_SIGN_BYTES = [] {
  std::array<AmountSignByte, 256> table{};
  const auto set = [&table](char c, bool negative, int digit) {
    table[static_cast<unsigned char>(c)] = {true, negative,
                                            static_cast<unsigned char>(digit)};
  };
  set('{', false, 0);
  set('}', true, 0);
  for (int digit = 1; digit <= 9; ++digit) {
    set(static_cast<char>('A' + digit - 1), false, digit);
    set(static_cast<char>('J' + digit - 1), true, digit);
  }
  return table;
}();

inline constexpr int AFB_AMOUNT_LENGTH = 14;
inline constexpr int AFB_DATE_LENGTH = 6;
// Longest decimal amount text: "-", 12 integer digits, ".", 2 decimals.
inline constexpr int AFB_AMOUNT_TEXT_MAX = 16;

// Status of a decoder that refuses its input.
inline constexpr int AFB_MALFORMED = -1;

// True when amount[0..13] is 13 digits followed by one of "{", "A".."I",
// "}", "J".."R". Anything else would decode to a flipped sign or a control
// character in the amount.
[[nodiscard]] bool afb_amount_is_well_formed(const char* amount);

// True when the sign character of a well-formed amount says negative ("}",
// "J".."R"); a negative zero is negative here.
[[nodiscard]] bool afb_amount_is_negative(const char* amount);

// True when date[0..5] is six digits. The calendar is not checked.
[[nodiscard]] bool afb_date_is_well_formed(const char* date);

// Writes the amount as decimal text with two decimals and a terminator into
// destination (room for AFB_AMOUNT_TEXT_MAX + 1): an optional "-", the integer
// part without leading zeros (at least one digit), ".", two digits. Stores the
// count before the terminator in *length and returns 0; returns AFB_MALFORMED,
// writing nothing, when the amount is not well formed.
[[nodiscard]] int afb_amount_to_decimal(char* destination, std::int32_t* length,
                                        const char* amount);

// The amount as a signed count of its smallest unit: the 14 digits read as one
// integer, whatever the number of decimals the record declares. Returns 0, or
// AFB_MALFORMED with *value untouched.
[[nodiscard]] int afb_amount_to_minor_units(const char* amount,
                                            std::int64_t* value);

// Writes date's characters 5, 6, 3, 4, 1, 2 (YYMMDD) into destination, with
// no terminator, and returns 0; returns AFB_MALFORMED, writing nothing, when
// the date is not six digits.
[[nodiscard]] int ddmmyy_to_yymmdd(char* destination, const char* date);

}  // namespace relvex

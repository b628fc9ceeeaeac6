// SPDX-License-Identifier: MIT
// AFB amount and date decoding.
#include "input/afb_values.h"

#include <array>
#include <bit>
#include <cstring>

#include "input/byte_words.h"

namespace relvex {
namespace {

// 13 digits, as two overlapping words.
bool leading_digits_well_formed(const char* amount) {
  return all_digits(load_word<std::uint64_t>(amount)) &&
         all_digits(load_word<std::uint64_t>(amount + 5));
}

struct SignedDigit {
  bool negative;
  char digit;
};

// The last character of an amount (AMOUNT_SIGN_BYTES) with its digit as a
// character; anything else is refused. Read from a table by the byte.
struct SignEntry {
  bool valid;
  SignedDigit value;
};

constexpr std::array<SignEntry, 256> SIGN_TABLE = [] {
  std::array<SignEntry, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const AmountSignByte& sign = AMOUNT_SIGN_BYTES[byte];
    if (sign.valid) {
      table[byte] = {true,
                     {sign.negative, static_cast<char>('0' + sign.digit)}};
    }
  }
  return table;
}();

bool decode_sign_character(char c, SignedDigit* out) {
  const SignEntry& entry = SIGN_TABLE[static_cast<unsigned char>(c)];
  *out = entry.value;
  return entry.valid;
}

}  // namespace

bool afb_amount_is_well_formed(const char* amount) {
  if (!leading_digits_well_formed(amount)) return false;
  SignedDigit last{};
  return decode_sign_character(amount[AFB_AMOUNT_LENGTH - 1], &last);
}

bool afb_amount_is_negative(const char* amount) {
  SignedDigit last{};
  return decode_sign_character(amount[AFB_AMOUNT_LENGTH - 1], &last) &&
         last.negative;
}

bool afb_date_is_well_formed(const char* date) {
  // Six digits, as two overlapping words of four.
  return all_digits(load_word<std::uint32_t>(date)) &&
         all_digits(load_word<std::uint32_t>(date + 2));
}

int afb_amount_to_decimal(char* destination, std::int32_t* length,
                          const char* amount) {
  SignedDigit last{};
  if (!leading_digits_well_formed(amount) ||
      !decode_sign_character(amount[13], &last)) {
    return AFB_MALFORMED;
  }
  // The text at its full width in a padded copy: twelve integer digits,
  // ".", two decimals, the terminator. It leaves from its first significant
  // digit (the last integer digit when all are zeros) in one copy of a
  // fixed size, after the sign's room: no store depends on the length.
  char text[32]{};
  std::memcpy(text, amount, 12);
  text[12] = '.';
  text[13] = amount[12];
  text[14] = last.digit;
  // The zeros are counted a word at a time, the first differing byte being
  // the lowest.
  const auto first_eight =
      load_word<std::uint64_t>(amount) ^ every_byte<std::uint64_t>('0');
  const auto last_four =
      load_word<std::uint32_t>(amount + 8) ^ every_byte<std::uint32_t>('0');
  std::size_t zeros =
      first_eight != 0
          ? static_cast<std::size_t>(std::countr_zero(first_eight)) / 8
      : last_four != 0
          ? 8 + static_cast<std::size_t>(std::countr_zero(last_four)) / 8
          : 11;
  if constexpr (std::endian::native == std::endian::big) {
    zeros = 0;
    while (zeros < 11 && amount[zeros] == '0') ++zeros;
  }
  const std::size_t sign = last.negative ? 1 : 0;
  destination[0] = '-';
  std::memcpy(destination + sign, text + zeros, AFB_AMOUNT_TEXT_MAX);
  *length = static_cast<std::int32_t>(sign + 15 - zeros);
  return 0;
}

int afb_amount_to_minor_units(const char* amount, std::int64_t* value) {
  if (!afb_amount_is_well_formed(amount)) return AFB_MALFORMED;
  SignedDigit last{};
  (void)decode_sign_character(amount[13], &last);
  std::int64_t magnitude = 0;
  for (int i = 0; i < 13; ++i) magnitude = magnitude * 10 + (amount[i] - '0');
  magnitude = magnitude * 10 + (last.digit - '0');
  *value = last.negative ? -magnitude : magnitude;
  return 0;
}

int ddmmyy_to_yymmdd(char* destination, const char* date) {
  if (!afb_date_is_well_formed(date)) return AFB_MALFORMED;
  // Three pairs of characters in the reverse order.
  const auto day = load_word<std::uint16_t>(date);
  const auto month = load_word<std::uint16_t>(date + 2);
  const auto year = load_word<std::uint16_t>(date + 4);
  std::memcpy(destination, &year, 2);
  std::memcpy(destination + 2, &month, 2);
  std::memcpy(destination + 4, &day, 2);
  return 0;
}

}  // namespace relvex

// SPDX-License-Identifier: MIT
// Exact amounts and calendar dates of AFB 120 fields, for every subcommand:
// the input library's decoders, with the calendar and any decimals added.
#include <algorithm>
#include <array>
#include <cstring>

#include "input/afb_values.h"
#include "toolkit/complements.h"
#include "toolkit/decimal_text.h"
#include "toolkit/statement.h"

namespace afb120 {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  constexpr std::array<int, 12> DAYS{31, 28, 31, 30, 31, 30,
                                     31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return DAYS[static_cast<std::size_t>(month - 1)];
}

int two_digits(const char* text) {
  return (text[0] - '0') * 10 + (text[1] - '0');
}

void put_two(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

Amount decode_amount(std::string_view field, char decimals_field) {
  Amount amount{};
  if (field.size() < static_cast<std::size_t>(relvex::AFB_AMOUNT_LENGTH)) {
    return amount;
  }
  std::int64_t minor = 0;
  if (relvex::afb_amount_to_minor_units(field.data(), &minor) != 0) {
    return amount;
  }
  amount.negative = relvex::afb_amount_is_negative(field.data());
  amount.minor = minor;
  if (!is_digit(decimals_field)) return amount;
  amount.decimals = decimals_field - '0';
  amount.valid = true;
  return amount;
}

AmountText format_amount(const Amount& amount) {
  static_assert(DECIMAL_TEXT_MAX <= AmountText{}.chars.size());
  AmountText text;
  char* out = text.chars.data();
  if (amount.minor < 0 || amount.negative) *out++ = '-';
  out = put_decimal_digits(out, minor_magnitude(amount.minor),
                           std::clamp(amount.decimals, 0, 9));
  text.size = static_cast<std::size_t>(out - text.chars.data());
  return text;
}

std::string amount_text(const Amount& amount) {
  return std::string(format_amount(amount).view());
}

Date decode_date(std::string_view field) {
  Date date{};
  if (field.size() < static_cast<std::size_t>(relvex::AFB_DATE_LENGTH) ||
      !relvex::afb_date_is_well_formed(field.data())) {
    return date;
  }
  date.day = two_digits(field.data());
  date.month = two_digits(field.data() + 2);
  date.year = 2000 + two_digits(field.data() + 4);
  date.valid = date.month >= 1 && date.month <= 12 && date.day >= 1 &&
               date.day <= days_in_month(date.year, date.month);
  return date;
}

bool format_iso_date(const Date& date, char* out) {
  if (!date.valid || date.year < 0 || date.year > 9999) return false;
  put_two(out, date.year / 100);
  put_two(out + 2, date.year % 100);
  out[4] = '-';
  put_two(out + 5, date.month);
  out[7] = '-';
  put_two(out + 8, date.day);
  return true;
}

std::string iso_date_text(const Date& date) {
  std::array<char, 10> text{};
  if (!format_iso_date(date, text.data())) return {};
  return {text.data(), text.size()};
}

bool is_cfonb_qualifier(std::string_view qualifier) {
  // The first letter narrows the list to a few before any comparison.
  if (qualifier.size() != 3) return false;
  for (const std::string_view known : COMPLEMENT_QUALIFIERS) {
    if (known[0] == qualifier[0] && known[1] == qualifier[1] &&
        known[2] == qualifier[2]) {
      return true;
    }
  }
  return false;
}

// True when every byte of text lies in 0x20..0x7E, eight at a time. A byte
// below 0x20 borrows, one at or above 0x7F carries or has its top bit: either
// sets a top bit. Neighbours can only be flagged beside a real offender.
bool is_printable_ascii(std::string_view text) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t TOPS = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    if (((word - 0x20 * ONES) | (word + ONES) | word) & TOPS) return false;
  }
  if (i < text.size() && text.size() >= 8) {
    // The last eight bytes, overlapping those seen: no loop for the rest.
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + text.size() - 8, 8);
    return (((word - 0x20 * ONES) | (word + ONES) | word) & TOPS) == 0;
  }
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte > 0x7e) return false;
  }
  return true;
}

std::string_view trim_trailing_spaces(std::string_view text) {
  // substr, not an empty view: the result keeps the text's pointer, so that
  // no null pointer reaches a copy of it.
  const std::size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

}  // namespace afb120

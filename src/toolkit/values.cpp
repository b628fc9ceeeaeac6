// Exact amounts and calendar dates of AFB 120 fields, for every subcommand.
#include <algorithm>
#include <array>
#include <cstdio>

#include "input/afb_values.h"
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

int two_digits(std::string_view text) {
  return (text[0] - '0') * 10 + (text[1] - '0');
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
  const char sign = field[13];
  amount.negative = sign == '}' || (sign >= 'J' && sign <= 'R');
  amount.minor = minor;
  if (!is_digit(decimals_field)) return amount;
  amount.decimals = decimals_field - '0';
  amount.valid = true;
  return amount;
}

std::string amount_text(const Amount& amount) {
  // At most 14 digits: the magnitude never overflows, whatever the sign.
  std::uint64_t magnitude = amount.minor < 0
                                ? static_cast<std::uint64_t>(-amount.minor)
                                : static_cast<std::uint64_t>(amount.minor);
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude > 0);
  const auto decimals = static_cast<std::size_t>(std::max(amount.decimals, 0));
  // One digit before the point at least: 5 with two decimals is "0.05".
  while (digits.size() < decimals + 1) digits.push_back('0');
  std::reverse(digits.begin(), digits.end());
  std::string text;
  if (amount.minor < 0 || amount.negative) text.push_back('-');
  text.append(digits, 0, digits.size() - decimals);
  if (decimals > 0) {
    text.push_back('.');
    text.append(digits, digits.size() - decimals, decimals);
  }
  return text;
}

Date decode_date(std::string_view field) {
  Date date{};
  if (field.size() < 6 || !relvex::afb_date_is_well_formed(field.data())) {
    return date;
  }
  date.day = two_digits(field.substr(0, 2));
  date.month = two_digits(field.substr(2, 2));
  date.year = 2000 + two_digits(field.substr(4, 2));
  date.valid = date.month >= 1 && date.month <= 12 && date.day >= 1 &&
               date.day <= days_in_month(date.year, date.month);
  return date;
}

std::string iso_date_text(const Date& date) {
  if (!date.valid) return {};
  std::array<char, 11> text{};
  const int written = std::snprintf(text.data(), text.size(), "%04d-%02d-%02d",
                                    date.year, date.month, date.day);
  if (written != 10) return {};
  return {text.data(), 10};
}

bool is_cfonb_qualifier(std::string_view qualifier) {
  constexpr std::array<std::string_view, 18> QUALIFIERS{
      "LIB", "NPY", "IPY", "NBE", "IBE", "NPO", "IPO", "NBU", "IBU",
      "LCC", "LC2", "LCS", "RCN", "REF", "MMO", "CBE", "CPY", "RUM"};
  return std::find(QUALIFIERS.begin(), QUALIFIERS.end(), qualifier) !=
         QUALIFIERS.end();
}

std::string_view trim_trailing_spaces(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{}
                                       : text.substr(0, end + 1);
}

}  // namespace afb120

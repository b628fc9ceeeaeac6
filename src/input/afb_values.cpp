// AFB amount and date decoding.
#include "input/afb_values.h"

namespace relvex {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct SignedDigit {
  bool negative;
  char digit;
};

// The last character of an amount: "{" and "A".."I" are positive 0..9,
// "}" and "J".."R" negative 0..9. Returns false for anything else.
bool decode_sign_character(char c, SignedDigit* out) {
  if (c == '{')
    *out = {false, '0'};
  else if (c >= 'A' && c <= 'I')
    *out = {false, static_cast<char>(c - 16)};
  else if (c == '}')
    *out = {true, '0'};
  else if (c >= 'J' && c <= 'R')
    *out = {true, static_cast<char>(c - 25)};
  else
    return false;
  return true;
}

}  // namespace

bool afb_amount_is_well_formed(const char* amount) {
  for (int i = 0; i < AFB_AMOUNT_LENGTH - 1; ++i) {
    if (!is_digit(amount[i])) return false;
  }
  SignedDigit last{};
  return decode_sign_character(amount[AFB_AMOUNT_LENGTH - 1], &last);
}

bool afb_amount_is_negative(const char* amount) {
  SignedDigit last{};
  return decode_sign_character(amount[AFB_AMOUNT_LENGTH - 1], &last) &&
         last.negative;
}

bool afb_date_is_well_formed(const char* date) {
  for (int i = 0; i < AFB_DATE_LENGTH; ++i) {
    if (!is_digit(date[i])) return false;
  }
  return true;
}

int afb_amount_to_decimal(char* destination, std::int32_t* length,
                          const char* amount) {
  if (!afb_amount_is_well_formed(amount)) return AFB_MALFORMED;
  SignedDigit last{};
  (void)decode_sign_character(amount[13], &last);
  std::int32_t out = 0;
  if (last.negative) destination[out++] = '-';
  int first = 0;
  while (first < 12 && amount[first] == '0') ++first;
  if (first == 12) {
    destination[out++] = '0';
  } else {
    for (int i = first; i < 12; ++i) destination[out++] = amount[i];
  }
  destination[out++] = '.';
  destination[out++] = amount[12];
  destination[out++] = last.digit;
  destination[out] = '\0';
  *length = out;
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
  destination[0] = date[4];
  destination[1] = date[5];
  destination[2] = date[2];
  destination[3] = date[3];
  destination[4] = date[0];
  destination[5] = date[1];
  return 0;
}

}  // namespace relvex

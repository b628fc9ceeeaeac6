// SPDX-License-Identifier: MIT
// Exact amounts and calendar dates of AFB 120 fields, for every subcommand:
// the input library's decoders, with the calendar and any decimals added.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  static constexpr std::array<int, 12> DAYS{31, 28, 31, 30, 31, 30,
                                            31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return DAYS[static_cast<std::size_t>(month - 1)];
}

// A date is written with four copies of DIGIT_PAIRS and no division by
// ten.
void put_two(char* out, int value) {
  if (value >= 0 && value < 100) {
    std::memcpy(out, DIGIT_PAIRS.data() + 2 * static_cast<std::size_t>(value),
                2);
    return;
  }
  // Only a Date made by hand gets here, as it always did.
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

constexpr std::uint64_t BYTE_ONES = 0x0101010101010101ULL;

std::uint64_t load_word(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// True when every byte is an ASCII digit: its high nibble is 3, and stays 3
// once 6 is added to the low one.
bool all_digits(std::uint64_t word) {
  constexpr std::uint64_t HIGH = 0xF0 * BYTE_ONES;
  constexpr std::uint64_t THREES = 0x30 * BYTE_ONES;
  return (word & HIGH) == THREES &&
         ((word + 0x06 * BYTE_ONES) & HIGH) == THREES;
}

// The number that eight digit values (0-9, the first in the lowest byte)
// write: pairs, then fours, then the eight, each step within its lanes.
std::uint64_t eight_digit_value(std::uint64_t digits) {
  std::uint64_t v = digits * 10 + (digits >> 8);
  v &= 0x00FF00FF00FF00FFULL;
  v = v * 100 + (v >> 16);
  v &= 0x0000FFFF0000FFFFULL;
  v = v * 10000 + (v >> 32);
  return v & 0xFFFFFFFFULL;
}

// An amount's last character; anything but "{", "A".."R" and "}" is
// refused.
using SignEntry = relvex::AmountSignByte;
constexpr const std::array<SignEntry, 256>& SIGN_TABLE =
    relvex::AMOUNT_SIGN_BYTES;

}  // namespace

Amount decode_amount_in_record(const char* record, std::size_t offset,
                               char decimals_field) {
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    // The 13 digits as the last of sixteen bytes, the three before them
    // read as zeros: the field never begins within three bytes of the
    // record's start. Checked and summed in lanes: pairs, fours, eights.
    static_assert(relvex::AFB_AMOUNT_LENGTH == 14);
    const char* const text = record + offset;
    __m128i bytes;
    std::memcpy(&bytes, text - 3, sizeof bytes);
    const __m128i head =
        _mm_setr_epi8(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i zeros = _mm_set1_epi8('0');
    bytes =
        _mm_or_si128(_mm_andnot_si128(head, bytes), _mm_and_si128(head, zeros));
    const __m128i digits = _mm_sub_epi8(bytes, zeros);
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi8(digits, _mm_set1_epi8(9)),
                     _mm_cmplt_epi8(digits, _mm_setzero_si128()));
    const SignEntry sign = SIGN_TABLE[static_cast<unsigned char>(text[13])];
    if (_mm_movemask_epi8(outside) != 0 || !sign.valid) return Amount{};
    const __m128i none = _mm_setzero_si128();
    const __m128i tens = _mm_set1_epi32(0x0001000A);
    const __m128i pairs =
        _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, none), tens),
                        _mm_madd_epi16(_mm_unpackhi_epi8(digits, none), tens));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours),
                                          _mm_set1_epi32(0x00012710));
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    const auto low = static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    const std::uint64_t magnitude =
        (std::uint64_t{high} * 100000000 + low) * 10 + sign.digit;
    Amount amount{};
    const auto minor = static_cast<std::int64_t>(magnitude);
    amount.negative = sign.negative;
    amount.minor = sign.negative ? -minor : minor;
    if (!is_digit(decimals_field)) return amount;
    amount.decimals = decimals_field - '0';
    amount.valid = true;
    return amount;
  }
#endif
  return decode_amount(
      std::string_view(record + offset, relvex::AFB_AMOUNT_LENGTH),
      decimals_field);
}

Amount decode_amount(std::string_view field, char decimals_field) {
  Amount amount{};
  if (field.size() < static_cast<std::size_t>(relvex::AFB_AMOUNT_LENGTH)) {
    return amount;
  }
  const char* const text = field.data();
  if constexpr (std::endian::native != std::endian::little) {
    std::int64_t minor = 0;
    if (relvex::afb_amount_to_minor_units(text, &minor) != 0) return amount;
    amount.negative = relvex::afb_amount_is_negative(text);
    amount.minor = minor;
  } else {
    // Every writer decodes each amount: the 13 digits are checked and read
    // eight at a time, the value afb_amount_to_minor_units gives.
    const std::uint64_t head = load_word(text);
    const std::uint64_t tail = load_word(text + 5);
    const SignEntry sign = SIGN_TABLE[static_cast<unsigned char>(text[13])];
    if (!all_digits(head) || !all_digits(tail) || !sign.valid) return amount;
    // Digits 0-7, then 8-12 with the three that overlap them zeroed.
    const std::uint64_t magnitude =
        (eight_digit_value(head - 0x30 * BYTE_ONES) * 100000 +
         eight_digit_value((tail - 0x30 * BYTE_ONES) &
                           ~std::uint64_t{0xFFFFFF})) *
            10 +
        sign.digit;
    const auto minor = static_cast<std::int64_t>(magnitude);
    amount.negative = sign.negative;
    amount.minor = sign.negative ? -minor : minor;
  }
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
  if (field.size() < static_cast<std::size_t>(relvex::AFB_DATE_LENGTH)) {
    return date;
  }
  if constexpr (std::endian::native != std::endian::little) {
    if (!relvex::afb_date_is_well_formed(field.data())) return date;
    const auto two = [&field](std::size_t at) {
      return (field[at] - '0') * 10 + (field[at + 1] - '0');
    };
    date.day = two(0);
    date.month = two(2);
    date.year = 2000 + two(4);
  } else {
    // The six digits in one word, checked and read a pair at a time, as
    // every writer decodes two or three dates a movement.
    std::uint32_t day_month = 0;
    std::uint16_t year = 0;
    std::memcpy(&day_month, field.data(), sizeof day_month);
    std::memcpy(&year, field.data() + 4, sizeof year);
    constexpr std::uint64_t SIX = 0x0000FFFFFFFFFFFFULL;
    const std::uint64_t word = day_month | std::uint64_t{year} << 32;
    if ((word & (0xF0 * BYTE_ONES & SIX)) != (0x30 * BYTE_ONES & SIX) ||
        ((word + (0x06 * BYTE_ONES & SIX)) & (0xF0 * BYTE_ONES & SIX)) !=
            (0x30 * BYTE_ONES & SIX)) {
      return date;
    }
    const std::uint64_t digits = word - (0x30 * BYTE_ONES & SIX);
    const std::uint64_t pairs = digits * 10 + (digits >> 8);
    date.day = static_cast<int>(pairs & 0xFF);
    date.month = static_cast<int>((pairs >> 16) & 0xFF);
    date.year = 2000 + static_cast<int>((pairs >> 32) & 0xFF);
  }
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

namespace {

// A qualifier's three bytes as one number, the first in the lowest byte.
constexpr std::uint32_t qualifier_key(unsigned char a, unsigned char b,
                                      unsigned char c) {
  return std::uint32_t{a} | std::uint32_t{b} << 8 | std::uint32_t{c} << 16;
}

constexpr std::size_t QUALIFIER_SLOTS = 64;

constexpr std::size_t qualifier_slot(std::uint32_t key, std::uint32_t factor) {
  return static_cast<std::size_t>((key * factor) >> 26) % QUALIFIER_SLOTS;
}

// The first factor that gives every CFONB qualifier a slot of its own.
constexpr std::uint32_t QUALIFIER_FACTOR = [] {
  for (std::uint32_t factor = 0x9E3779B1u;; factor += 2) {
    std::array<bool, QUALIFIER_SLOTS> taken{};
    bool apart = true;
    for (const std::string_view known : COMPLEMENT_QUALIFIERS) {
      const std::size_t slot =
          qualifier_slot(qualifier_key(static_cast<unsigned char>(known[0]),
                                       static_cast<unsigned char>(known[1]),
                                       static_cast<unsigned char>(known[2])),
                         factor);
      apart = apart && !taken[slot];
      taken[slot] = true;
    }
    if (apart) return factor;
  }
}();

// Each slot holds the key of its qualifier, or 0, which no three bytes of
// a record give: a qualifier holds no NUL.
constexpr std::array<std::uint32_t, QUALIFIER_SLOTS> QUALIFIER_TABLE = [] {
  std::array<std::uint32_t, QUALIFIER_SLOTS> table{};
  for (const std::string_view known : COMPLEMENT_QUALIFIERS) {
    const std::uint32_t key =
        qualifier_key(static_cast<unsigned char>(known[0]),
                      static_cast<unsigned char>(known[1]),
                      static_cast<unsigned char>(known[2]));
    table[qualifier_slot(key, QUALIFIER_FACTOR)] = key;
  }
  return table;
}();

}  // namespace

// One complement in two: looked up in a table rather than compared with
// each qualifier.
bool is_cfonb_qualifier(std::string_view qualifier) {
  if (qualifier.size() != 3) return false;
  const std::uint32_t key =
      qualifier_key(static_cast<unsigned char>(qualifier[0]),
                    static_cast<unsigned char>(qualifier[1]),
                    static_cast<unsigned char>(qualifier[2]));
  return key != 0 &&
         QUALIFIER_TABLE[qualifier_slot(key, QUALIFIER_FACTOR)] == key;
}

std::string_view trim_trailing_spaces(std::string_view text) {
  // substr, not an empty view: the result keeps the text's pointer, so that
  // no null pointer reaches a copy of it. Every label and complement is
  // trimmed by the writers: eight bytes at a time from the end, the last
  // one that is not a space found in the first word that holds one.
  std::size_t end = text.size();
  if constexpr (std::endian::native == std::endian::little) {
    while (end >= 8) {
      const std::uint64_t word =
          load_word(text.data() + end - 8) ^ (0x20 * BYTE_ONES);
      if (word != 0) {
        end -= static_cast<std::size_t>(std::countl_zero(word)) / 8;
        return text.substr(0, end);
      }
      end -= 8;
    }
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

}  // namespace afb120

// SPDX-License-Identifier: MIT
// RFC 4180 quoting and the formula guard for the CSV output, composed in
// place in the output's buffer.
#include "export/csv_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "input/afb_values.h"
#include "input/byte_words.h"
#include "toolkit/decimal_text.h"

namespace afb120 {

namespace {

using relvex::all_digits;
using relvex::every_byte;
using relvex::load_word;

constexpr std::uint8_t QUOTED = 1;
constexpr std::uint8_t WIDE = 2;

// The most bytes a field of size bytes takes: every byte a doubled quote,
// the quotes and the guard.
constexpr std::size_t most_bytes(std::size_t size) { return 2 * size + 3; }

// The field at out, which has room for most_bytes(text.size()); returns the
// end.
char* put_text(char* out, std::string_view text, bool guard, bool quoted) {
  if (quoted) *out++ = '"';
  if (guard) *out++ = '\'';
  if (!quoted) {
    // A blank field trimmed is a view with no data, which memcpy may not
    // take.
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  for (const char c : text) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

// The last byte of an AFB amount: '{' and 'A'..'I' are positive 0..9, '}'
// and 'J'..'R' negative 0..9; digit 0 for any other byte, which does not
// decode.
struct SignDigit {
  char digit;
  bool negative;
};

constexpr std::array<SignDigit, 256> SIGN_DIGITS = [] {
  std::array<SignDigit, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const relvex::AmountSignByte& sign = relvex::AMOUNT_SIGN_BYTES[byte];
    if (sign.valid) {
      table[byte] = {static_cast<char>('0' + sign.digit), sign.negative};
    }
  }
  return table;
}();

// The days of each month of a year that is not a leap year, by the two
// digits of the month: none for 00 and 13 to 99.
constexpr std::array<int, 100> MONTH_DAYS{0,  31, 28, 31, 30, 31, 30,
                                          31, 31, 30, 31, 30, 31};

int two_digits(const char* text) {
  return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

bool csv_plain_bytes(const char* bytes, std::size_t size, char separator) {
#if defined(__GNUC__)
  // The last look overlaps the one before it. As signed bytes, a byte past
  // ASCII is below ' ' as a control byte is.
  using Bytes = signed char __attribute__((vector_size(16)));
  const auto mark = static_cast<signed char>(separator);
  Bytes seen{};
  const auto look = [&](std::size_t at) {
    Bytes chunk;
    std::memcpy(&chunk, bytes + at, sizeof chunk);
    seen |= (chunk < ' ') | (chunk == '"') | (chunk == mark);
  };
  for (std::size_t at = 0; at + sizeof(Bytes) < size; at += sizeof(Bytes)) {
    look(at);
  }
  look(size - sizeof(Bytes));
  std::uint64_t halves[2];
  std::memcpy(halves, &seen, sizeof halves);
  return (halves[0] | halves[1]) == 0;
#else
  bool plain = true;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    plain &=
        byte >= 0x20 && byte < 0x80 && byte != '"' && bytes[i] != separator;
  }
  return plain;
#endif
}

char* put_csv_date(char* out, const char* ddmmyy) {
  // Six digits, as two overlapping words of four.
  const auto day_month = load_word<std::uint32_t>(ddmmyy);
  if (!all_digits(day_month) ||
      !all_digits(load_word<std::uint32_t>(ddmmyy + 2))) {
    return out;
  }
  const int day = two_digits(ddmmyy);
  const auto month = static_cast<std::size_t>(two_digits(ddmmyy + 2));
  // The year is 2000 + YY: a leap year exactly when YY is a multiple of 4,
  // which its tens (times 2) and units tell.
  const int leap =
      month == 2 && ((ddmmyy[4] - '0') * 2 + (ddmmyy[5] - '0')) % 4 == 0;
  if (day < 1 || day > MONTH_DAYS[month] + leap) return out;
  if constexpr (std::endian::native == std::endian::little) {
    // "20YY-MM-" as one word, then DD.
    const std::uint64_t head =
        0x3032ULL | std::uint64_t{load_word<std::uint16_t>(ddmmyy + 4)} << 16 |
        0x2DULL << 32 |
        std::uint64_t{load_word<std::uint16_t>(ddmmyy + 2)} << 40 |
        0x2DULL << 56;
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + 8, ddmmyy, 2);
  } else {
    const char iso[10] = {'2',       '0', ddmmyy[4], ddmmyy[5], '-', ddmmyy[2],
                          ddmmyy[3], '-', ddmmyy[0], ddmmyy[1]};
    std::memcpy(out, iso, sizeof iso);
  }
  return out + 10;
}

char* put_csv_amount(char* out, const char* amount, char decimals_field,
                     const CsvOptions& options) {
  const SignDigit last = SIGN_DIGITS[static_cast<unsigned char>(amount[13])];
  if (last.digit == 0 || !all_digits(load_word<std::uint64_t>(amount)) ||
      !all_digits(load_word<std::uint64_t>(amount + 5)) ||
      decimals_field < '0' || decimals_field > '9') {
    *out++ = options.separator;
    return out;
  }
  // The leading zeros of the fourteen digits, counted a word at a time in
  // the field: the sign byte is no '0', which stops the count by the end.
  std::size_t zeros = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const auto first =
        load_word<std::uint64_t>(amount) ^ every_byte<std::uint64_t>('0');
    const auto second =
        load_word<std::uint64_t>(amount + 6) ^ every_byte<std::uint64_t>('0');
    zeros = first != 0
                ? static_cast<std::size_t>(std::countr_zero(first)) / 8
                : 6 + static_cast<std::size_t>(std::countr_zero(second)) / 8;
  } else {
    while (zeros < 13 && amount[zeros] == '0') ++zeros;
  }
  if (zeros == 13 && last.digit == '0') zeros = 14;
  // The digits from the first significant one, and one before the mark at
  // least, as put_decimal_digits writes them; a zero has no minus sign. They
  // are copied from the field in two pieces around the mark, the sign byte
  // then replaced by its digit.
  const auto places = static_cast<std::size_t>(decimals_field - '0');
  const std::size_t mark_at = 14 - places;
  const std::size_t from = std::min(zeros, mark_at - 1);
  const bool quoted = options.decimal_mark == options.separator;
  if (quoted) *out++ = '"';
  if (last.negative && zeros < 14) *out++ = '-';
  std::memcpy(out, amount + from, 16);
  out += mark_at - from;
  if (places > 0) {
    *out++ = options.decimal_mark;
    std::memcpy(out, amount + mark_at, 16);
    out += places;
  }
  out[-1] = last.digit;
  if (quoted) *out++ = '"';
  *out++ = options.separator;
  std::memcpy(out, last.negative ? "debit" : "credit", 6);
  return out + (last.negative ? 5 : 6);
}

bool csv_needs_quotes(std::string_view field, char separator) {
  // Every byte is looked at without an early exit: the loop has no branch,
  // and fields are short, most of them needing no quotes.
  bool needs = false;
  for (const char c : field) {
    needs |= (c == '"') | (c == '\r') | (c == '\n') | (c == separator);
  }
  return needs;
}

void csv_append_text(std::string& out, std::string_view text,
                     const CsvOptions& options) {
  const std::size_t from = out.size();
  out.resize(from + most_bytes(text.size()));
  char* const end = put_text(out.data() + from, text,
                             options.formula_guard && starts_formula(text),
                             csv_needs_quotes(text, options.separator));
  out.resize(static_cast<std::size_t>(end - out.data()));
}

CsvRowWriter::CsvRowWriter(TextOut& out, CsvOptions options)
    : out_(out), options_(options) {
  for (const char c : {'"', '\r', '\n', options.separator}) {
    kinds_[static_cast<unsigned char>(c)] = QUOTED;
  }
  for (std::size_t byte = 0x80; byte < kinds_.size(); ++byte) {
    kinds_[byte] = WIDE;
  }
}

namespace {

void put_field(TextOut& out, std::string_view text, bool guard, bool quoted) {
  const std::size_t most = most_bytes(text.size());
  if (most <= TextOut::CAPACITY) {
    out.advance_to(put_text(out.room(most), text, guard, quoted));
    return;
  }
  // Larger than the buffer can ever hold: byte by byte.
  if (quoted) out.put('"');
  if (guard) out.put('\'');
  for (const char c : text) {
    if (quoted && c == '"') out.put('"');
    out.put(c);
  }
  if (quoted) out.put('"');
}

}  // namespace

void csv_put_field(TextOut& out, std::string_view text,
                   const CsvOptions& options) {
  put_field(out, text, options.formula_guard && starts_formula(text),
            csv_needs_quotes(text, options.separator));
}

void CsvRowWriter::put_field(std::string_view text, bool quoted) {
  separate();
  afb120::put_field(out_, text, options_.formula_guard && starts_formula(text),
                    quoted);
}

void CsvRowWriter::text(std::string_view text) {
  put_field(text, csv_needs_quotes(text, options_.separator));
}

bool CsvRowWriter::ascii_text(std::string_view text) {
  std::uint8_t kinds = 0;
  for (const char c : text) kinds |= kinds_[static_cast<unsigned char>(c)];
  if ((kinds & WIDE) != 0) return false;
  put_field(text, (kinds & QUOTED) != 0);
  return true;
}

void CsvRowWriter::composed(std::string_view fields) {
  separate();
  out_.put(fields);
}

void CsvRowWriter::plain(std::string_view ascii) {
  separate();
  out_.put(ascii);
}

void CsvRowWriter::number(std::uint64_t value) {
  separate();
  char* at = out_.room(20);
  out_.advance_to(std::to_chars(at, at + 20, value).ptr);
}

void CsvRowWriter::amount(std::int64_t minor, int decimals) {
  separate();
  const bool quoted = options_.decimal_mark == options_.separator;
  // The quotes, the sign, and the digits with the mark as
  // put_decimal_digits may write them.
  const auto places = static_cast<std::size_t>(std::max(decimals, 0));
  char* at = out_.room(3 + std::max<std::size_t>(20, places + 1) + 1);
  if (quoted) *at++ = '"';
  if (minor < 0) *at++ = '-';
  at = put_decimal_digits(at, minor_magnitude(minor), decimals,
                          options_.decimal_mark);
  if (quoted) *at++ = '"';
  out_.advance_to(at);
}

void CsvRowWriter::end_row() {
  char* at = out_.room(2);
  *at++ = '\r';
  *at++ = '\n';
  out_.advance_to(at);
  row_started_ = false;
}

void CsvRowWriter::row(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) this->text(text);
  end_row();
}

}  // namespace afb120

// SPDX-License-Identifier: MIT
// RFC 4180 quoting and the formula guard for the CSV output, composed in
// place in the output's buffer.
#include "export/csv_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "toolkit/decimal_text.h"

namespace afb120 {

namespace {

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

}  // namespace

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

void CsvRowWriter::put_field(std::string_view text, bool quoted) {
  separate();
  const bool guard = options_.formula_guard && starts_formula(text);
  const std::size_t most = most_bytes(text.size());
  if (most <= TextOut::CAPACITY) {
    out_.advance_to(put_text(out_.room(most), text, guard, quoted));
    return;
  }
  // Larger than the buffer can ever hold: byte by byte.
  if (quoted) out_.put('"');
  if (guard) out_.put('\'');
  for (const char c : text) {
    if (quoted && c == '"') out_.put('"');
    out_.put(c);
  }
  if (quoted) out_.put('"');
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

// RFC 4180 quoting and the formula guard for the CSV output, composed in
// place in the output's buffer.
#include "export/csv_format.h"

#include <algorithm>
#include <charconv>

#include "toolkit/decimal_text.h"

namespace afb120 {

bool csv_needs_quotes(std::string_view field, char separator) {
  // Every byte is looked at without an early exit: the loop has no branch,
  // and fields are short, most of them needing no quotes.
  bool needs = false;
  for (const char c : field) {
    needs |= (c == '"') | (c == '\r') | (c == '\n') | (c == separator);
  }
  return needs;
}

void CsvRowWriter::text(std::string_view text) {
  separate();
  const bool guard = options_.formula_guard && starts_formula(text);
  const bool quoted = csv_needs_quotes(text, options_.separator);
  if (!quoted) {
    if (guard) out_.put('\'');
    out_.put(text);
    return;
  }
  // The worst case, every byte a doubled quote, and the quotes and guard.
  const std::size_t most = 2 * text.size() + 3;
  if (most > TextOut::CAPACITY) {
    out_.put('"');
    if (guard) out_.put('\'');
    for (const char c : text) {
      if (c == '"') out_.put('"');
      out_.put(c);
    }
    out_.put('"');
    return;
  }
  char* at = out_.room(most);
  *at++ = '"';
  if (guard) *at++ = '\'';
  for (const char c : text) {
    if (c == '"') *at++ = '"';
    *at++ = c;
  }
  *at++ = '"';
  out_.advance_to(at);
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

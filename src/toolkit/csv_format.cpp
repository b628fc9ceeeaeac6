// RFC 4180 quoting and exact decimal text for the CSV output.
#include "toolkit/csv_format.h"

#include <algorithm>
#include <array>

namespace afb120 {

void append_decimal_text(std::string& out, std::int64_t minor, int decimals,
                         char decimal_mark) {
  // Through unsigned arithmetic, so that the most negative value has a
  // magnitude too.
  const auto bits = static_cast<std::uint64_t>(minor);
  std::uint64_t magnitude = minor < 0 ? 0 - bits : bits;
  const auto places = static_cast<std::size_t>(std::max(decimals, 0));
  std::array<char, 20> digits{};  // 2^64 has 20 digits
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (minor < 0) out.push_back('-');
  // One digit before the mark at least: 5 with two decimals is "0.05".
  const std::size_t width = std::max(count, places + 1);
  for (std::size_t i = width; i-- > 0;) {
    if (i + 1 == places) out.push_back(decimal_mark);
    out.push_back(i < count ? digits[i] : '0');
  }
}

void csv_append_field(std::string& out, std::string_view field,
                      char separator) {
  // One pass over the field: find_first_of would search the field once for
  // each of the characters, and this runs for every field of every row.
  const bool quoted =
      std::any_of(field.begin(), field.end(), [separator](char c) {
        return c == '"' || c == '\r' || c == '\n' || c == separator;
      });
  if (!quoted) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void CsvRowWriter::separate() {
  if (row_started_) out_.push_back(options_.separator);
  row_started_ = true;
}

void CsvRowWriter::field(std::string_view text) {
  separate();
  csv_append_field(out_, text, options_.separator);
}

void CsvRowWriter::amount(std::int64_t minor, int decimals) {
  separate();
  std::string text;
  append_decimal_text(text, minor, decimals, options_.decimal_mark);
  csv_append_field(out_, text, options_.separator);
}

void CsvRowWriter::end_row() {
  out_.append("\r\n");
  row_started_ = false;
}

void CsvRowWriter::row(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) field(text);
  end_row();
}

}  // namespace afb120

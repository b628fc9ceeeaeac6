// RFC 4180 quoting for the CSV output.
#include "export/csv_format.h"

#include <algorithm>

#include "toolkit/decimal_text.h"

namespace afb120 {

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

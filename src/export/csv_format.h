// The pieces of afb120's CSV output: RFC 4180 fields and rows, with the
// separator and the decimal mark that French spreadsheets expect as options.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace afb120 {

struct CsvOptions {
  char separator = ',';     // ',' or ';'
  char decimal_mark = '.';  // '.' or ',' (--decimal-comma)
};

// Appends field to out, quoted when it holds the separator, a double quote,
// CR or LF: then it stands between double quotes with each double quote
// doubled. Otherwise it is written as it is. Bytes are not interpreted: a
// UTF-8 field stays UTF-8.
void csv_append_field(std::string& out, std::string_view field,
                      char separator = ',');

// One row at a time: fields separated by the options' separator, the row
// ended by CR LF as RFC 4180 has it. The writer appends to the caller's
// string, which must outlive it.
class CsvRowWriter {
 public:
  CsvRowWriter(std::string& out, CsvOptions options)
      : out_(out), options_(options) {}

  void field(std::string_view text);
  // The amount's decimal text with the options' decimal mark, quoted when
  // that mark is also the separator.
  void amount(std::int64_t minor, int decimals);
  // Ends the row with CR LF; the next field begins a new row.
  void end_row();
  // Each text as a field, then the end of the row: a header row.
  void row(std::initializer_list<std::string_view> texts);

 private:
  void separate();

  std::string& out_;
  CsvOptions options_;
  bool row_started_ = false;
};

}  // namespace afb120

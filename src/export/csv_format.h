// SPDX-License-Identifier: MIT
// The pieces of afb120's CSV output: RFC 4180 fields and rows, with the
// separator and the decimal mark that French spreadsheets expect as options,
// and the guard that keeps a spreadsheet from reading a text as a formula.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "export/text_out.h"

namespace afb120 {

struct CsvOptions {
  char separator = ',';     // ',' or ';'
  char decimal_mark = '.';  // '.' or ',' (--decimal-comma)
  // A text field that a spreadsheet would read as a formula (see
  // starts_formula) gets a leading "'"; off with --no-formula-guard.
  bool formula_guard = true;
  // The document begins with a UTF-8 byte-order mark (--excel), which
  // spreadsheets need to read the text as UTF-8.
  bool byte_order_mark = false;
};

inline constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// True when text begins with a byte that spreadsheets take for the start of
// a formula or that can hide one: '=', '+', '-', '@', a tab or a CR.
[[nodiscard]] constexpr bool starts_formula(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
  }
}

// True when the field must stand between double quotes: it holds the
// separator, a double quote, CR or LF.
[[nodiscard]] bool csv_needs_quotes(std::string_view field, char separator);

// Appends text to out as one field, as CsvRowWriter::text writes it: for
// the fields that many rows share, composed once.
void csv_append_text(std::string& out, std::string_view text,
                     const CsvOptions& options);

// Writes text to out as one field, as CsvRowWriter::text does, without the
// separator before it: for rows composed in place that leave the fast path
// on one field.
void csv_put_field(TextOut& out, std::string_view text,
                   const CsvOptions& options);

// The cells that rows composed in place read straight from a record's
// bytes. Each writes at out with no check of room, and may write scratch
// bytes up to CSV_CELL_SLACK past its end, which the next cell overwrites.
inline constexpr std::size_t CSV_CELL_SLACK = 32;

// True when none of the size bytes (16 at least) is a control byte, a byte
// past ASCII, a double quote or the separator: a text field among them
// then reads alike in every encoding and needs no quotes, and only its
// first byte can ask for the formula guard. One look at the bytes of a
// record's text fields in place of one per field, 16 bytes at a time.
[[nodiscard]] bool csv_plain_bytes(const char* bytes, std::size_t size,
                                   char separator);

// The ISO 8601 date of a DDMMYY field (its six bytes at ddmmyy), as
// format_iso_date writes decode_date's date; nothing when the field is no
// date. Returns the end.
char* put_csv_date(char* out, const char* ddmmyy);

// The amount of a 14-byte AFB amount field at amount with the decimals of
// decimals_field, as CsvRowWriter::amount writes decode_amount's, then the
// separator and its direction ("credit", or "debit" from the sign as
// written); an amount that does not decode gives two empty cells. Returns
// the end; at most CSV_AMOUNT_MOST bytes, scratch included. Reads the
// CSV_AMOUNT_READ bytes from amount on, copying the digits in words: the
// field and the 16 bytes after it, which a 04 holds.
inline constexpr std::size_t CSV_AMOUNT_MOST = 2 * CSV_CELL_SLACK;
inline constexpr std::size_t CSV_AMOUNT_READ = 30;
char* put_csv_amount(char* out, const char* amount, char decimals_field,
                     const CsvOptions& options);

// One row at a time into out: fields separated by the options' separator,
// the row ended by CR LF as RFC 4180 has it. A quoted field stands between
// double quotes with each double quote doubled; bytes are not interpreted,
// so a UTF-8 field stays UTF-8 and control bytes stay as they are. out must
// outlive the writer.
class CsvRowWriter {
 public:
  CsvRowWriter(TextOut& out, CsvOptions options);

  // A field of text: guarded when the options say so and it starts a
  // formula, quoted when it needs it.
  void text(std::string_view text);
  // The same when every byte of text is ASCII, returning true; otherwise
  // writes nothing and returns false, so that the caller decodes it first.
  // One look at each byte tells both.
  [[nodiscard]] bool ascii_text(std::string_view text);
  // Fields already composed (by csv_append_text, numbers, the separator
  // between them), written as they are.
  void composed(std::string_view fields);
  // A field of the program's own ASCII that can neither need quotes nor
  // start a formula (a date, a word); written as it is.
  void plain(std::string_view ascii);
  void number(std::uint64_t value);
  // A number, never guarded, so that a negative amount stays a number: the
  // amount's decimal text with the options' decimal mark, quoted when that
  // mark is also the separator.
  void amount(std::int64_t minor, int decimals);
  // Ends the row with CR LF; the next field begins a new row.
  void end_row();
  // Each text as a field, then the end of the row: a header row.
  void row(std::initializer_list<std::string_view> texts);

 private:
  void separate() {
    if (row_started_) out_.put(options_.separator);
    row_started_ = true;
  }
  void put_field(std::string_view text, bool quoted);

  TextOut& out_;
  CsvOptions options_;
  bool row_started_ = false;
  // For each byte: QUOTED when it makes a field quoted, WIDE past ASCII.
  std::array<std::uint8_t, 256> kinds_{};
};

}  // namespace afb120

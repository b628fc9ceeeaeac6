// SPDX-License-Identifier: MIT
// `afb120 csv`: one row per movement, for spreadsheets and scripts.
#pragma once

#include <span>
#include <string>

#include "export/csv_format.h"
#include "export/format.h"
#include "io/output_buffer.h"
#include "toolkit/statement.h"
#include "toolkit/status.h"
#include "toolkit/text_encoding.h"

namespace afb120 {

struct CsvExportOptions {
  CsvOptions format;  // separator, decimal mark, formula guard, BOM
  TextEncoding encoding = TextEncoding::latin1;
  // The IBAN of each statement, by index; a statement past the end, or an
  // empty text, has none. The toolkit does not compute IBANs itself.
  std::span<const std::string> ibans;
};

// With the options' byte-order mark first, the header row, then one row per
// movement of every statement, in file order, each ended by CR LF:
// statement (its index from 1), bank, branch, account, currency, iban;
// line, operation_date, value_date (ISO 8601; empty when the field is no
// date, which the reader's findings tell), interbank_code, internal_code,
// label, entry_number, reference, amount (signed, exact, with the record's
// own decimals; empty when it does not decode), direction ("credit" or
// "debit", from the sign as written; empty with the amount); complements
// (each "QUALIFIER text" without its trailing spaces, joined by " | ").
// Text fields are trimmed of their trailing spaces and written as UTF-8 read
// in the options' encoding, control bytes kept (a quoted field holds CR and
// LF), with the formula guard of the options; the amount is a number and
// never guarded. No allocation per movement: rows are composed in the
// output's buffer. Returns Status::ok, or Status::write_failed once a write to
// out failed. The caller flushes out.
Status write_csv(const StatementFile& file, const CsvExportOptions& options,
                 relvex::OutputBuffer& out);

// The same document as one text.
[[nodiscard]] std::string csv_text(const StatementFile& file,
                                   const CsvExportOptions& options);

// The options of the format; the text's encoding and the IBAN country come
// from the run's context.
struct CsvFormatOptions {
  // --separator, --decimal-comma, --no-formula-guard; --excel sets ';', the
  // decimal comma and the byte-order mark.
  CsvOptions format;
};

// The format: the header row, then the rows of the statements of every
// file, numbered through the stream; every statement written, the findings
// listed by the frame.
[[nodiscard]] FormatPtr make_csv_format(const CsvFormatOptions& options);

}  // namespace afb120

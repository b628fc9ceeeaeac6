// SPDX-License-Identifier: MIT
// `afb120 json`: a statement file as JSON, ready for jq.
#pragma once

#include <string>

#include "export/format.h"
#include "io/output_buffer.h"
#include "toolkit/statement.h"
#include "toolkit/status.h"
#include "toolkit/text_encoding.h"

namespace afb120 {

// The version of the document's shape, its "format" key. It grows only when
// a key changes or goes; new keys keep it.
// 2 since the records' raw "fields" come only with --raw-fields.
inline constexpr int JSON_FORMAT = 2;

struct JsonFormatOptions {
  // Each record carries "fields" too: every field of its layout as the
  // record holds it, untrimmed (--raw-fields).
  bool raw_fields = false;
};

// Writes one object to out as it goes: "format", "encoding", "framing",
// "statements" (one object per statement: account with its IBAN and RIB
// key, decimals, opening and closing balances, movements with their
// complements, reconciliation) and "findings". Every record carries its
// fields decoded (with options.raw_fields, "fields" beside them, each field
// of its layout as the record holds it); each complement carries "decoded",
// its text read by qualifier.
// Amounts are exact decimal strings ("amount") beside integers in minor
// units ("minor"), each with its record's own decimals; dates are ISO 8601,
// null when the field is not a date. Text is read in encoding and written
// as UTF-8, with JSON's escapes and those of DEL, C1 and the bidi and
// format controls ("\u007f", "\u202e"). Indented by two spaces, as
// nlohmann/json's dump(2) writes it; ends with a line feed. Returns
// Status::ok, or Status::write_failed once a write to out failed. The caller
// flushes out.
Status write_json(const StatementFile& file, relvex::OutputBuffer& out,
                  TextEncoding encoding = TextEncoding::latin1,
                  const JsonFormatOptions& options = {});

// The same document as one text.
[[nodiscard]] std::string json_text(
    const StatementFile& file, TextEncoding encoding = TextEncoding::latin1,
    const JsonFormatOptions& options = {});

// The format: one document per file, in turn (jq reads them as a stream);
// every statement written, the findings in each document.
[[nodiscard]] FormatPtr make_json_format(const JsonFormatOptions& options = {});

}  // namespace afb120

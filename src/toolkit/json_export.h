// `afb120 json`: a statement file as JSON, ready for jq.
#pragma once

#include <string>

#include "io/output_buffer.h"
#include "toolkit/statement.h"

namespace afb120 {

// Writes one object to out as it goes: "framing", "statements" (one object
// per statement: account, decimals, opening and closing balances, movements
// with their complements, reconciliation) and "findings". Amounts are exact
// decimal strings ("amount") beside integers in minor units ("minor"); dates
// are ISO 8601, null when the field is not a date. Bytes that are not UTF-8
// become U+FFFD. Indented by two spaces, as nlohmann/json's dump(2) writes
// it; ends with a line feed. Returns 0, or -1 once a write to out failed.
// The caller flushes out.
[[nodiscard]] int write_json(const StatementFile& file,
                             relvex::OutputBuffer& out);

// The same document as one text.
[[nodiscard]] std::string json_text(const StatementFile& file);

}  // namespace afb120

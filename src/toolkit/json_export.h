// `afb120 json`: a statement file as JSON, ready for jq.
#pragma once

#include <string>

#include "toolkit/statement.h"

namespace afb120 {

// One object: "framing", "statements" (one object per statement: account,
// decimals, opening and closing balances, movements with their complements,
// reconciliation) and "findings". Amounts are exact decimal strings
// ("amount") beside integers in minor units ("minor"); dates are ISO 8601,
// null when the field is not a date. Bytes that are not UTF-8 become U+FFFD.
// Ends with a line feed.
[[nodiscard]] std::string json_text(const StatementFile& file);

}  // namespace afb120

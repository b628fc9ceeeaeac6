// `afb120 show`: a statement file as readable tables, one per statement.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/statement.h"

namespace afb120 {

// The tables of every statement of file, read from file_name: account,
// period, balances, each movement with its complements, and whether the
// statement reconciles; a closing line counts the findings.
[[nodiscard]] std::string show_text(std::string_view file_name,
                                    const StatementFile& file);

}  // namespace afb120

// SPDX-License-Identifier: MIT
// The one helper of the contract: a reason in the words of a finding.
#include "export/format.h"

namespace afb120 {

std::string error_at(const StatementFile& file, std::uint64_t line,
                     std::string_view fallback) {
  for (const Finding& finding : file.findings) {
    if (finding.line == line && finding.severity == Severity::Error) {
      return finding.message;
    }
  }
  return std::string(fallback);
}

}  // namespace afb120

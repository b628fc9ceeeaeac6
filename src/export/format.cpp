// SPDX-License-Identifier: MIT
// The helpers of the contract: a reason in the words of a finding, and the
// verdict that refuses a statement.
#include "export/format.h"

#include <utility>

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

Verdict refused_at(const StatementFile& file, std::uint64_t line,
                   std::string refusal) {
  Verdict verdict;
  verdict.writable = false;
  verdict.line = line;
  verdict.reason = error_at(file, line, refusal);
  if (verdict.reason == refusal) verdict.refusal = std::move(refusal);
  return verdict;
}

}  // namespace afb120

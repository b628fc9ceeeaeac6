// Findings as a compiler reports them: "FILE:LINE: error: ..." lines and a
// summary line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/statement.h"

namespace afb120 {

struct FindingCounts {
  std::size_t errors = 0;
  std::size_t warnings = 0;
};

[[nodiscard]] FindingCounts count_findings(
    const std::vector<Finding>& findings);

// "FILE:LINE: error: MESSAGE\n", or "FILE: error: MESSAGE\n" for a finding on
// the file as a whole (line 0); "warning" for a warning.
[[nodiscard]] std::string finding_line(std::string_view file_name,
                                       const Finding& finding);

// Every finding's line, in order.
[[nodiscard]] std::string findings_text(std::string_view file_name,
                                        const std::vector<Finding>& findings);

// "2 files checked: 1 error, 3 warnings\n".
[[nodiscard]] std::string summary_line(std::size_t files, FindingCounts counts);

}  // namespace afb120

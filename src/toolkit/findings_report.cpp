// Text of findings and of the check summary.
#include "toolkit/findings_report.h"

namespace afb120 {
namespace {

// Any count but 1 takes the plural, so zero reads "0 errors"; word must form its plural with a
// plain "s".
std::string counted(std::size_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) +
         (count == 1 ? "" : "s");
}

}  // namespace

FindingCounts count_findings(const std::vector<Finding>& findings) {
  FindingCounts counts;
  for (const Finding& finding : findings) {
    // Whatever is not an Error counts as a warning, so the two counts together equal the number of
    // findings.
    if (finding.severity == Severity::Error) {
      ++counts.errors;
    } else {
      ++counts.warnings;
    }
  }
  return counts;
}

std::string finding_line(std::string_view file_name, const Finding& finding) {
  std::string line(file_name);
  if (finding.line != 0) {
    line += ':';  // not ":" + std::string: GCC 12 misreports it at -O3
    line += std::to_string(finding.line);
  }
  line += finding.severity == Severity::Error ? ": error: " : ": warning: ";
  line += finding.message;
  line += "\n";
  return line;
}

std::string findings_text(std::string_view file_name,
                          const std::vector<Finding>& findings) {
  // No findings give an empty text, without even a line end.
  std::string text;
  for (const Finding& finding : findings) {
    text += finding_line(file_name, finding);
  }
  return text;
}

std::string summary_line(std::size_t files, FindingCounts counts) {
  return counted(files, "file") +
         " checked: " + counted(counts.errors, "error") + ", " +
         counted(counts.warnings, "warning") + "\n";
}

}  // namespace afb120

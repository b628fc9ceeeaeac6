// SPDX-License-Identifier: MIT
// Escaped lines on a descriptor.
#include "afb120/messages.h"

#include "io/output_file.h"
#include "toolkit/counted.h"

namespace afb120 {

// Adds up the count of each finding, not the number of entries, so one entry with count 12 raises
// its total by 12. Whatever is not an Error goes to the warnings.
FindingCounts count_findings(const std::vector<Finding>& findings) {
  FindingCounts counts;
  for (const Finding& finding : findings) {
    // The line that counts the findings not kept stands for all of them.
    if (finding.severity == Severity::Error) {
      counts.errors += finding.count;
    } else {
      counts.warnings += finding.count;
    }
  }
  return counts;
}

std::string display_name(std::string_view path) {
  return path == "-" ? std::string("<stdin>") : std::string(path);
}

void Printer::put(std::string_view text) {
  // The line feed is added after the escaping; escaped along with the text, it would be printed as
  // a code and the messages would run together.
  std::string out = escaped(text);
  out += '\n';
  if (memory_ != nullptr) {
    *memory_ += out;
  } else if (relvex::write_all(fd_, out.data(), out.size()) != 0) {
    ok_ = false;
  }
}

void Printer::finding(std::string_view name, const Finding& finding) {
  std::string text(name);
  if (finding.line != 0) {
    text += ':';  // not ":" + std::string: GCC 12 misreports it at -O3
    text += std::to_string(finding.line);
  }
  text += finding.severity == Severity::Error ? ": error: " : ": warning: ";
  text += finding.message;
  put(text);
}

void Printer::findings(std::string_view name,
                       const std::vector<Finding>& findings) {
  for (const Finding& f : findings) finding(name, f);
}

void Printer::line(std::string_view text) { put(text); }

// Splits at the line feeds because put would escape them. "a\nb\n" prints a and b: the last feed
// leaves the text empty and ends the loop, so no blank line follows. Empty text prints nothing.
void Printer::lines(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    put(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

void Printer::summary(std::size_t files, FindingCounts counts) {
  put(counted(files, "file") + " checked: " + counted(counts.errors, "error") +
      ", " + counted(counts.warnings, "warning"));
}

}  // namespace afb120

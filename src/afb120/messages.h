// SPDX-License-Identifier: MIT
// The one printer of afb120's messages: findings as a compiler reports them
// ("FILE:LINE: error|warning: MESSAGE"), the lines of the program's own
// wording, and the check summary. Every byte outside printable ASCII
// (0x20-0x7E) of what it prints is shown as \xNN, so no byte of a statement
// or a path reaches the terminal as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/statement.h"
#include "toolkit/text_encoding.h"

namespace afb120 {

struct FindingCounts {
  std::size_t errors = 0;
  std::size_t warnings = 0;
};

[[nodiscard]] FindingCounts count_findings(
    const std::vector<Finding>& findings);

// The name a path has in messages: "<stdin>" for "-".
[[nodiscard]] std::string display_name(std::string_view path);

// Writes to a descriptor it does not own, one write per line, or appends to
// a string (for tests). A lost write is remembered: ok() turns false, and
// the run must not report success.
class Printer {
 public:
  explicit Printer(int fd) : fd_(fd) {}
  explicit Printer(std::string* memory) : memory_(memory) {}

  // "NAME:LINE: error: MESSAGE", or "NAME: error: MESSAGE" for line 0;
  // "warning" for a warning.
  void finding(std::string_view name, const Finding& finding);
  void findings(std::string_view name, const std::vector<Finding>& findings);
  void error(std::string_view name, std::string_view message) {
    finding(name, {0, Severity::Error, std::string(message)});
  }

  // A line of the program's own words, as given (a line feed is added).
  void line(std::string_view text);

  // Text of several lines (a parser's message), each line escaped.
  void lines(std::string_view text);

  // "2 files checked: 1 error, 3 warnings".
  void summary(std::size_t files, FindingCounts counts);

  [[nodiscard]] bool ok() const { return ok_; }

 private:
  void put(std::string_view text);

  int fd_ = -1;
  std::string* memory_ = nullptr;
  bool ok_ = true;
};

}  // namespace afb120

// SPDX-License-Identifier: MIT
// One conversion in memory, checked against interchange_check.
#include "conversion_invariants.h"

#include <string>

#include "convert/conversion.h"
#include "convert/diagnostics.h"
#include "interchange_check.h"

namespace relvex::hostile {

namespace {

// The words for the user: for a failure exactly one line naming the cause,
// then, for an input refused for its size, at most one hint line; never a
// control byte from the statement.
std::string diagnostic_fault(const RunReport& report,
                             std::uint64_t record_count) {
  // Records are numbered from 1, so the last valid number equals the count; 0 blames no record and
  // passes. The count is rounded down, so an incomplete last record cannot be blamed.
  if (report.failed_record > record_count) {
    return "the report blames record " + std::to_string(report.failed_record) +
           " of " + std::to_string(record_count);
  }
  const std::string text = describe_run(report, "in.afb", "out.edi");
  if (report.result != RESULT_OK) {
    const std::size_t first_end = text.find('\n');
    if (text.empty() || first_end == std::string::npos) {
      return "a failure is not described in a line: " + text;
    }
    const std::string_view rest = std::string_view(text).substr(first_end + 1);
    constexpr std::string_view HINT = "relvex: hint: ";
    const bool hint_allowed = report.cause == RunCause::INPUT_NOT_WHOLE_RECORDS;
    // The hint's first line feed must be its last byte, which rules out both a second hint line
    // and a hint without an end.
    if (!rest.empty() &&
        (!hint_allowed || rest.substr(0, HINT.size()) != HINT ||
         rest.find('\n') != rest.size() - 1)) {
      return "a failure is not described in one line and at most a hint: " +
             text;
    }
  }
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes below
    // 0x20; the cast keeps UTF-8 text allowed.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7f) {
      return "a control byte reaches standard error: " + text;
    }
  }
  return {};
}

// Movement records (as movement_records_in counts them) whose label,
// positions 49 to 79, holds a zero byte.
std::uint64_t labels_with_zero_byte(std::string_view statement) {
  const std::size_t count = statement.size() / 120;
  std::uint64_t labels = 0;
  // Starts after the opening record and stops at the closing one, since later records are not
  // converted and their labels must not count. A statement of fewer than two records gives 0.
  for (std::size_t i = 1; i < count; ++i) {
    const std::string_view record = statement.substr(i * 120, 120);
    if (record[1] == '7') break;
    if (record[1] == '4' &&
        record.substr(48, 31).find('\0') != std::string_view::npos) {
      ++labels;
    }
  }
  return labels;
}

}  // namespace

std::string conversion_fault(std::string_view statement) {
  // A fixed time makes the output depend on the statement alone, so a fault found once can be
  // replayed.
  const Timestamp timestamp{"20240315140509"};
  std::string output;
  const RunReport report =
      convert_statement_in_memory(statement, &output, timestamp);
  const std::string words = diagnostic_fault(report, statement.size() / 120);
  if (!words.empty()) return words;
  // A failed run ends here: its output is checked as a partial one, and the counts below are
  // compared only after a success.
  if (report.result != RESULT_OK) {
    if (report.cause == RunCause::NONE) return "a failure without a cause";
    return partial_output_fault(output);
  }
  if (report.cause != RunCause::NONE) return "a success with a cause";
  const std::uint64_t movements = movement_records_in(statement);
  if (report.movements != movements) {
    return "the report counts " + std::to_string(report.movements) +
           " movements for " + std::to_string(movements) + " records";
  }
  // Eleven segments are there whatever the statement holds, and each movement adds six: 3
  // movements give 11 + 18 = 29.
  if (report.segments != static_cast<std::int64_t>(11 + 6 * movements)) {
    return "the report counts " + std::to_string(report.segments) +
           " segments for " + std::to_string(movements) + " movements";
  }
  if (report.zero_byte_labels != labels_with_zero_byte(statement)) {
    return "the report counts " + std::to_string(report.zero_byte_labels) +
           " labels with a zero byte";
  }
  return interchange_fault(output, movements);
}

}  // namespace relvex::hostile

// SPDX-License-Identifier: MIT
// The findings of one file as the reader gathers them: each kind kept for
// its first FINDINGS_KEPT_PER_KIND occurrences, then counted without its
// text being composed, so that a file of millions of bad records costs a
// few hundred messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/finding_kind.h"
#include "toolkit/statement.h"

namespace afb120 {

// Adds to the findings, and to the left-out records, of a file. The first
// FINDINGS_KEPT_PER_KIND of each kind are kept as they come; the next one
// leaves a place, in line order, for the line that finish() writes there:
// "... and N more like this (KIND)", counting it and every one after it.
class FindingList {
 public:
  FindingList(std::vector<Finding>& findings, std::vector<LeftOut>& left_out)
      : findings_(findings), left_out_(left_out) {}

  // A finding of kind at line; its message is composed only if it is kept.
  void report(FindingKind kind, std::uint64_t line, Severity severity,
              ComposeMessage compose);
  // An error on a record that the reader left out: kept, it is also marked
  // in the left-out records with the same words.
  void leave_out(FindingKind kind, std::uint64_t line, ComposeMessage compose);
  // A finding whose message is composed already (a folded warning).
  void add(FindingKind kind, Finding&& finding);
  // Writes the counting lines; call once, after the last finding.
  void finish();

 private:
  static constexpr std::size_t NONE = SIZE_MAX;
  struct Tally {
    std::uint64_t seen = 0;
    std::size_t finding_at = NONE;   // of the counting line in findings
    std::size_t left_out_at = NONE;  // and in left_out, if marked there
  };
  // Counts one of kind; false when it is past the ones kept.
  bool keeps(FindingKind kind, std::uint64_t line, Severity severity,
             bool left_out);

  std::vector<Finding>& findings_;
  std::vector<LeftOut>& left_out_;
  std::array<Tally, FINDING_KIND_COUNT> tallies_{};
};

}  // namespace afb120

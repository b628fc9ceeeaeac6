// SPDX-License-Identifier: MIT
// Checks across records and statements that `afb120 check` reports as
// warnings, over plain values so that any statement model can feed them:
// continuity between one account's statements, movements dated outside
// their statement's period, complements whose header differs from their
// movement's, and the folding of repeated findings into one message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/finding_kind.h"

namespace afb120 {

// A calendar day as the number YYYYMMDD (20240301), so that days compare as
// numbers; 0 for a date that did not decode, which no check compares.
using DayKey = std::int32_t;

[[nodiscard]] constexpr DayKey day_key(int year, int month, int day) {
  return year * 10000 + month * 100 + day;
}

// "2024-03-01" of a day key; "?" for 0.
[[nodiscard]] std::string day_text(DayKey day);

// A warning and the line it is reported at (0: the file as a whole).
struct CheckWarning {
  std::uint64_t line = 0;
  std::string message;
  FindingKind kind = FindingKind::outside_period;  // set by every check
};

// What continuity needs of one statement. A balance whose amount did not
// decode has its flag false; a statement without its 07 has closing_known
// false and closing_date 0.
struct StatementBounds {
  // Equal for the statements of one account: the caller's choice of fields
  // (bank, branch, account number, currency).
  std::string_view account;
  DayKey opening_date = 0;
  bool opening_known = false;
  std::int64_t opening_minor = 0;
  DayKey closing_date = 0;
  bool closing_known = false;
  std::int64_t closing_minor = 0;
  int decimals = 2;              // of both balances
  std::uint64_t first_line = 0;  // the line of its opening balance (01)
};

// Warnings, in statement order, each at the statement's first line:
// - a statement that closes before it opens;
// - a statement that opens before the previous statement of its account
//   closes (the same day continues it);
// - an opening balance other than the previous statement's closing balance
//   of the same account, compared when both decode with the same decimals.
// Each kind at most once per statement. Past the first worded_per_kind of
// a kind, a warning comes with no message, for a caller that only counts.
[[nodiscard]] std::vector<CheckWarning> check_continuity(
    std::span<const StatementBounds> statements,
    std::size_t worded_per_kind = SIZE_MAX);

// A movement's operation date and its line.
struct DatedLine {
  DayKey date = 0;
  std::uint64_t line = 0;
};

struct PeriodCount {
  std::size_t outside = 0;       // movements dated outside the period
  std::uint64_t first_line = 0;  // of the first of them, 0 when none
  DayKey first_date = 0;
};

// The movements whose date lies outside [opening, closing], both days
// included. None are counted when either date is 0 or the statement closes
// before it opens (check_continuity reports that), nor those whose own date
// is 0.
[[nodiscard]] PeriodCount count_outside_period(
    DayKey opening, DayKey closing, std::span<const DatedLine> movements);

// One warning at the first such movement's line, or nullopt when none is.
[[nodiscard]] std::optional<CheckWarning> period_warning(
    DayKey opening, DayKey closing, std::span<const DatedLine> movements);

// The same warning from a count already made (in parts, say, so that no
// statement's dates are held at once).
[[nodiscard]] std::optional<CheckWarning> period_count_warning(
    DayKey opening, DayKey closing, const PeriodCount& count);

// The header fields that a complement (05) repeats from its movement (04),
// as the records hold them.
struct RepeatedHeader {
  std::string_view operation_date;  // DDMMYY
  std::string_view bank_code;
  std::string_view branch_code;
  std::string_view account_number;
  std::string_view interbank_code;
};

// "complement's operation date '060324', bank code '15489' differ from its
// movement's ('050324', '15589')", naming only the fields that differ;
// nullopt when none does.
[[nodiscard]] std::optional<std::string> complement_header_difference(
    const RepeatedHeader& movement, const RepeatedHeader& complement);

// The findings that a file repeats on many lines.
enum class RepeatedKind {
  blank_line,         // once per file
  bank_code,          // a record's bank code differs from the 01's
  branch_code,        // a record's branch code differs from the 01's
  complement_header,  // a complement's header differs from its movement's
  supplied_currency,  // --currency stood in for a blank currency
  supplied_decimals,  // --decimals stood in for a blank number of decimals
};

// Gathers repeated findings and gives one warning per kind and statement
// (per file for blank lines) with their count and first line.
class FindingAggregator {
 public:
  // One finding of kind on line, in statement (an index; ignored for blank
  // lines). message is the finding as it reads alone; only the first one of
  // each kind and statement is kept.
  void add(RepeatedKind kind, std::size_t statement, std::uint64_t line,
           std::string_view message);
  // The same, composing the message only when it is kept: when this is the
  // first of its kind in the statement (the first line for blank lines),
  // and fewer than FINDINGS_KEPT_PER_KIND statements told this kind before.
  // Past those, the warning is counted without its words.
  void add(RepeatedKind kind, std::size_t statement, std::uint64_t line,
           ComposeMessage compose);
  // Counts one more finding of kind on line when that kind already came in
  // that statement, and returns true; false, counting nothing, when it is
  // the first: then add it with its message. Lets a caller that meets
  // findings in line order skip composing messages it would not keep.
  [[nodiscard]] bool add_again(RepeatedKind kind, std::size_t statement,
                               std::uint64_t line);

  // One warning per kind and statement, ordered by first line, at that
  // line: the first message alone when it came once, otherwise followed by
  // " (N blank lines in the file, first at line L)", or "(N records with a
  // differing bank code in this statement, first at line L)" and the like;
  // an empty message for a warning past those kept of its kind.
  [[nodiscard]] std::vector<CheckWarning> warnings() const;

 private:
  struct Group {
    RepeatedKind kind;
    std::uint64_t first_line;
    std::size_t count;
    std::string first_message;
  };
  std::map<std::pair<RepeatedKind, std::size_t>, std::size_t> index_;
  std::vector<Group> groups_;
  std::array<std::size_t, 6> groups_of_kind_{};
  // Of each kind, the group add_again found last: groups never move in
  // groups_, nor leave it.
  static constexpr std::size_t NO_GROUP = SIZE_MAX;
  struct Last {
    std::size_t statement = 0;
    std::size_t group = NO_GROUP;
  };
  std::array<Last, 6> last_of_kind_{};
};

}  // namespace afb120

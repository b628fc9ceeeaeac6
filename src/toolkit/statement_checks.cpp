// SPDX-License-Identifier: MIT
// Continuity, period and header checks, and the folding of repeated findings.
#include "toolkit/statement_checks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "toolkit/decimal_text.h"

namespace afb120 {
namespace {

std::string amount_of(std::int64_t minor, int decimals) {
  std::string text;
  append_decimal_text(text, minor, decimals);
  return text;
}

// " on 2024-03-01", or nothing for a date that did not decode.
std::string on_day(DayKey day) {
  return day == 0 ? std::string() : " on " + day_text(day);
}

std::string line_text(std::uint64_t line) {
  return "line " + std::to_string(line);
}

// Subtracts only after showing that the result fits, since signed overflow is undefined. The bound
// is moved by b on the side where that sum cannot itself overflow: for a = LOW and b = 1, a < LOW
// + 1 holds and nullopt comes back.
std::optional<std::int64_t> difference(std::int64_t a, std::int64_t b) {
  constexpr std::int64_t LOW = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t HIGH = std::numeric_limits<std::int64_t>::max();
  if ((b > 0 && a < LOW + b) || (b < 0 && a > HIGH + b)) return std::nullopt;
  return a - b;
}

// Appended piece by piece: GCC 12 at -O3 sees a false overlap in
// "'" + std::string(text) + "'" (-Wrestrict).
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('\'');
  out.append(text);
  out.push_back('\'');
  return out;
}

// What "N ... in this statement" counts, for each kind.
std::string_view counted(RepeatedKind kind) {
  switch (kind) {
    case RepeatedKind::blank_line: return "blank lines";
    case RepeatedKind::bank_code: return "records with a differing bank code";
    case RepeatedKind::branch_code:
      return "records with a differing branch code";
    case RepeatedKind::complement_header:
      return "complements whose header differs from their movement's";
    case RepeatedKind::supplied_currency:
      return "records with a blank currency";
    case RepeatedKind::supplied_decimals:
      return "records with a blank number of decimals";
  }
  // Reached only by a value that is none of the enumerators, as each of them returns above. A new
  // kind needs its own case here and in kind_of.
  return "findings";
}

FindingKind kind_of(RepeatedKind kind) {
  switch (kind) {
    case RepeatedKind::blank_line: return FindingKind::blank_line;
    case RepeatedKind::bank_code: return FindingKind::bank_code;
    case RepeatedKind::branch_code: return FindingKind::branch_code;
    case RepeatedKind::complement_header: return FindingKind::complement_header;
    case RepeatedKind::supplied_currency: return FindingKind::supplied_currency;
    case RepeatedKind::supplied_decimals: return FindingKind::supplied_decimals;
  }
  return FindingKind::bank_code;
}

}  // namespace

std::string day_text(DayKey day) {
  if (day == 0) return "?";
  // Even the longest text that a 32-bit day can give, 15 characters for the lowest negative value,
  // fits with its terminator, so written never exceeds what the buffer holds.
  std::array<char, 16> text{};
  // Division takes the key apart: 20240301 / 10000 is 2024, 20240301 / 100 % 100 is 3 and 20240301
  // % 100 is 1, padded to 2024-03-01.
  const int written = std::snprintf(text.data(), text.size(), "%04d-%02d-%02d",
                                    day / 10000, day / 100 % 100, day % 100);
  if (written <= 0) return "?";
  return {text.data(), static_cast<std::size_t>(written)};
}

// One pass in the order of the span, which alone decides what "previous" means: dates are never
// sorted. The map holds views and pointers into the caller's data, which must stay in place during
// the call.
std::vector<CheckWarning> check_continuity(
    std::span<const StatementBounds> statements, std::size_t worded_per_kind) {
  std::vector<CheckWarning> warnings;
  std::array<std::size_t, 3> worded{};  // of each kind below, so far
  // A warning of the kind numbered which, worded by compose while fewer
  // than worded_per_kind of its kind came.
  auto warn = [&](std::size_t which, FindingKind kind, std::uint64_t line,
                  const auto& compose) {
    // The counter rises for wordless warnings too. With worded_per_kind at 2, the old values 0 and
    // 1 call compose, and from the third on the warning carries only its line and kind.
    warnings.push_back(
        {line, worded[which]++ < worded_per_kind ? compose() : std::string(),
         kind});
  };
  // The last statement seen of each account.
  std::map<std::string_view, const StatementBounds*> previous_of;
  for (const StatementBounds& statement : statements) {
    const std::uint64_t line = statement.first_line;
    // Both dates must be known: a missing closing date is 0, which would otherwise compare as
    // earlier than any opening date.
    if (statement.opening_date != 0 && statement.closing_date != 0 &&
        statement.closing_date < statement.opening_date) {
      warn(0, FindingKind::closes_before_opens, line, [&] {
        return "the statement closes on " + day_text(statement.closing_date) +
               ", before it opens on " + day_text(statement.opening_date);
      });
    }
    auto found = previous_of.find(statement.account);
    if (found != previous_of.end()) {
      const StatementBounds& previous = *found->second;
      // Strictly earlier, so a statement that opens on the very day the previous one closed gives
      // no warning.
      if (statement.opening_date != 0 && previous.closing_date != 0 &&
          statement.opening_date < previous.closing_date) {
        warn(1, FindingKind::opens_before_previous, line, [&] {
          return "the statement opens on " + day_text(statement.opening_date) +
                 ", before the previous statement of this account (" +
                 line_text(previous.first_line) + ") closes on " +
                 day_text(previous.closing_date);
        });
      }
      // Minor units compare only at equal decimals: 1000 is 10.00 with two decimals but 1.000 with
      // three.
      if (statement.opening_known && previous.closing_known &&
          statement.decimals == previous.decimals &&
          statement.opening_minor != previous.closing_minor) {
        warn(2, FindingKind::opening_not_continued, line, [&] {
          std::string message =
              "opening balance " +
              amount_of(statement.opening_minor, statement.decimals) +
              on_day(statement.opening_date) +
              " does not continue the previous statement of this account (" +
              line_text(previous.first_line) + "), which closed at " +
              amount_of(previous.closing_minor, previous.decimals) +
              on_day(previous.closing_date);
          // The gap is signed, opening less previous closing: 1200 after 1000 gives 200. When it
          // does not fit 64 bits the warning still goes out, without the difference.
          if (const auto gap =
                  difference(statement.opening_minor, previous.closing_minor)) {
            message +=
                " (difference " + amount_of(*gap, statement.decimals) + ")";
          }
          return message;
        });
      }
    }
    // Set after the checks, or the statement would be compared with itself. A statement without a
    // closing balance is stored as well, so the next one of its account finds nothing to compare
    // and does not reach back to an older one.
    previous_of[statement.account] = &statement;
  }
  return warnings;
}

PeriodCount count_outside_period(DayKey opening, DayKey closing,
                                 std::span<const DatedLine> movements) {
  PeriodCount count;
  // Without a usable period the count stays zero, which period_count_warning turns into no
  // warning.
  if (opening == 0 || closing == 0 || closing < opening) return count;
  for (const DatedLine& movement : movements) {
    // An undecoded date is 0, below every opening date, and would be counted as outside without
    // this test.
    if (movement.date == 0) continue;
    if (movement.date >= opening && movement.date <= closing) continue;
    // "First" follows the order of the span, not the calendar. For March 2024, the dates 20240402
    // and then 20240229 give outside = 2 and first_date = 20240402.
    if (count.outside++ == 0) {
      count.first_line = movement.line;
      count.first_date = movement.date;
    }
  }
  return count;
}

std::optional<CheckWarning> period_warning(
    DayKey opening, DayKey closing, std::span<const DatedLine> movements) {
  return period_count_warning(
      opening, closing, count_outside_period(opening, closing, movements));
}

// Words the count as given, without testing it against the dates again: the caller must pass the
// same opening and closing days it counted with.
std::optional<CheckWarning> period_count_warning(DayKey opening, DayKey closing,
                                                 const PeriodCount& count) {
  if (count.outside == 0) return std::nullopt;
  const std::string period = "the statement's period from " +
                             day_text(opening) + " to " + day_text(closing);
  if (count.outside == 1) {
    return CheckWarning{count.first_line,
                        "operation date " + day_text(count.first_date) +
                            " lies outside " + period,
                        FindingKind::outside_period};
  }
  return CheckWarning{count.first_line,
                      std::to_string(count.outside) +
                          " movements have an operation date outside " +
                          period + " (first at " + line_text(count.first_line) +
                          ": " + day_text(count.first_date) + ")",
                      FindingKind::outside_period};
}

// Compares the fields byte for byte, so a blank differs from a written value. A caller that wants
// blanks ignored must first fill them from the movement, as Reader::check_complement_header does.
std::optional<std::string> complement_header_difference(
    const RepeatedHeader& movement, const RepeatedHeader& complement) {
  struct Field {
    std::string_view name;
    std::string_view movement;
    std::string_view complement;
  };
  const std::array<Field, 5> fields{{
      {"operation date", movement.operation_date, complement.operation_date},
      {"bank code", movement.bank_code, complement.bank_code},
      {"branch code", movement.branch_code, complement.branch_code},
      {"account number", movement.account_number, complement.account_number},
      {"interbank code", movement.interbank_code, complement.interbank_code},
  }};
  std::string names;
  std::string expected;
  std::size_t differing = 0;
  // Both lists grow in step, so the nth value in the brackets is what the movement holds for the
  // nth field named.
  for (const Field& field : fields) {
    if (field.movement == field.complement) continue;
    if (differing++ > 0) {
      names += ", ";
      expected += ", ";
    }
    names += std::string(field.name) + " " + quoted(field.complement);
    expected += quoted(field.movement);
  }
  if (differing == 0) return std::nullopt;
  return "complement's " + names + (differing > 1 ? " differ" : " differs") +
         " from its movement's (" + expected + ")";
}

void FindingAggregator::add(RepeatedKind kind, std::size_t statement,
                            std::uint64_t line, std::string_view message) {
  // Blank lines are counted over the whole file.
  if (kind == RepeatedKind::blank_line) statement = 0;
  // The index stored for a new group is the present size of groups_, which is right only because
  // the group is pushed next, before anything else can grow the vector.
  const auto [found, inserted] =
      index_.try_emplace({kind, statement}, groups_.size());
  if (inserted) {
    groups_.push_back({kind, line, 1, std::string(message)});
    ++groups_of_kind_[static_cast<std::size_t>(kind)];
    return;
  }
  Group& group = groups_[found->second];
  ++group.count;
  if (line < group.first_line) {
    group.first_line = line;
    group.first_message = std::string(message);
  }
}

void FindingAggregator::add(RepeatedKind kind, std::size_t statement,
                            std::uint64_t line, ComposeMessage compose) {
  // Repeats end here, before any message is composed. A false means either that the group does not
  // exist yet or that this line comes before its first one; the lookup below tells the two apart.
  if (add_again(kind, statement, line)) return;
  const bool file_wide = kind == RepeatedKind::blank_line;
  const bool first_of_statement =
      !index_.contains({kind, file_wide ? 0 : statement});
  // The limit applies to new groups only, and groups_of_kind_ counts the wordless ones too, so
  // once it is reached each later statement of this kind is stored without words.
  if (first_of_statement && groups_of_kind_[static_cast<std::size_t>(kind)] >=
                                FINDINGS_KEPT_PER_KIND) {
    // The empty view selects the overload that takes a ready message, and warnings() knows a
    // wordless group by that empty text.
    add(kind, statement, line, std::string_view());
    return;
  }
  add(kind, statement, line, compose());
}

bool FindingAggregator::add_again(RepeatedKind kind, std::size_t statement,
                                  std::uint64_t line) {
  if (kind == RepeatedKind::blank_line) statement = 0;
  // Nearly every call is of the group of the call before it.
  Last& last = last_of_kind_[static_cast<std::size_t>(kind)];
  // The remembered group serves only for the same statement. A failed lookup leaves it as it was,
  // and it stays valid because positions in groups_ do not change.
  if (last.group == NO_GROUP || last.statement != statement) {
    const auto found = index_.find({kind, statement});
    if (found == index_.end()) return false;
    last = {statement, found->second};
  }
  Group& group = groups_[last.group];
  // An earlier line than the first needs its message: add() takes it.
  if (line < group.first_line) return false;
  ++group.count;
  return true;
}

std::vector<CheckWarning> FindingAggregator::warnings() const {
  std::vector<CheckWarning> warnings;
  for (const Group& group : groups_) {
    // A copy, so that the stored message stays without its suffix and a later call gives the same
    // text.
    std::string message = group.first_message;
    // A group past those kept of its kind has no words: only counted.
    if (group.count > 1 && !message.empty()) {
      const bool file_wide = group.kind == RepeatedKind::blank_line;
      message += " (" + std::to_string(group.count) + " " +
                 std::string(counted(group.kind)) +
                 (file_wide ? " in the file" : " in this statement") +
                 ", first at " + line_text(group.first_line) + ")";
    }
    warnings.push_back(
        {group.first_line, std::move(message), kind_of(group.kind)});
  }
  // Groups are in order of creation, not of line, since an earlier line may have replaced a
  // group's first. The stable sort keeps creation order between warnings on one line, such as a
  // bank code and a branch code that differ in the same record.
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const CheckWarning& a, const CheckWarning& b) {
                     return a.line < b.line;
                   });
  return warnings;
}

}  // namespace afb120

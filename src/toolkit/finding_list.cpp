// SPDX-License-Identifier: MIT
// Findings kept per kind, and counted past what is kept.
#include "toolkit/finding_list.h"

#include <utility>

namespace afb120 {
namespace {

// Only ever added to, by the one thread that reads.
std::size_t composed_count = 0;

}  // namespace

// The names are nouns that fit inside the parentheses of the line finish() writes. There is no
// default, so a compiler can point out a kind added without a name; the return after the switch
// serves values outside the enumeration.
std::string_view finding_kind_name(FindingKind kind) {
  switch (kind) {
    case FindingKind::not_records_nor_lines: return "neither records nor lines";
    case FindingKind::line_feed_in_crlf: return "LF line end in a CR LF file";
    case FindingKind::crlf_in_lf: return "CR LF line end in an LF file";
    case FindingKind::long_line: return "line longer than 120";
    case FindingKind::short_line: return "line padded with spaces";
    case FindingKind::byte_order_mark: return "UTF-8 byte-order mark";
    case FindingKind::utf16_text: return "UTF-16 text";
    case FindingKind::malformed_amount: return "malformed amount";
    case FindingKind::decimals_not_digit:
      return "number of decimals not a digit";
    case FindingKind::balance_date: return "balance date not a calendar date";
    case FindingKind::operation_date:
      return "operation date not a calendar date";
    case FindingKind::value_date: return "value date not a calendar date";
    case FindingKind::label_bytes: return "label outside printable ASCII";
    case FindingKind::complement_bytes:
      return "complement outside printable ASCII";
    case FindingKind::account_differs: return "differing account number";
    case FindingKind::currency_differs: return "differing currency";
    case FindingKind::decimals_differ: return "differing number of decimals";
    case FindingKind::blank_currency_and_decimals:
      return "blank currency and number of decimals";
    case FindingKind::blank_currency: return "blank currency";
    case FindingKind::blank_decimals: return "blank number of decimals";
    case FindingKind::complement_qualifier:
      return "complement qualifier not CFONB";
    case FindingKind::opening_inside_statement:
      return "opening balance inside a statement";
    case FindingKind::movement_outside_statement:
      return "movement outside a statement";
    case FindingKind::complement_without_movement:
      return "complement with no movement";
    case FindingKind::closing_outside_statement:
      return "closing balance outside a statement";
    case FindingKind::unknown_record_code: return "unknown record code";
    case FindingKind::not_reconciled:
      return "statement that does not reconcile";
    case FindingKind::beyond_exact_range:
      return "statement beyond the exact range";
    case FindingKind::not_closed: return "statement with no closing balance";
    case FindingKind::outside_period: return "movements outside the period";
    case FindingKind::closes_before_opens:
      return "statement that closes before it opens";
    case FindingKind::opens_before_previous:
      return "statement that opens before the previous one closes";
    case FindingKind::opening_not_continued:
      return "opening balance that does not continue";
    case FindingKind::no_statement: return "no statement";
    case FindingKind::blank_line: return "blank lines";
    case FindingKind::bank_code: return "differing bank code";
    case FindingKind::branch_code: return "differing branch code";
    case FindingKind::complement_header: return "differing complement header";
    case FindingKind::supplied_currency: return "supplied currency";
    case FindingKind::supplied_decimals: return "supplied number of decimals";
  }
  return "finding";
}

std::string grouped_count(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  text.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A space goes in wherever a multiple of three digits remains. For 17899900 that is before the
    // third and the sixth digit, giving "17 899 900"; the test on i keeps "899" from starting with
    // a space.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
    text += digits[i];
  }
  return text;
}

std::string ComposeMessage::operator()() const {
  // The one place where the counter moves, so a message built without going through this operator
  // is not counted.
  ++composed_count;
  return call_(object_);
}

std::size_t finding_messages_composed() { return composed_count; }

// Counts the finding and tells whether the caller should store it. The first 100 of a kind are
// kept; the 101st puts an entry without a message in the list, and later ones only raise the
// tally. The caller must ask exactly once per finding, since each call counts.
bool FindingList::keeps(FindingKind kind, std::uint64_t line, Severity severity,
                        bool left_out) {
  Tally& tally = tallies_[static_cast<std::size_t>(kind)];
  if (++tally.seen <= FINDINGS_KEPT_PER_KIND) return true;
  // Equality, not "greater than", so that a kind gets a single counting line however many findings
  // follow.
  if (tally.seen == FINDINGS_KEPT_PER_KIND + 1) {
    // The place of the counting line, at the first one not kept.
    tally.finding_at = findings_.size();
    // Takes the line and severity of the 101st finding; finish() fills in the message once the
    // total is known. The tally remembers an index, which stays right while more findings are
    // appended.
    findings_.push_back({line, severity, {}});
    // A finding that came through leave_out needs a counting line in left_out_ as well, at its own
    // index, because the two lists grow separately.
    if (left_out) {
      tally.left_out_at = left_out_.size();
      left_out_.push_back({line, {}});
    }
  }
  return false;
}

void FindingList::report(FindingKind kind, std::uint64_t line,
                         Severity severity, ComposeMessage compose) {
  // Asked before compose() runs, so a finding that is only counted costs no message.
  if (!keeps(kind, line, severity, false)) return;
  findings_.push_back({line, severity, compose()});
}

// Records the finding in both lists with the same message, always as an error.
void FindingList::leave_out(FindingKind kind, std::uint64_t line,
                            ComposeMessage compose) {
  if (!keeps(kind, line, Severity::Error, true)) return;
  std::string message = compose();
  // The copy has to come first, as the next line moves the message away.
  left_out_.push_back({line, message});
  findings_.push_back({line, Severity::Error, std::move(message)});
}

// For a finding whose message already exists: past the limit it is counted and its text dropped.
void FindingList::add(FindingKind kind, Finding&& finding) {
  if (!keeps(kind, finding.line, finding.severity, false)) return;
  findings_.push_back(std::move(finding));
}

// Completes the counting lines, so it has to run after the last finding is added; until then their
// messages are empty. With 250 malformed amounts, 100 are kept and the line reads "... and 150
// more like this (malformed amount)".
void FindingList::finish() {
  for (std::size_t i = 0; i < FINDING_KIND_COUNT; ++i) {
    const Tally& tally = tallies_[i];
    // The kind never went past its limit and has no line to fill in.
    if (tally.finding_at == NONE) continue;
    // Cannot wrap below zero: an index is set only once the tally has reached 101, so the result
    // is at least 1.
    const std::uint64_t more = tally.seen - FINDINGS_KEPT_PER_KIND;
    std::string message =
        "... and " + grouped_count(more) + " more like this (" +
        std::string(finding_kind_name(static_cast<FindingKind>(i))) + ")";
    // Copied here, before the message is moved into the finding below.
    if (tally.left_out_at != NONE)
      left_out_[tally.left_out_at].reason = message;
    Finding& finding = findings_[tally.finding_at];
    finding.message = std::move(message);
    // This single entry stands for all the findings that were not kept, so it carries their
    // number.
    finding.count = static_cast<std::size_t>(more);
  }
}

}  // namespace afb120

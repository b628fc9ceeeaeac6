// SPDX-License-Identifier: MIT
// The kinds of finding the reader and its checks report, and how their
// messages are composed. A file may repeat one kind on millions of records:
// each kind is kept for its first occurrences and then only counted, its
// message never composed (FindingList).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace afb120 {

enum class FindingKind : std::uint8_t {
  // How the bytes are cut into records.
  not_records_nor_lines,
  line_feed_in_crlf,
  crlf_in_lf,
  long_line,
  short_line,
  byte_order_mark,
  utf16_text,
  // One record.
  malformed_amount,
  decimals_not_digit,
  balance_date,
  operation_date,
  value_date,
  label_bytes,
  complement_bytes,
  account_differs,
  currency_differs,
  decimals_differ,
  blank_currency_and_decimals,
  blank_currency,
  blank_decimals,
  complement_qualifier,
  // Where a record stands.
  opening_inside_statement,
  movement_outside_statement,
  complement_without_movement,
  closing_outside_statement,
  unknown_record_code,
  // A statement, and statements together.
  not_reconciled,
  beyond_exact_range,
  not_closed,
  outside_period,
  closes_before_opens,
  opens_before_previous,
  opening_not_continued,
  no_statement,
  // The folded warnings of FindingAggregator, one per kind and statement.
  blank_line,
  bank_code,
  branch_code,
  complement_header,
  supplied_currency,
  supplied_decimals,
};

inline constexpr std::size_t FINDING_KIND_COUNT =
    static_cast<std::size_t>(FindingKind::supplied_decimals) + 1;

// What is kept of each kind in a file; past it, findings are counted.
inline constexpr std::size_t FINDINGS_KEPT_PER_KIND = 100;

// A few words that name the kind, for the line that counts those not kept:
// "unknown record code", "malformed amount".
[[nodiscard]] std::string_view finding_kind_name(FindingKind kind);

// "17 899 900": the count with its thousands apart, as the line that counts
// the findings not kept writes it.
[[nodiscard]] std::string grouped_count(std::uint64_t count);

// A reference to a callable that composes a message, taken without copying
// or allocating; valid while the callable lives. Each call is counted.
class ComposeMessage {
 public:
  template <typename F>
  requires std::is_invocable_r_v<std::string, const F&> ComposeMessage(
      const F& compose)  // converts as a function reference does
      : object_(&compose), call_([](const void* object) -> std::string {
          return (*static_cast<const F*>(object))();
        }) {}
  [[nodiscard]] std::string operator()() const;

 private:
  const void* object_;
  std::string (*call_)(const void*);
};

// How many finding messages have been composed in this process: a test's
// way to see that what is only counted is never composed.
[[nodiscard]] std::size_t finding_messages_composed();

}  // namespace afb120

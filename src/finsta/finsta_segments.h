// SPDX-License-Identifier: MIT
// The segments of a FINSTA D.96A interchange, each composed from its fixed
// template. The one place where statement values enter segment text: every
// value taken from a statement is escaped here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace relvex {

inline constexpr std::size_t SEGMENT_TEXT_SIZE = 256;
using SegmentText = std::array<char, SEGMENT_TEXT_SIZE>;

// Each compose_ function writes its segment text (one or more segments, each
// ended by an apostrophe) with a terminator into text and returns its length,
// or -1 when it would not fit. Fixed-width arguments must hold at least the
// characters named; only those are used. Dates are YYMMDD unless named.

// UNB+<syntax>:2+MYBANK+COMPANY+<run YYMMDD>:<run hhmm>+STATUS<statement date>'
// The syntax identifier is four characters, UNOA (relvex's) unless a caller
// declares a wider character set (UNOB, UNOC).
[[nodiscard]] int compose_interchange_header(SegmentText& text,
                                             std::string_view run_yymmdd,
                                             std::string_view run_hhmm,
                                             std::string_view statement_date,
                                             std::string_view syntax = "UNOA");
// UNH+<reference>+FINSTA:D:96A:UN'
[[nodiscard]] int compose_message_header(SegmentText& text, int reference);
// BGM+54+<statement date>+9'
[[nodiscard]] int compose_beginning(SegmentText& text,
                                    std::string_view statement_date);
// DTM+137:<run YYYYMMDD>:102'
[[nodiscard]] int compose_preparation_date(SegmentText& text,
                                           std::string_view run_yyyymmdd);
// LIN+<number>'
[[nodiscard]] int compose_line(SegmentText& text, int number);
// FII+AS+<bank><branch><account>:::<currency>+<bank>:25:108+FR'
// (5, 5, 11 and 3 characters of the statement, escaped).
[[nodiscard]] int compose_account(SegmentText& text, std::string_view bank_code,
                                  std::string_view branch_code,
                                  std::string_view account_number,
                                  std::string_view currency);
// RFF+ADP:<run YYYYMMDD>:1'
[[nodiscard]] int compose_account_reference(SegmentText& text,
                                            std::string_view run_yyyymmdd);
// MOA+315:<opening>:<cur>'DTM+171:20<opening date>:102'
// MOA+315:<closing>:<cur>'DTM+171:20<closing date>:102'
[[nodiscard]] int compose_balances(SegmentText& text,
                                   std::string_view opening_amount_text,
                                   std::string_view opening_date,
                                   std::string_view closing_amount_text,
                                   std::string_view closing_date,
                                   std::string_view currency);
// SEQ++<number>'
[[nodiscard]] int compose_sequence(SegmentText& text, long long number);
// RFF+ZZZ:<label>' (the label as given, escaped)
[[nodiscard]] int compose_label(SegmentText& text, std::string_view label);
// DTM+202:20<operation date>:102'DTM+209:20<value date>:102'
[[nodiscard]] int compose_movement_dates(SegmentText& text,
                                         std::string_view operation_date,
                                         std::string_view value_date);
// BUS+1:ZZZ+<DO or IN>:'
[[nodiscard]] int compose_business(SegmentText& text,
                                   std::string_view bus_code);
// The value of a two-character operation code, read as strtol reads decimal
// text: leading white space, an optional sign, digits up to the first
// non-digit; 0 when there is no digit.
[[nodiscard]] int operation_code_value(const char* code);
// The BUS code of a movement: "IN" when its two-character interbank
// operation code reads, as strtol reads it, as 41 to 49, 68 or 69; "DO"
// otherwise.
[[nodiscard]] std::string_view business_code_for(const char* operation_code);
// MOA+348:<amount>:<currency>'
[[nodiscard]] int compose_movement_amount(SegmentText& text,
                                          std::string_view amount_text,
                                          std::string_view currency);
// UNT+<segment count>+<reference>'
[[nodiscard]] int compose_message_trailer(SegmentText& text,
                                          long long segment_count,
                                          int reference);
// UNZ+<message count>+STATUS<statement date>'
[[nodiscard]] int compose_interchange_trailer(SegmentText& text,
                                              int message_count,
                                              std::string_view statement_date);

// The movement group, appended piece by piece into one buffer of
// MOVEMENT_GROUP_SIZE bytes: the fast path of a run, which hands the whole
// group to the writer at once. Each append_ function writes at `out` the
// same bytes as the compose_ function named, without terminator, and returns
// the end of what it wrote. No room is checked: the six segments of a group
// take at most 186 bytes, whatever the arguments; a piece may write up to
// 32 bytes of scratch past its end, inside the buffer.
inline constexpr std::size_t MOVEMENT_GROUP_SIZE = 256;

// compose_sequence of a number given as its `count` decimal digits (1 to
// 20) at `digits`, which must be followed by 20 - count more readable bytes.
[[nodiscard]] char* append_sequence_digits(char* out, const char* digits,
                                           std::size_t count);
// compose_label of the label with its trailing spaces cut, in one pass over
// the label's 31 characters: escaped as it is copied, cut after its last
// non-space, and ended at its first zero byte, if any.
inline constexpr std::size_t LABEL_LENGTH = 31;
[[nodiscard]] char* append_label(char* out, const char* label);
// What the label's 31 characters hold beyond the text written: a line feed
// (written or not), for a writer that skips its own scan; a zero byte, where
// the label was cut short.
struct LabelMarks {
  bool line_feed = false;
  bool zero_byte = false;
};
// The same, noting those marks in *marks.
[[nodiscard]] char* append_label(char* out, const char* label,
                                 LabelMarks* marks);
// compose_movement_dates of two dates of six characters, none a zero byte
// (six digits, as the run checks them).
[[nodiscard]] char* append_movement_dates(char* out, const char* operation_date,
                                          const char* value_date);
// compose_business of a two-character code.
[[nodiscard]] char* append_business(char* out, std::string_view bus_code);
// compose_movement_amount of an amount text without zero byte: its
// `length` characters (at most 16) at amount_text, where 16 bytes must be
// readable; and a three-character currency.
[[nodiscard]] char* append_movement_amount(char* out, const char* amount_text,
                                           std::size_t length,
                                           const char* currency);

// Appends more segment text after the first `used` characters of text, so
// that two segments can leave in one write. Returns the new length or -1.
[[nodiscard]] int compose_trailers(SegmentText& text, long long segment_count,
                                   int reference, int message_count,
                                   std::string_view statement_date);

}  // namespace relvex

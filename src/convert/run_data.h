// SPDX-License-Identifier: MIT
// The working data of one conversion run and the steps that act on it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/conversion.h"
#include "finsta/finsta_segments.h"
#include "finsta/segment_writer.h"
#include "input/afb_values.h"
#include "input/layouts.h"
#include "input/recfile.h"

namespace relvex {

using Record = std::array<char, AFB_RECORD_LENGTH>;

inline constexpr std::size_t MOVEMENT_LABEL_WIDTH = 31;

// The steps of the run, by number. A number without a name has no action.
// A jump sets the step before its target, since the frame's increase
// follows: `run.step = STEP_NEXT_RECORD - 1`.
inline constexpr int STEP_LOAD_INPUT = 0;
inline constexpr int STEP_OPEN_OUTPUT = 1;
inline constexpr int STEP_FIRST_RECORD = 2;
inline constexpr int STEP_CHECK_OPENING_CODE = 3;
inline constexpr int STEP_TAKE_ACCOUNT = 4;
inline constexpr int STEP_FIND_CLOSING_BALANCE = 5;
inline constexpr int STEP_WRITE_INTERCHANGE_HEADER = 6;
inline constexpr int STEP_WRITE_MESSAGE_HEADER = 7;
inline constexpr int STEP_WRITE_BEGINNING = 8;
inline constexpr int STEP_WRITE_PREPARATION_DATE = 9;
inline constexpr int STEP_WRITE_LINE = 11;
inline constexpr int STEP_WRITE_ACCOUNT = 13;
inline constexpr int STEP_WRITE_ACCOUNT_REFERENCE = 14;
inline constexpr int STEP_WRITE_BALANCES = 15;
// The record loop, STEP_NEXT_RECORD to STEP_LOOP_BACK.
inline constexpr int STEP_NEXT_RECORD = 21;
inline constexpr int STEP_DISPATCH_RECORD = 22;
inline constexpr int STEP_MOVEMENT_FIELDS = 24;
inline constexpr int STEP_MOVEMENT_LABEL = 25;
inline constexpr int STEP_MOVEMENT_DATES = 26;
inline constexpr int STEP_MOVEMENT_BUSINESS_CODE = 27;
inline constexpr int STEP_MOVEMENT_AMOUNT = 28;
inline constexpr int STEP_LOOP_BACK = 30;
inline constexpr int STEP_WRITE_TRAILER = 41;
// The machine stops when the step reaches STEP_END; a jump to STEP_STOP,
// beyond it, stops it at once.
inline constexpr int STEP_END = 50;
inline constexpr int STEP_STOP = 100;

struct RunData {
  int result;
  int step;
  RecordFilePtr records;
  UniqueFd output;
  SegmentWriter writer;
  std::int64_t segment_count;
  int line_number;
  std::int64_t sequence_number;
  Timestamp timestamp;
  Record opening_record;
  Record closing_record;
  Record loop_record;
  std::uint64_t loop_record_number;  // 1-based, of loop_record in the file
  std::array<char, 5> bank_code;
  std::array<char, 5> branch_code;
  std::array<char, 3> currency;
  std::array<char, 11> account_number;
  std::array<char, 6> opening_date;
  std::array<char, AFB_AMOUNT_LENGTH> opening_amount;
  std::array<char, 6> closing_date;
  std::array<char, AFB_AMOUNT_LENGTH> closing_amount;
  std::array<char, 6> statement_date;
  std::array<char, AFB_AMOUNT_TEXT_MAX + 1> opening_amount_text;
  std::array<char, AFB_AMOUNT_TEXT_MAX + 1> closing_amount_text;
  std::array<char, 6> opening_date_ymd;
  std::array<char, 6> closing_date_ymd;
  SegmentText segment_text;

  // The movement under way.
  std::array<char, 3> movement_currency;
  std::array<char, 6> operation_date;
  std::array<char, 6> value_date;
  std::array<char, 32> label;  // 31 characters and room for a terminator
  std::array<char, AFB_AMOUNT_LENGTH> movement_amount;
  std::array<char, 3> operation_code;  // 2 characters and a terminator
  std::array<char, AFB_AMOUNT_TEXT_MAX + 1> movement_amount_text;
  std::array<char, 6> operation_date_ymd;
  std::array<char, 6> value_date_ymd;
  std::array<char, 2> bus_code;
  // The movement group under composition, in room that the writer holds
  // for it: steps 24 to 28 each add their segments, step 28 hands the whole
  // group over.
  char* group_text;
  std::size_t group_length;
  // sequence_number in decimal, counted up in place beside it: its last
  // sequence_digits characters of the first 20, then room for a copy of a
  // fixed 20 bytes from any start.
  std::array<char, 40> sequence_text;
  std::size_t sequence_digits;
  std::int32_t movement_amount_length;  // of movement_amount_text

  // Where the run reads and writes: paths, or bytes held in memory.
  const char* input_path;
  const char* output_path;
  const std::string_view* input_bytes;
  std::string* output_bytes;

  RunReport report;
};

// Writes the first `length` characters of segment_text through the writer
// and counts `segments` of them for UNT; a failed write makes the result 2.
void write_segment_text(RunData& run, int length, int segments);

// Hands segment text to the writer, unless pages of the input vanished
// since the load: then nothing is written and the result is 24, since the
// text may have been composed from the zeros that stand in for them.
void write_text(RunData& run, std::string_view text);

// The same for text composed in the room that run.writer.reserve() gave:
// hands its first `length` bytes over with commit().
void commit_group(RunData& run, std::size_t length, bool line_feed);

// Sets the result and notes where and why it came.
void fail(RunData& run, int result, RunCause cause);

// Notes a record whose decimals field (selector's field 6) is not "2": its
// amount is written with two decimals all the same, so the user is warned.
void note_decimals(RunData& run, const Record& record, std::int32_t selector,
                   std::uint64_t record_number);

// Notes a movement whose label (31 characters of loop_record) holds a zero
// byte: the label is written up to it, so the user is warned.
void note_label_zero_byte(RunData& run);

// Notes the first opening balance among the records after the closing
// balance at loop_record_number: another statement, which is not converted.
void note_later_statements(RunData& run);

// The record loop's steps, one function each.
void step_next_record(RunData& run);
void step_dispatch_record(RunData& run);
void step_movement_fields(RunData& run);
void step_movement_label(RunData& run);
void step_movement_dates(RunData& run);
void step_movement_business_code(RunData& run);
void step_movement_amount(RunData& run);

// How many of the first n characters of text remain once the spaces (code 32
// only) at their end are cut: 0 when all are spaces or n is 0 or less.
[[nodiscard]] int trimmed_length(const char* text, int n);

}  // namespace relvex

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

// SPDX-License-Identifier: MIT
// The record loop: each movement record becomes its line group of SEQ,
// RFF+ZZZ, DTM+202, DTM+209, BUS and MOA+348; complements are passed over and
// the closing balance ends the loop.
#include <cstring>

#include "convert/run_data.h"

namespace relvex {
namespace {

constexpr std::int32_t LAYOUT_MOVEMENT = 4;

// A movement field at its fixed position: the layout table stays the one
// source of where it lies, read at compile time.
template <std::int32_t NUMBER>
constexpr FieldDef MOVEMENT_FIELD = layout_field(LAYOUT_04, NUMBER);

// Copies a movement field into the first `width` characters of destination,
// `width` being the field's length.
template <std::int32_t NUMBER, std::size_t N>
void take_movement_field(const Record& record,
                         std::array<char, N>& destination) {
  constexpr FieldDef FIELD = MOVEMENT_FIELD<NUMBER>;
  static_assert(static_cast<std::size_t>(FIELD.length) <= N);
  std::memcpy(destination.data(), record.data() + (FIELD.start - 1),
              static_cast<std::size_t>(FIELD.length));
}

template <std::size_t N>
std::string_view view(const std::array<char, N>& field) {
  return {field.data(), N};
}

// Consumes the complement record after the cursor's record if it is coded
// "05"; the two bytes after the last record are the zeros behind the data.
bool consume_complement(RunData& run) {
  RecordFile& records = *run.records;
  const char* next = records.current_record + records.record_length;
  if (next[0] != '0' || next[1] != '5') return false;
  return recfile_advance(&records) == RECFILE_OK;
}

char* group_end(RunData& run) { return run.group_text + run.group_length; }

void group_up_to(RunData& run, const char* end) {
  run.group_length = static_cast<std::size_t>(end - run.group_text);
}

// Adds 1 to sequence_text: a carry rarely goes past the last digit.
void count_sequence_text(RunData& run) {
  char* digits = run.sequence_text.data();
  std::size_t at = 20;
  const std::size_t first = 20 - run.sequence_digits;
  while (at > first && digits[at - 1] == '9') digits[--at] = '0';
  if (at > first) {
    ++digits[at - 1];
  } else {
    digits[--at] = '1';
    ++run.sequence_digits;
  }
}

// Writes each line feed of the text from begin to end as CR LF, in place,
// as the writer would translate it; returns the text's new end. The group's
// room holds the carriage returns: a character of a label or a currency
// takes at most two bytes, escaped or translated alike. Out of line: rare,
// and kept from the registers of the steps that call it.
[[gnu::noinline, gnu::cold]] char* line_feeds_as_crlf(char* begin, char* end) {
  char* at = begin;
  while ((at = static_cast<char*>(std::memchr(
              at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
    std::memmove(at + 1, at, static_cast<std::size_t>(end - at));
    *at = '\r';
    at += 2;
    ++end;
  }
  return end;
}

bool has_line_feed(const std::array<char, 3>& currency) {
  return currency[0] == '\n' || currency[1] == '\n' || currency[2] == '\n';
}

}  // namespace

int trimmed_length(const char* text, int n) {
  while (n > 0 && text[n - 1] == ' ') --n;
  return n > 0 ? n : 0;
}

void step_next_record(RunData& run) {
  RecordFile& records = *run.records;
  // Unreachable from a run that got past step 5, since the closing balance
  // found there ends the loop at the latest; kept as the step's answer to a
  // cursor with nothing after it.
  if (recfile_advance(&records) != RECFILE_OK) {
    run.step = STEP_STOP;
    return;
  }
  std::memcpy(run.loop_record.data(), records.current_record,
              AFB_RECORD_LENGTH);
  run.loop_record_number = records.current_index + 1;
}

void step_dispatch_record(RunData& run) {
  switch (run.loop_record[1]) {
    case '4':
      // The complements straight after a movement, seen by their full code
      // "05" without moving the cursor, are taken here, at most two: the
      // number the run has always taken. It changes no byte of the output,
      // since a third, or a code ending in "5" under another first
      // character, comes back to this step and is skipped by case '5'; the
      // look-ahead only spares the common one or two a pass of the loop.
      if (consume_complement(run)) (void)consume_complement(run);
      break;
    case '5': run.step = STEP_NEXT_RECORD - 1; break;  // a complement left over
    case '7':  // closing balance: to the trailer
      run.report.closing_record = run.loop_record_number;
      run.report.unconverted_records =
          run.records->record_count - run.loop_record_number;
      note_later_statements(run);
      run.step = STEP_WRITE_TRAILER - 1;
      break;
    default:
      run.report.failed_record = run.loop_record_number;
      run.report.record_code = {run.loop_record[0], run.loop_record[1]};
      fail(run, RESULT_BAD_STATEMENT, RunCause::RECORD_NOT_ALLOWED);
      break;
  }
}

void step_movement_fields(RunData& run) {
  const Record& record = run.loop_record;
  take_movement_field<MOVEMENT_CURRENCY>(record, run.movement_currency);
  take_movement_field<MOVEMENT_OPERATION_DATE>(record, run.operation_date);
  take_movement_field<MOVEMENT_VALUE_DATE>(record, run.value_date);
  take_movement_field<MOVEMENT_LABEL>(record, run.label);
  take_movement_field<MOVEMENT_AMOUNT>(record, run.movement_amount);
  take_movement_field<MOVEMENT_OPERATION_CODE>(record, run.operation_code);
  run.operation_code[2] = '\0';

  // A malformed amount or date would write a wrong movement: refuse it before
  // anything of this movement reaches the output. The record under the
  // cursor may be a consumed complement; the movement is the record that the
  // dispatch looked at.
  RunCause cause = RunCause::NONE;
  if (afb_amount_to_decimal(run.movement_amount_text.data(),
                            &run.movement_amount_length,
                            run.movement_amount.data()) != 0) {
    cause = RunCause::MOVEMENT_AMOUNT_MALFORMED;
  } else if (ddmmyy_to_yymmdd(run.operation_date_ymd.data(),
                              run.operation_date.data()) != 0) {
    cause = RunCause::OPERATION_DATE_MALFORMED;
  } else if (ddmmyy_to_yymmdd(run.value_date_ymd.data(),
                              run.value_date.data()) != 0) {
    cause = RunCause::VALUE_DATE_MALFORMED;
  }
  if (cause != RunCause::NONE) {
    run.report.failed_record = run.loop_record_number;
    fail(run, RESULT_BAD_STATEMENT, cause);
    return;
  }
  if (record[MOVEMENT_FIELD<MOVEMENT_DECIMALS>.start - 1] != '2') {
    note_decimals(run, record, LAYOUT_MOVEMENT, run.loop_record_number);
  }
  ++run.sequence_number;
  count_sequence_text(run);
  run.group_text = run.writer.reserve(MOVEMENT_GROUP_SIZE);
  if (run.group_text == nullptr) {
    run.report.error_number = run.writer.error();
    fail(run, RESULT_BAD_STATEMENT, RunCause::OUTPUT_UNWRITABLE);
    return;
  }
  run.group_length = 0;
  group_up_to(run, append_sequence_digits(
                       group_end(run),
                       run.sequence_text.data() + 20 - run.sequence_digits,
                       run.sequence_digits));
  ++run.segment_count;
}

void step_movement_label(RunData& run) {
  // The label's 31 characters as the record holds them.
  const char* label = run.label.data();
  LabelMarks marks;
  char* end = append_label(group_end(run), label, &marks);
  // Line feeds are written as CR LF where they enter the group, so that the
  // writer takes the group as it was composed, without a translating pass.
  if (marks.line_feed) [[unlikely]]
    end = line_feeds_as_crlf(group_end(run), end);
  group_up_to(run, end);
  if (marks.zero_byte) [[unlikely]]
    note_label_zero_byte(run);
  ++run.segment_count;
}

void step_movement_dates(RunData& run) {
  group_up_to(
      run, append_movement_dates(group_end(run), run.operation_date_ymd.data(),
                                 run.value_date_ymd.data()));
  run.segment_count += 2;
}

void step_movement_business_code(RunData& run) {
  std::memcpy(run.bus_code.data(),
              business_code_for(run.operation_code.data()).data(), 2);
  group_up_to(run, append_business(group_end(run), view(run.bus_code)));
  ++run.segment_count;
}

void step_movement_amount(RunData& run) {
  char* end = append_movement_amount(
      group_end(run), run.movement_amount_text.data(),
      static_cast<std::size_t>(run.movement_amount_length),
      run.movement_currency.data());
  // The amount is digits: a line feed can come with the currency only.
  if (has_line_feed(run.movement_currency)) [[unlikely]]
    end = line_feeds_as_crlf(group_end(run), end);
  group_up_to(run, end);
  ++run.segment_count;
  // The group leaves whole, in one piece, or not at all. Only the label and
  // the currency can bring a line feed into it, and both are written as
  // CR LF already.
  commit_group(run, run.group_length, false);
  if (run.result == RESULT_OK) ++run.report.movements;
}

}  // namespace relvex

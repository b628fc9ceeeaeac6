// The record loop: each movement record becomes its line group of SEQ,
// RFF+ZZZ, DTM+202, DTM+209, BUS and MOA+348; complements are passed over and
// the closing balance ends the loop.
#include <cstring>

#include "convert/run_data.h"

namespace relvex {
namespace {

constexpr std::int32_t LAYOUT_MOVEMENT = 4;

template <std::size_t N>
void take_movement_field(const Record& record, std::int32_t number,
                         std::array<char, N>& destination, std::int32_t width) {
  std::int32_t capacity = width;
  (void)extract_field(record.data(), LAYOUT_MOVEMENT, number,
                      destination.data(), &capacity);
}

template <std::size_t N>
std::string_view view(const std::array<char, N>& field) {
  return {field.data(), N};
}

std::uint64_t current_record_number(const RunData& run) {
  return run.records->current_index + 1;
}

// Consumes the complement record after the cursor's record if it is coded
// "05"; the two bytes after the last record are the zeros behind the data.
bool consume_complement(RunData& run) {
  const char* next = run.records->current_record + run.records->record_length;
  if (next[0] != '0' || next[1] != '5') return false;
  Record scratch{};
  std::uint32_t length = 0;
  return recfile_next(run.records.get(), &length, scratch.data()) == RECFILE_OK;
}

}  // namespace

int trimmed_length(const char* text, int n) {
  while (n > 0 && text[n - 1] == ' ') --n;
  return n > 0 ? n : 0;
}

void step_next_record(RunData& run) {
  std::uint32_t length = 0;
  if (recfile_next(run.records.get(), &length, run.loop_record.data()) !=
      RECFILE_OK) {
    run.step = 100;  // cannot happen: the closing balance lies ahead
  }
}

void step_dispatch_record(RunData& run) {
  run.loop_record_number = current_record_number(run);
  switch (run.loop_record[1]) {
    case '4':
      if (consume_complement(run)) (void)consume_complement(run);
      break;
    case '5': run.step = 20; break;  // a complement left over: skip it
    case '7':                        // closing balance: to the trailer
      run.report.closing_record = run.loop_record_number;
      run.report.unconverted_records =
          run.records->record_count - run.loop_record_number;
      note_later_statements(run);
      run.step = 40;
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
  take_movement_field(record, MOVEMENT_CURRENCY, run.movement_currency, 3);
  take_movement_field(record, MOVEMENT_OPERATION_DATE, run.operation_date, 6);
  take_movement_field(record, MOVEMENT_VALUE_DATE, run.value_date, 6);
  take_movement_field(record, MOVEMENT_LABEL, run.label, 31);
  take_movement_field(record, MOVEMENT_AMOUNT, run.movement_amount,
                      AFB_AMOUNT_LENGTH);
  take_movement_field(record, MOVEMENT_OPERATION_CODE, run.operation_code, 2);
  run.operation_code[2] = '\0';

  std::int32_t length = 0;
  // A malformed amount or date would write a wrong movement: refuse it before
  // anything of this movement reaches the output. The record under the
  // cursor may be a consumed complement; the movement is the record that the
  // dispatch looked at.
  RunCause cause = RunCause::NONE;
  if (afb_amount_to_decimal(run.movement_amount_text.data(), &length,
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
  note_decimals(run, record, LAYOUT_MOVEMENT, run.loop_record_number);
  ++run.sequence_number;
  write_segment_text(
      run, compose_sequence(run.segment_text, run.sequence_number), 1);
}

void step_movement_label(RunData& run) {
  note_label_zero_byte(run);
  const int length = trimmed_length(run.label.data(), 31);
  run.label[static_cast<std::size_t>(length)] = '\0';
  write_segment_text(
      run,
      compose_label(run.segment_text,
                    {run.label.data(), static_cast<std::size_t>(length)}),
      1);
}

void step_movement_dates(RunData& run) {
  write_segment_text(
      run,
      compose_movement_dates(run.segment_text, view(run.operation_date_ymd),
                             view(run.value_date_ymd)),
      2);
}

void step_movement_business_code(RunData& run) {
  std::memcpy(run.bus_code.data(),
              business_code_for(run.operation_code.data()).data(), 2);
  write_segment_text(run,
                     compose_business(run.segment_text, view(run.bus_code)), 1);
}

void step_movement_amount(RunData& run) {
  write_segment_text(
      run,
      compose_movement_amount(run.segment_text,
                              {run.movement_amount_text.data(),
                               std::strlen(run.movement_amount_text.data())},
                              view(run.movement_currency)),
      1);
  if (run.result == RESULT_OK) ++run.report.movements;
}

}  // namespace relvex

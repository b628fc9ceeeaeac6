// SPDX-License-Identifier: MIT
// The conversion run's frame and the steps that write the envelope, the
// header, the account, the balances and the trailer.
#include "convert/conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "convert/run_data.h"
#include "io/output_file.h"

namespace relvex {
namespace {

constexpr std::int32_t LAYOUT_BALANCE = 1;

// How much of the start and of the end of a refused input is read to tell
// what it holds: a file of lines holds a line feed within its first 122
// bytes, and exporting programs end raw records with a few line ends.
constexpr std::size_t SHAPE_WINDOW = 4096;
constexpr char END_OF_FILE_BYTE = '\x1A';

// Reads up to SHAPE_WINDOW bytes at offset into window; returns how many.
std::size_t read_window(RunData& run, const UniqueFd& input,
                        std::uint64_t offset,
                        std::array<char, SHAPE_WINDOW>& window) {
  if (run.input_bytes != nullptr) {
    if (offset >= run.input_bytes->size()) return 0;
    const std::string_view part =
        run.input_bytes->substr(static_cast<std::size_t>(offset), SHAPE_WINDOW);
    std::memcpy(window.data(), part.data(), part.size());
    return part.size();
  }
  if (input.get() < 0) return 0;
  ssize_t got = -1;
  do {
    got = ::pread(input.get(), window.data(), window.size(),
                  static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool begins_with_record_code(std::string_view record) {
  return record[0] == '0' && (record[1] == '1' || record[1] == '4' ||
                              record[1] == '5' || record[1] == '7');
}

// Whether the start of a run of whole records reads as raw records: no line
// feed, or (a line feed inside a label) every record beginning with a record
// code and not every record ending with a line feed, which lines of 119
// characters would.
bool starts_as_raw_records(std::string_view start) {
  if (start.find('\n') == std::string_view::npos) return true;
  bool every_end_is_line_feed = true;
  for (std::size_t at = 0; at + AFB_RECORD_LENGTH <= start.size();
       at += AFB_RECORD_LENGTH) {
    const std::string_view record = start.substr(at, AFB_RECORD_LENGTH);
    if (!begins_with_record_code(record)) return false;
    every_end_is_line_feed = every_end_is_line_feed && record.back() == '\n';
  }
  return !every_end_is_line_feed;
}

// Notes what an input refused for its size most likely holds, so that the
// message can point at afb120, which reads both: whole raw records followed
// only by line ends (LF or CR LF) and/or one end-of-file byte, as some banks'
// programs export them; or lines of text. afb120 takes one record followed
// by line ends alone for a line, so that is noted as lines. The load read
// nothing of it; this reads its first and last bytes once more.
void note_input_shape(RunData& run) {
  const std::uint64_t size = run.report.input_size;
  UniqueFd input;
  if (run.input_bytes == nullptr) {
    input.reset(::open(run.input_path, O_RDONLY | O_CLOEXEC));
  }
  std::array<char, SHAPE_WINDOW> start{};
  const std::size_t start_length = read_window(run, input, 0, start);
  const std::uint64_t tail_offset =
      size > SHAPE_WINDOW ? size - SHAPE_WINDOW : 0;
  std::array<char, SHAPE_WINDOW> tail{};
  const std::size_t tail_length = read_window(run, input, tail_offset, tail);

  // The trailer: one end-of-file byte last, line ends before it.
  std::size_t end = tail_length;
  bool end_of_file_byte = false;
  if (end > 0 && tail[end - 1] == END_OF_FILE_BYTE) {
    end_of_file_byte = true;
    --end;
  }
  bool line_ends = false;
  while (end > 0 && tail[end - 1] == '\n') {
    line_ends = true;
    --end;
    if (end > 0 && tail[end - 1] == '\r') --end;
  }
  const std::uint64_t trailer = tail_length - end;
  const std::uint64_t records_length =
      tail_offset + tail_length == size && end > 0 ? size - trailer : 0;
  if (trailer > 0 && records_length > 0 &&
      records_length % AFB_RECORD_LENGTH == 0 &&
      (records_length > AFB_RECORD_LENGTH || end_of_file_byte) &&
      starts_as_raw_records(std::string_view(
          start.data(), static_cast<std::size_t>(std::min<std::uint64_t>(
                            start_length, records_length))))) {
    run.report.input_raw_records = records_length / AFB_RECORD_LENGTH;
    run.report.input_trailer_has_line_ends = line_ends;
    run.report.input_trailer_has_end_of_file_byte = end_of_file_byte;
    return;
  }
  run.report.input_has_line_feeds =
      std::memchr(start.data(), '\n', start_length) != nullptr;
}

template <std::size_t N>
std::string_view view(const std::array<char, N>& field) {
  return {field.data(), N};
}

// Copies a field whose width is the destination's size.
template <std::size_t N>
void take_field(const Record& record, std::int32_t selector,
                std::int32_t number, std::array<char, N>& destination) {
  auto capacity = static_cast<std::int32_t>(N);
  // The field numbers used here all exist, so extraction cannot refuse.
  (void)extract_field(record.data(), selector, number, destination.data(),
                      &capacity);
}

void step_load_input(RunData& run) {
  run.records.reset(recfile_create(0, AFB_RECORD_LENGTH));
  if (run.records == nullptr) {
    fail(run, RESULT_NO_RECORD, RunCause::NO_MEMORY);
    return;
  }
  const int loaded =
      run.input_bytes != nullptr
          ? recfile_load_bytes(run.records.get(), run.input_bytes->data(),
                               run.input_bytes->size())
          : recfile_load(run.records.get(), run.input_path);
  if (loaded == RECFILE_OK) return;
  const RecordFile& records = *run.records;
  run.report.error_number = records.load_errno;
  run.report.input_size = records.file_size;
  RunCause cause = RunCause::INPUT_TOO_LARGE;
  if (loaded == RECFILE_PATH_TOO_LONG) {
    cause = RunCause::INPUT_PATH_TOO_LONG;
  } else if (loaded == RECFILE_CANNOT_READ) {
    // errno 0 means the load itself refused: a size that is not whole
    // records, or a read that ended early.
    if (records.load_errno == EISDIR) {
      cause = RunCause::INPUT_IS_DIRECTORY;
    } else if (records.load_errno != 0) {
      cause = RunCause::INPUT_UNREADABLE;
    } else if (records.file_size % records.record_length != 0) {
      cause = RunCause::INPUT_NOT_WHOLE_RECORDS;
      note_input_shape(run);
    } else {
      cause = RunCause::INPUT_SHRANK;
    }
  }
  fail(run, loaded, cause);
}

// Whether path names the file that the input was mapped from: opening it
// for output would empty it under the mapping.
bool names_mapped_input(const RecordFile& records, const char* path) {
  struct stat status {};
  return records.mapped_length != 0 && ::stat(path, &status) == 0 &&
         status.st_dev == records.file_device &&
         status.st_ino == records.file_inode;
}

void step_open_output(RunData& run) {
  if (run.output_bytes != nullptr) {
    run.writer = SegmentWriter(run.output_bytes);
    return;
  }
  // The output may be the input itself: the statement is then copied off
  // its file first, as a read would have held it.
  if (names_mapped_input(*run.records, run.output_path) &&
      recfile_copy_data(run.records.get()) != RECFILE_OK) {
    run.report.input_size = run.records->file_size;
    fail(run, RECFILE_NO_MEMORY, RunCause::INPUT_TOO_LARGE);
    return;
  }
  run.output.reset(create_output_file(run.output_path));
  if (run.output.get() < 0) {
    run.report.error_number = errno;
    fail(run, RESULT_BAD_STATEMENT, RunCause::OUTPUT_UNOPENABLE);
    return;
  }
  run.writer = SegmentWriter(run.output.get());
}

void step_first_record(RunData& run) {
  std::uint32_t length = 0;
  const int status =
      recfile_first(run.records.get(), &length, run.opening_record.data());
  if (status != RECFILE_OK) fail(run, status, RunCause::INPUT_EMPTY);
}

void step_check_opening_code(RunData& run) {
  if (run.opening_record[0] != '0' || run.opening_record[1] != '1') {
    run.report.failed_record = 1;
    run.report.record_code = {run.opening_record[0], run.opening_record[1]};
    fail(run, RESULT_BAD_STATEMENT, RunCause::FIRST_NOT_OPENING);
  }
}

void step_take_account(RunData& run) {
  take_field(run.opening_record, LAYOUT_BALANCE, BALANCE_BANK_CODE,
             run.bank_code);
  take_field(run.opening_record, LAYOUT_BALANCE, BALANCE_BRANCH_CODE,
             run.branch_code);
  take_field(run.opening_record, LAYOUT_BALANCE, BALANCE_CURRENCY,
             run.currency);
  take_field(run.opening_record, LAYOUT_BALANCE, BALANCE_ACCOUNT_NUMBER,
             run.account_number);
  take_field(run.opening_record, LAYOUT_BALANCE, BALANCE_DATE,
             run.opening_date);
  take_field(run.opening_record, LAYOUT_BALANCE, BALANCE_AMOUNT,
             run.opening_amount);
  RunCause cause = RunCause::NONE;
  if (!afb_date_is_well_formed(run.opening_date.data())) {
    cause = RunCause::OPENING_DATE_MALFORMED;
  } else if (!afb_amount_is_well_formed(run.opening_amount.data())) {
    cause = RunCause::OPENING_AMOUNT_MALFORMED;
  }
  if (cause != RunCause::NONE) {
    run.report.failed_record = 1;
    fail(run, RESULT_BAD_STATEMENT, cause);
    return;
  }
  note_decimals(run, run.opening_record, LAYOUT_BALANCE, 1);
}

void step_find_closing_balance(RunData& run) {
  std::uint32_t length = 0;
  if (recfile_find_next(run.records.get(), "07", &length,
                        run.closing_record.data()) != RECFILE_OK) {
    fail(run, RESULT_BAD_STATEMENT, RunCause::NO_CLOSING_BALANCE);
    return;
  }
  const std::uint64_t closing_index = run.records->current_index;
  take_field(run.closing_record, LAYOUT_BALANCE, BALANCE_DATE,
             run.closing_date);
  take_field(run.closing_record, LAYOUT_BALANCE, BALANCE_AMOUNT,
             run.closing_amount);
  // Back to the first record, where the record loop starts.
  (void)recfile_first(run.records.get(), &length, run.opening_record.data());
  RunCause cause = RunCause::NONE;
  if (ddmmyy_to_yymmdd(run.statement_date.data(), run.closing_date.data()) !=
      0) {
    cause = RunCause::CLOSING_DATE_MALFORMED;
  } else if (!afb_amount_is_well_formed(run.closing_amount.data())) {
    cause = RunCause::CLOSING_AMOUNT_MALFORMED;
  }
  if (cause != RunCause::NONE) {
    run.report.failed_record = closing_index + 1;
    fail(run, RESULT_BAD_STATEMENT, cause);
    return;
  }
  note_decimals(run, run.closing_record, LAYOUT_BALANCE, closing_index + 1);
}

void step_write_interchange_header(RunData& run) {
  const std::string_view time = view(run.timestamp);
  write_segment_text(
      run,
      compose_interchange_header(run.segment_text, time.substr(2, 6),
                                 time.substr(8, 4), view(run.statement_date)),
      0);
}

void step_write_message_header(RunData& run) {
  write_segment_text(run, compose_message_header(run.segment_text, 1), 1);
}

void step_write_beginning(RunData& run) {
  write_segment_text(
      run, compose_beginning(run.segment_text, view(run.statement_date)), 1);
}

void step_write_preparation_date(RunData& run) {
  write_segment_text(run,
                     compose_preparation_date(run.segment_text,
                                              view(run.timestamp).substr(0, 8)),
                     1);
}

void step_write_line(RunData& run) {
  ++run.line_number;
  write_segment_text(run, compose_line(run.segment_text, run.line_number), 1);
}

void step_write_account(RunData& run) {
  write_segment_text(
      run,
      compose_account(run.segment_text, view(run.bank_code),
                      view(run.branch_code), view(run.account_number),
                      view(run.currency)),
      1);
}

void step_write_account_reference(RunData& run) {
  write_segment_text(run,
                     compose_account_reference(
                         run.segment_text, view(run.timestamp).substr(0, 8)),
                     1);
}

void step_write_balances(RunData& run) {
  std::int32_t opening_length = 0;
  std::int32_t closing_length = 0;
  // Both amounts and dates were checked when they were taken.
  (void)afb_amount_to_decimal(run.opening_amount_text.data(), &opening_length,
                              run.opening_amount.data());
  (void)afb_amount_to_decimal(run.closing_amount_text.data(), &closing_length,
                              run.closing_amount.data());
  (void)ddmmyy_to_yymmdd(run.opening_date_ymd.data(), run.opening_date.data());
  (void)ddmmyy_to_yymmdd(run.closing_date_ymd.data(), run.closing_date.data());
  write_segment_text(
      run,
      compose_balances(run.segment_text,
                       {run.opening_amount_text.data(),
                        static_cast<std::size_t>(opening_length)},
                       view(run.opening_date_ymd),
                       {run.closing_amount_text.data(),
                        static_cast<std::size_t>(closing_length)},
                       view(run.closing_date_ymd), view(run.currency)),
      4);
}

void step_write_trailer(RunData& run) {
  ++run.segment_count;  // UNT counts itself
  write_segment_text(run,
                     compose_trailers(run.segment_text, run.segment_count, 1, 1,
                                      view(run.statement_date)),
                     0);
  run.report.segments = run.segment_count;
}

// Inlined into both loops of the frame: a call per step costs more than
// the step itself.
[[gnu::always_inline]] inline void run_step(RunData& run) {
  switch (run.step) {
    case STEP_LOAD_INPUT: step_load_input(run); break;
    case STEP_OPEN_OUTPUT: step_open_output(run); break;
    case STEP_FIRST_RECORD: step_first_record(run); break;
    case STEP_CHECK_OPENING_CODE: step_check_opening_code(run); break;
    case STEP_TAKE_ACCOUNT: step_take_account(run); break;
    case STEP_FIND_CLOSING_BALANCE: step_find_closing_balance(run); break;
    case STEP_WRITE_INTERCHANGE_HEADER:
      step_write_interchange_header(run);
      break;
    case STEP_WRITE_MESSAGE_HEADER: step_write_message_header(run); break;
    case STEP_WRITE_BEGINNING: step_write_beginning(run); break;
    case STEP_WRITE_PREPARATION_DATE: step_write_preparation_date(run); break;
    case STEP_WRITE_LINE: step_write_line(run); break;
    case STEP_WRITE_ACCOUNT: step_write_account(run); break;
    case STEP_WRITE_ACCOUNT_REFERENCE: step_write_account_reference(run); break;
    case STEP_WRITE_BALANCES: step_write_balances(run); break;
    case STEP_NEXT_RECORD: step_next_record(run); break;
    case STEP_DISPATCH_RECORD: step_dispatch_record(run); break;
    case STEP_MOVEMENT_FIELDS: step_movement_fields(run); break;
    case STEP_MOVEMENT_LABEL: step_movement_label(run); break;
    case STEP_MOVEMENT_DATES: step_movement_dates(run); break;
    case STEP_MOVEMENT_BUSINESS_CODE: step_movement_business_code(run); break;
    case STEP_MOVEMENT_AMOUNT: step_movement_amount(run); break;
    case STEP_LOOP_BACK: run.step = STEP_NEXT_RECORD - 1; break;
    case STEP_WRITE_TRAILER: step_write_trailer(run); break;
    default: break;
  }
}

bool input_vanished(const RunData& run) {
  return run.records != nullptr && recfile_vanished(run.records.get());
}

bool input_shrank_in_place(const RunData& run) {
  const RecordFile* records = run.records.get();
  struct stat status {};
  return run.input_path != nullptr && records != nullptr &&
         records->mapped_length != 0 && ::stat(run.input_path, &status) == 0 &&
         status.st_dev == records->file_device &&
         status.st_ino == records->file_inode &&
         static_cast<std::uint64_t>(status.st_size) < records->file_size;
}

void fail_input_vanished(RunData& run) {
  run.report.input_size = run.records->file_size;
  fail(run, RECFILE_CANNOT_READ, RunCause::INPUT_SHRANK);
}

RunReport run_conversion(RunData& run) {
  // The seam has a loop of its own, so that the run's loop pays nothing
  // for it.
  if (run_before_step == nullptr) {
    for (run.step = STEP_LOAD_INPUT;
         run.step < STEP_END && run.result == RESULT_OK; ++run.step) {
      run_step(run);
    }
  } else {
    for (run.step = STEP_LOAD_INPUT;
         run.step < STEP_END && run.result == RESULT_OK; ++run.step) {
      run_before_step(run.step);
      run_step(run);
    }
  }
  // Records read from the zeros that stand in for vanished pages fail in
  // their own ways (a code of zero bytes, say); the cause is the shrinking.
  // A cut inside a page leaves zeros in the rest of it without a fault: a
  // run that failed asks the file whether that is why.
  if ((input_vanished(run) ||
       (run.result != RESULT_OK && input_shrank_in_place(run))) &&
      run.report.cause != RunCause::INPUT_SHRANK) {
    fail_input_vanished(run);
  }
  // The gathered segments leave whatever ended the run, so that a failed run
  // keeps every segment written before its failure. A failed write ends a
  // run that had not failed yet; an earlier failure keeps its code.
  if (run.writer.flush() != 0 && run.result == RESULT_OK) {
    run.report.error_number = run.writer.error();
    fail(run, RESULT_BAD_STATEMENT, RunCause::OUTPUT_UNWRITABLE);
  }
  run.records.reset();
  run.output.reset();
  run.report.result = run.result;
  return run.report;
}

}  // namespace

void write_segment_text(RunData& run, int length, int segments) {
  // The templates' values have fixed widths: every text fits its buffer.
  assert(length >= 0);
  write_text(run, std::string_view(run.segment_text.data(),
                                   static_cast<std::size_t>(length)));
  run.segment_count += segments;
}

void write_text(RunData& run, std::string_view text) {
  if (input_vanished(run)) {
    fail_input_vanished(run);
    return;
  }
  if (run.writer.write_segments(text) != 0) {
    run.report.error_number = run.writer.error();
    fail(run, RESULT_BAD_STATEMENT, RunCause::OUTPUT_UNWRITABLE);
  }
}

void commit_group(RunData& run, std::size_t length, bool line_feed) {
  if (input_vanished(run)) {
    fail_input_vanished(run);
    return;
  }
  if (run.writer.commit(length, line_feed) != 0) {
    run.report.error_number = run.writer.error();
    fail(run, RESULT_BAD_STATEMENT, RunCause::OUTPUT_UNWRITABLE);
  }
}

void fail(RunData& run, int result, RunCause cause) {
  run.result = result;
  run.report.cause = cause;
}

void note_decimals(RunData& run, const Record& record, std::int32_t selector,
                   std::uint64_t record_number) {
  char decimals = '2';
  std::int32_t capacity = 1;
  (void)extract_field(
      record.data(), selector,
      selector == LAYOUT_BALANCE ? BALANCE_DECIMALS : MOVEMENT_DECIMALS,
      &decimals, &capacity);
  if (decimals == '2') return;
  RunReport& report = run.report;
  ++report.odd_decimals_records;
  if (report.odd_decimals_record == 0 ||
      record_number < report.odd_decimals_record) {
    report.odd_decimals_record = record_number;
    report.odd_decimals = decimals;
  }
}

void note_label_zero_byte(RunData& run) {
  if (std::memchr(run.label.data(), '\0', MOVEMENT_LABEL_WIDTH) == nullptr)
    return;
  if (run.report.zero_byte_labels++ == 0)
    run.report.zero_byte_label_record = run.loop_record_number;
}

void note_later_statements(RunData& run) {
  const RecordFile& records = *run.records;
  // loop_record_number, 1-based, is the 0-based index of the record after it.
  for (std::uint64_t index = run.loop_record_number;
       index < records.record_count; ++index) {
    const char* record = records.data + index * records.record_length;
    if (record[0] == '0' && record[1] == '1') {
      run.report.later_opening_record = index + 1;
      return;
    }
  }
}

int convert_statement(const char* output_path, const char* input_path) {
  return convert_statement_reported(output_path, input_path).result;
}

RunReport convert_statement_reported(const char* output_path,
                                     const char* input_path) {
  Timestamp timestamp{};
  if (!format_timestamp(timestamp)) {
    RunReport report;
    report.result = RESULT_NO_LOCAL_TIME;
    report.cause = RunCause::NO_LOCAL_TIME;
    return report;
  }
  return convert_statement_at(output_path, input_path, timestamp);
}

RunReport convert_statement_at(const char* output_path, const char* input_path,
                               const Timestamp& timestamp) {
  RunData run{};
  run.timestamp = timestamp;
  run.input_path = input_path;
  run.output_path = output_path;
  return run_conversion(run);
}

RunReport convert_statement_in_memory(std::string_view input,
                                      std::string* output,
                                      const Timestamp& timestamp) {
  RunData run{};
  run.timestamp = timestamp;
  run.input_bytes = &input;
  run.output_bytes = output;
  return run_conversion(run);
}

}  // namespace relvex

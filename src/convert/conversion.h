// SPDX-License-Identifier: MIT
// The conversion run: one AFB 120 statement file in, one FINSTA D.96A
// interchange out.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "io/clock.h"

namespace relvex {

// Result codes of a run; also the program's exit status.
inline constexpr int RESULT_OK = 0;
inline constexpr int RESULT_NO_RECORD = 1;      // no memory, or an empty file
inline constexpr int RESULT_BAD_STATEMENT = 2;  // see the failure table
inline constexpr int RESULT_NO_LOCAL_TIME = 3;  // the clock gave no local time
// 11, 14 and 24 come from the load (input/recfile.h).

// Converts the statement at input_path into the interchange at output_path
// (created 0600 or emptied) at the current local time. Returns a result code.
[[nodiscard]] int convert_statement(const char* output_path,
                                    const char* input_path);

// Why a run failed; convert/diagnostics.h puts each into words.
enum class RunCause {
  NONE,
  NO_LOCAL_TIME,        // the clock gave no local time
  NO_MEMORY,            // not even the RecordFile could be allocated
  INPUT_PATH_TOO_LONG,  // over 255 bytes
  INPUT_UNREADABLE,     // open or read failed: error_number
  INPUT_IS_DIRECTORY,
  INPUT_NOT_WHOLE_RECORDS,    // input_size is not a multiple of 120
  INPUT_SHRANK,               // fewer than input_size bytes could be read
  INPUT_TOO_LARGE,            // no memory for input_size bytes
  OUTPUT_UNOPENABLE,          // error_number
  OUTPUT_UNWRITABLE,          // a failed or short write: error_number
  INPUT_EMPTY,                // no record at all
  FIRST_NOT_OPENING,          // record_code of record 1 is not "01"
  OPENING_DATE_MALFORMED,     // record 1
  OPENING_AMOUNT_MALFORMED,   // record 1
  NO_CLOSING_BALANCE,         // no "07" after record 1
  CLOSING_DATE_MALFORMED,     // failed_record
  CLOSING_AMOUNT_MALFORMED,   // failed_record
  RECORD_NOT_ALLOWED,         // failed_record, record_code
  OPERATION_DATE_MALFORMED,   // failed_record
  VALUE_DATE_MALFORMED,       // failed_record
  MOVEMENT_AMOUNT_MALFORMED,  // failed_record
};

// What a finished run tells beyond its result code, for diagnostics.
struct RunReport {
  int result = RESULT_OK;
  RunCause cause = RunCause::NONE;
  std::uint64_t failed_record = 0;    // 1-based record at fault, 0 if none
  int error_number = 0;               // errno of a failed open, read or write
  std::uint64_t movements = 0;        // movement groups written
  std::uint64_t input_size = 0;       // bytes, once the load has found them
  std::array<char, 2> record_code{};  // code of the record at fault

  // Warnings of a run that succeeded.
  std::uint64_t closing_record = 0;       // the record that ended the loop
  std::uint64_t unconverted_records = 0;  // records after it
  // Records that declare a number of decimals other than 2: how many, the
  // first of them and what it declares.
  std::uint64_t odd_decimals_records = 0;
  std::uint64_t odd_decimals_record = 0;
  char odd_decimals = '2';
  // UNT's segment count, once written. Strict D.96A readers take at most
  // 999 999, as they take at most 9 999 movements under one LIN.
  std::int64_t segments = 0;
  // Labels that hold a zero byte, written only up to it: how many, the first.
  std::uint64_t zero_byte_labels = 0;
  std::uint64_t zero_byte_label_record = 0;
  // The first opening balance among the records not converted, 0 if none.
  std::uint64_t later_opening_record = 0;

  // Of an input refused for its size: it holds a line feed near its start,
  // so it is most likely lines of text.
  bool input_has_line_feeds = false;
  // Of an input refused for its size: the whole raw records it holds when
  // only line ends and/or one end-of-file byte (0x1A) follow them, as some
  // exporting programs leave them; 0 otherwise. What follows them, then.
  std::uint64_t input_raw_records = 0;
  bool input_trailer_has_line_ends = false;
  bool input_trailer_has_end_of_file_byte = false;
};

// The same run as convert_statement, with all that it tells. A clock that
// gives no local time makes result RESULT_NO_LOCAL_TIME with nothing opened.
[[nodiscard]] RunReport convert_statement_reported(const char* output_path,
                                                   const char* input_path);

// Called before every step of a run with its number, when set. Only tests
// set it, to change the run's surroundings at a chosen point (to cut the
// input file short under a run, say).
using StepObserver = void (*)(int step);
inline StepObserver run_before_step = nullptr;

// The run at a given time, the seam that tests use.
[[nodiscard]] RunReport convert_statement_at(const char* output_path,
                                             const char* input_path,
                                             const Timestamp& timestamp);

// The same run over statement bytes held in memory, its output appended to
// *output instead of a file.
[[nodiscard]] RunReport convert_statement_in_memory(std::string_view input,
                                                    std::string* output,
                                                    const Timestamp& timestamp);

}  // namespace relvex

// The conversion run: one AFB 120 statement file in, one FINSTA D.96A
// interchange out.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace relvex {

// Result codes of a run; also the program's exit status.
inline constexpr int RESULT_OK = 0;
inline constexpr int RESULT_NO_RECORD = 1;      // no memory, or an empty file
inline constexpr int RESULT_BAD_STATEMENT = 2;  // see the failure table
inline constexpr int RESULT_NO_LOCAL_TIME = 3;  // the clock gave no local time
// 11, 14 and 24 come from the load (input/recfile.h).

// YYYYMMDDhhmmss and a terminator.
using Timestamp = std::array<char, 15>;

// The clock behind read_local_time; only tests replace it. It fills the
// broken-down local time and returns false when there is none.
using LocalTimeFn = bool (*)(std::tm*);
inline LocalTimeFn local_time_source = nullptr;  // nullptr: the platform

// Fills *time with the current local time. Returns false when the platform
// cannot give one.
[[nodiscard]] bool read_local_time(std::tm* time);

// Writes the local time as YYYYMMDDhhmmss with a terminator. Returns false,
// writing nothing, when there is no local time or its year has not 4 digits.
[[nodiscard]] bool format_timestamp(Timestamp& timestamp);

// Converts the statement at input_path into the interchange at output_path
// (created 0600 or emptied) at the current local time. Returns a result code.
[[nodiscard]] int convert_statement(const char* output_path,
                                    const char* input_path);

// What a finished run tells beyond its result code, for diagnostics.
struct RunReport {
  int result = RESULT_OK;
  std::uint64_t failed_record = 0;  // 1-based record at fault, 0 if none
  int failed_step = -1;             // step that set the result
  int error_number = 0;             // errno of a failed open, read or write
  std::uint64_t movements = 0;      // movement groups written
};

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

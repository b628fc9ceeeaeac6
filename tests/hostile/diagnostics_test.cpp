// SPDX-License-Identifier: MIT
// The words of every cause and warning: one table, each report against the
// exact line the user reads.
#include "convert/diagnostics.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace relvex {
namespace {

// Builds run reports by hand and compares the text describe_run makes of them with the full
// expected text, so no file is read and no conversion runs. failed gives the base of a failure
// report, and the with_ helpers add the one detail that a cause needs. The tests go from failure
// lines through escaping, warnings and hints to the rule that a failure hides the warnings. Since
// whole texts are compared, a change of wording, order or line ends in describe_run must be
// repeated here.
RunReport failed(int result, RunCause cause, std::uint64_t record = 0) {
  RunReport report;
  report.result = result;
  report.cause = cause;
  report.failed_record = record;
  return report;
}

// Takes the report by value and returns the changed copy, so that calls can be nested inside a
// table row, as in with_errno(failed(...), ENOENT).
RunReport with_errno(RunReport report, int error_number) {
  report.error_number = error_number;
  return report;
}

RunReport with_size(RunReport report, std::uint64_t size) {
  report.input_size = size;
  return report;
}

RunReport with_code(RunReport report, char first, char second) {
  report.record_code = {first, second};
  return report;
}

TEST(Diagnostics, EachCauseHasOneLineNamingItsFileAndRecord) {
  struct Case {
    RunReport report;
    std::string_view line;
  };
  // Several causes share a result, 2 above all, so the wording has to follow the cause; the number
  // itself shows only in the last row, which has no cause. Input causes name in.afb and output
  // causes out.edi. A record number appears where one record is to blame, so NO_CLOSING_BALANCE
  // leaves it at 0. The size 12000000000000 does not fit 32 bits and would show a narrowed count.
  const Case cases[] = {
      {failed(3, RunCause::NO_LOCAL_TIME),
       "relvex: the clock gives no local time; nothing was read or written\n"},
      {failed(1, RunCause::NO_MEMORY),
       "relvex: in.afb: not enough memory to load the statement\n"},
      {failed(14, RunCause::INPUT_PATH_TOO_LONG),
       "relvex: in.afb: the path is longer than 255 bytes\n"},
      {with_errno(failed(24, RunCause::INPUT_UNREADABLE), ENOENT),
       "relvex: in.afb: cannot read: No such file or directory\n"},
      {with_errno(failed(24, RunCause::INPUT_UNREADABLE), EACCES),
       "relvex: in.afb: cannot read: Permission denied\n"},
      {failed(24, RunCause::INPUT_IS_DIRECTORY),
       "relvex: in.afb: is a directory, not a statement file\n"},
      {with_size(failed(24, RunCause::INPUT_NOT_WHOLE_RECORDS), 121),
       "relvex: in.afb: its size of 121 bytes is not a whole number of "
       "120-byte records\n"},
      {with_size(failed(24, RunCause::INPUT_SHRANK), 240),
       "relvex: in.afb: the file ended before its 240 bytes could be read\n"},
      {with_size(failed(11, RunCause::INPUT_TOO_LARGE), 12000000000000),
       "relvex: in.afb: not enough memory to load its 12000000000000 bytes\n"},
      {with_errno(failed(2, RunCause::OUTPUT_UNOPENABLE), EISDIR),
       "relvex: out.edi: cannot open for writing: Is a directory\n"},
      {with_errno(failed(2, RunCause::OUTPUT_UNWRITABLE), ENOSPC),
       "relvex: out.edi: cannot write: No space left on device\n"},
      {failed(2, RunCause::OUTPUT_UNWRITABLE),
       "relvex: out.edi: cannot write: unknown error\n"},
      {failed(1, RunCause::INPUT_EMPTY), "relvex: in.afb: holds no record\n"},
      {with_code(failed(2, RunCause::FIRST_NOT_OPENING, 1), '0', '4'),
       "relvex: in.afb: record 1: code \"04\" is not an opening balance "
       "(\"01\"), which must come first\n"},
      {failed(2, RunCause::OPENING_DATE_MALFORMED, 1),
       "relvex: in.afb: record 1: the opening balance date is not six digits "
       "(DDMMYY)\n"},
      {failed(2, RunCause::OPENING_AMOUNT_MALFORMED, 1),
       "relvex: in.afb: record 1: the opening balance amount is not 13 digits "
       "and a sign character\n"},
      {failed(2, RunCause::NO_CLOSING_BALANCE),
       "relvex: in.afb: no closing balance (code \"07\") follows the opening "
       "balance\n"},
      {failed(2, RunCause::CLOSING_DATE_MALFORMED, 5),
       "relvex: in.afb: record 5: the closing balance date is not six digits "
       "(DDMMYY)\n"},
      {failed(2, RunCause::CLOSING_AMOUNT_MALFORMED, 5),
       "relvex: in.afb: record 5: the closing balance amount is not 13 digits "
       "and a sign character\n"},
      {with_code(failed(2, RunCause::RECORD_NOT_ALLOWED, 3), '0', '3'),
       "relvex: in.afb: record 3: code \"03\" is not allowed between the "
       "opening and the closing balance\n"},
      {failed(2, RunCause::OPERATION_DATE_MALFORMED, 4),
       "relvex: in.afb: record 4: the movement's operation date is not six "
       "digits (DDMMYY)\n"},
      {failed(2, RunCause::VALUE_DATE_MALFORMED, 4),
       "relvex: in.afb: record 4: the movement's value date is not six digits "
       "(DDMMYY)\n"},
      {failed(2, RunCause::MOVEMENT_AMOUNT_MALFORMED, 4),
       "relvex: in.afb: record 4: the movement amount is not 13 digits and a "
       "sign character\n"},
      // A result without a cause of its own still gets one plain line.
      {failed(2, RunCause::NONE),
       "relvex: in.afb: the conversion failed with result 2\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_run(c.report, "in.afb", "out.edi"), c.line)
        << static_cast<int>(c.report.cause);
  }
}

TEST(Diagnostics, RecordBytesAndPathsAreShownWithoutControlBytes) {
  // A record code may be any two bytes; a path may hold any byte but zero.
  const RunReport report =
      with_code(failed(2, RunCause::RECORD_NOT_ALLOWED, 2), '\x1b', '"');
  // Control bytes come out as \x and two uppercase hex digits: the tab as \x09, the code byte as
  // \x1B. The quote in the code gets a backslash because the code itself stands in quotes. The two
  // UTF-8 bytes of the accented letter pass unchanged.
  EXPECT_EQ(describe_run(report, "my\tstatement \xC3\xA9.afb", "out.edi"),
            "relvex: my\\x09statement \xC3\xA9.afb: record 2: code "
            "\"\\x1B\\\"\" is not allowed between the opening and the closing "
            "balance\n");
}

TEST(Diagnostics, SuccessIsSilentUnlessSomethingWasPassedOver) {
  RunReport clean;
  EXPECT_EQ(describe_run(clean, "in.afb", "out.edi"), "");

  RunReport after;
  after.closing_record = 5;
  // One record takes "follows" and "is"; the same report with 3 takes the plural forms.
  after.unconverted_records = 1;
  EXPECT_EQ(describe_run(after, "in.afb", "out.edi"),
            "relvex: in.afb: warning: 1 record follows the closing balance at "
            "record 5 and is not converted\n");
  after.unconverted_records = 3;
  EXPECT_EQ(describe_run(after, "in.afb", "out.edi"),
            "relvex: in.afb: warning: 3 records follow the closing balance at "
            "record 5 and are not converted\n");

  RunReport decimals;
  decimals.odd_decimals_records = 1;
  decimals.odd_decimals_record = 4;
  decimals.odd_decimals = '3';
  EXPECT_EQ(describe_run(decimals, "in.afb", "out.edi"),
            "relvex: in.afb: record 4: warning: declares \"3\" decimals, but "
            "amounts are always written with two\n");
  // From two records on, the line still names one record and its character, and adds the number of
  // records in parentheses. A space is shown between the quotes like any other character.
  decimals.odd_decimals_records = 2;
  decimals.odd_decimals = ' ';
  // With both conditions in one report, each warning keeps its own line, the one about the closing
  // balance first.
  after.odd_decimals_records = decimals.odd_decimals_records;
  after.odd_decimals_record = decimals.odd_decimals_record;
  after.odd_decimals = decimals.odd_decimals;
  EXPECT_EQ(describe_run(after, "in.afb", "out.edi"),
            "relvex: in.afb: warning: 3 records follow the closing balance at "
            "record 5 and are not converted\n"
            "relvex: in.afb: record 4: warning: declares \" \" decimals, but "
            "amounts are always written with two (2 records declare other "
            "than 2)\n");
}

TEST(Diagnostics, AFileThatAfb120ReadsGetsAHintOnALineOfItsOwn) {
  struct Case {
    const char* name;
    std::uint64_t raw_records;
    bool line_ends, end_of_file_byte, line_feeds;
    std::string_view hint;
  };
  // 2913 bytes are 24 records of 120, which make 2880, and 33 bytes more.
  constexpr std::string_view CAUSE =
      "relvex: in.afb: its size of 2913 bytes is not a whole number of "
      "120-byte records\n";
  // The hint depends only on the four fields set in the row: whole records give the raw-record
  // hint, worded by what follows them, and line feeds without such records give the text hint.
  // With neither, the cause line stands alone. The row with 1 record is there for the singular;
  // its size is not made to match.
  const Case cases[] = {
      {"lines", 0, false, false, true,
       "relvex: hint: it holds line feeds, so it looks like lines of text, "
       "which afb120 reads (afb120 finsta converts them)\n"},
      {"records and line ends", 24, true, false, false,
       "relvex: hint: it holds 24 whole records followed only by line ends, "
       "as some programs export them; afb120 reads it as raw records (afb120 "
       "finsta converts them)\n"},
      {"records, line ends and 0x1A", 24, true, true, false,
       "relvex: hint: it holds 24 whole records followed only by line ends "
       "and an end-of-file byte (0x1A), as some programs export them; afb120 "
       "reads it as raw records (afb120 finsta converts them)\n"},
      {"one record and 0x1A", 1, false, true, false,
       "relvex: hint: it holds 1 whole record followed only by an "
       "end-of-file byte (0x1A), as some programs export them; afb120 reads "
       "it as raw records (afb120 finsta converts them)\n"},
      {"neither", 0, false, false, false, ""},
  };
  for (const Case& c : cases) {
    RunReport report =
        with_size(failed(24, RunCause::INPUT_NOT_WHOLE_RECORDS), 2913);
    report.input_raw_records = c.raw_records;
    report.input_trailer_has_line_ends = c.line_ends;
    report.input_trailer_has_end_of_file_byte = c.end_of_file_byte;
    report.input_has_line_feeds = c.line_feeds;
    EXPECT_EQ(describe_run(report, "in.afb", "out.edi"),
              std::string(CAUSE) + std::string(c.hint))
        << c.name;
  }
}

TEST(Diagnostics, WarningsOfWhatStrictReadersOrTheLabelsLose) {
  struct Case {
    const char* name;
    RunReport report;
    std::string_view text;
  };
  // Lets a row set just the fields it is about, while the others keep their defaults and so
  // trigger no warning of their own.
  const auto with = [](auto change) {
    RunReport report;
    change(report);
    return report;
  };
  const Case cases[] = {
      {"another statement follows", with([](RunReport& r) {
         r.closing_record = 5;
         r.unconverted_records = 21;
         // A later opening record adds to the warning about unconverted records and does not make
         // a second line.
         r.later_opening_record = 6;
       }),
       "relvex: in.afb: warning: 21 records follow the closing balance at "
       "record 5 and are not converted; record 6 opens another statement, and "
       "afb120 finsta converts every statement of a file\n"},
      {"one label with a zero byte", with([](RunReport& r) {
         r.zero_byte_labels = 1;
         r.zero_byte_label_record = 2;
       }),
       "relvex: in.afb: record 2: warning: the label holds a zero byte and is "
       "written only up to it\n"},
      {"three labels with a zero byte", with([](RunReport& r) {
         // The record number is the one given in the report; the count in parentheses appears only
         // when more than one label is affected.
         r.zero_byte_labels = 3;
         r.zero_byte_label_record = 7;
       }),
       "relvex: in.afb: record 7: warning: the label holds a zero byte and is "
       "written only up to it (3 labels hold one)\n"},
      {"9 999 movements, the most one LIN holds", with([](RunReport& r) {
         r.movements = 9999;
         // 9999 movements make 60005 segments, within both limits, so nothing is printed; one
         // movement more brings the LIN warning.
         r.segments = 11 + 6 * 9999;
       }),
       ""},
      {"10 000 movements", with([](RunReport& r) {
         r.movements = 10000;
         r.segments = 11 + 6 * 10000;
       }),
       "relvex: in.afb: warning: 10000 movements stand under one LIN, where "
       "D.96A allows 9999; strict readers may refuse the interchange (afb120 "
       "finsta splits the movements into groups)\n"},
      {"999 999 segments, the most UNT counts", with([](RunReport& r) {
         r.movements = 10000;
         // Set by hand, because 11 + 6 * n never equals 999999. It puts the segment count on its
         // limit, where the UNT warning must still be absent and only the LIN warning appears.
         r.segments = 999999;
       }),
       "relvex: in.afb: warning: 10000 movements stand under one LIN, where "
       "D.96A allows 9999; strict readers may refuse the interchange (afb120 "
       "finsta splits the movements into groups)\n"},
      {"1 000 001 segments", with([](RunReport& r) {
         // The first real count past six digits: 11 + 6 * 166665 = 1000001, while one movement
         // less gives 999995. Both limits are passed, so both warnings appear, LIN before UNT.
         r.movements = 166665;
         r.segments = 1000001;
       }),
       "relvex: in.afb: warning: 166665 movements stand under one LIN, where "
       "D.96A allows 9999; strict readers may refuse the interchange (afb120 "
       "finsta splits the movements into groups)\n"
       "relvex: in.afb: warning: UNT counts 1000001 segments, more than its "
       "six digits hold; strict readers may refuse the interchange\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_run(c.report, "in.afb", "out.edi"), c.text) << c.name;
  }
}

TEST(Diagnostics, WarningsAreNotPrintedForAFailedRun) {
  RunReport report = failed(2, RunCause::NO_CLOSING_BALANCE);
  // These fields would print a decimals warning after a success; here the failure line must be the
  // whole text.
  report.odd_decimals_records = 1;
  report.odd_decimals_record = 1;
  EXPECT_EQ(describe_run(report, "in.afb", "out.edi"),
            "relvex: in.afb: no closing balance (code \"07\") follows the "
            "opening balance\n");
}

}  // namespace
}  // namespace relvex

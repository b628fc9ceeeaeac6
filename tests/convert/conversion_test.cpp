// SPDX-License-Identifier: MIT
// The conversion run: the interchange it writes, every result code and what
// the output file holds after it.
#include "convert/conversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "input/recfile.h"
#include "support/files.h"
#include "support/records.h"
#include "support/test_clock.h"
#include "support/worked_example.h"

namespace relvex {
namespace {

using namespace relvex::testing;

// Runs whole statements through the conversion and checks the interchange text, the run report and
// the state of the output file. Tests that care only about the text or the report convert in
// memory; those about files put an input into a temporary directory and pass paths, with a fixed
// time so that the expected bytes stay constant. file_cases supplies the table that
// EveryResultLeavesItsOutputState plays through, one result and one output state per row. The last
// two tests set the clock first, because convert_statement takes no time from its caller.
constexpr Timestamp AT_WORKED_EXAMPLE{"20240315140509"};
// Eleven is the segment count from UNH to UNT without movements; each movement adds six. The
// reference ends in 240315 because the default closing balance is dated 15 March 2024, so a test
// with another closing date cannot use this trailer.
const std::string TRAILER_NO_MOVEMENT = "UNT+11+1'UNZ+1+STATUS240315'";

// The text is returned whatever the result, so a caller that expects success has to ask for the
// result as well.
std::string convert_bytes(std::string_view input, int* result = nullptr) {
  std::string output;
  const RunReport report =
      convert_statement_in_memory(input, &output, AT_WORKED_EXAMPLE);
  if (result != nullptr) *result = report.result;
  return output;
}

TEST(ConversionRun, WorkedExampleByteForByte) {
  int result = -1;
  EXPECT_EQ(convert_bytes(worked_example(), &result),
            worked_example_interchange());
  EXPECT_EQ(result, RESULT_OK);
}

TEST(ConversionRun, StatementWithoutMovementsGivesElevenSegmentsAndTrailer) {
  const std::string expected =
      std::string(WORKED_EXAMPLE_HEAD) + TRAILER_NO_MOVEMENT;
  // Complements with no movement before them add no segments, so statements of 2, 3 and 5 records
  // must all give the same bytes.
  const std::string inputs[] = {
      opening_balance() + closing_balance(),
      opening_balance() + complement() + closing_balance(),
      opening_balance() + complement() + complement() + complement() +
          closing_balance(),
  };
  for (const std::string& input : inputs) {
    int result = -1;
    EXPECT_EQ(convert_bytes(input, &result), expected)
        << input.size() / 120 << " records";
    EXPECT_EQ(result, RESULT_OK);
  }
}

TEST(ConversionRun, FirstClosingBalanceAfterTheOpeningOneCounts) {
  // Records after the first closing balance are not converted, and a later
  // closing balance does not supply the figures.
  const std::string input =
      opening_balance() + closing_balance() + movement() +
      closing_balance(
          {{BALANCE_DATE, "311299"}, {BALANCE_AMOUNT, "0000000000001{"}}) +
      opening_balance();
  int result = -1;
  // Had the later closing balance counted, the reference would end in 991231 and the closing
  // amount would be 0.10; had the movement counted, the trailer would say 17 segments.
  EXPECT_EQ(convert_bytes(input, &result),
            std::string(WORKED_EXAMPLE_HEAD) + TRAILER_NO_MOVEMENT);
  EXPECT_EQ(result, RESULT_OK);
}

TEST(ConversionRun, ClosingDateMakesStatementDateAndReference) {
  // Balance dates are day, month and two-digit year, and the century written is 20 even for 99:
  // 311299 becomes 20991231 in DTM and 991231 in the reference.
  const std::string output =
      convert_bytes(opening_balance({{BALANCE_DATE, "311298"}}) +
                    closing_balance({{BALANCE_DATE, "311299"},
                                     {BALANCE_AMOUNT, "0000000000000}"}}));
  EXPECT_NE(output.find("+STATUS991231'UNH"), std::string::npos) << output;
  EXPECT_NE(output.find("BGM+54+991231+9'"), std::string::npos);
  // The last character of an amount carries both the final digit and the sign: } is 0 with a
  // minus. A zero amount keeps that sign, hence -0.00.
  EXPECT_NE(output.find("MOA+315:-0.00:EUR'DTM+171:20991231:102'"),
            std::string::npos);
  EXPECT_NE(output.find("DTM+171:20981231:102'"), std::string::npos);
  EXPECT_TRUE(output.ends_with("UNZ+1+STATUS991231'"));
}

TEST(ConversionRun, RunTimeGoesIntoUnbDtmAndRff) {
  std::string output;
  // The run time differs from both balance dates, which shows the segments that use it.
  // 20250102090500 gives 250102:0905 in UNB, without the seconds, while the reference still comes
  // from the closing date.
  ASSERT_EQ(convert_statement_in_memory(opening_balance() + closing_balance(),
                                        &output, Timestamp{"20250102090500"})
                .result,
            RESULT_OK);
  EXPECT_TRUE(
      output.starts_with("UNB+UNOA:2+MYBANK+COMPANY+250102:0905+STATUS240315'"))
      << output;
  EXPECT_NE(output.find("DTM+137:20250102:102'"), std::string::npos);
  EXPECT_NE(output.find("RFF+ADP:20250102:1'"), std::string::npos);
}

TEST(ConversionRun, StatementValuesAreEscapedInTheAccountSegments) {
  // Fields 2, 4 and 8 are joined without a separator to form the account in FII, and field 2 is
  // repeated in the next element; field 5 is the currency. Each of the four holds characters that
  // need escaping.
  const std::string opening = record_with("01", {{2, "1'3?5"},
                                                 {4, "0+0:1"},
                                                 {5, "E'R"},
                                                 {8, "ABC:DEF+GH'"},
                                                 {10, "010324"},
                                                 {12, "0000000100000{"}});
  const std::string output = convert_bytes(
      opening + movement({{MOVEMENT_CURRENCY, "U:D"}}) + closing_balance());
  EXPECT_NE(
      output.find(
          "FII+AS+1?'3??50?+0?:1ABC?:DEF?+GH?':::E?'R+1?'3??5:25:108+FR'"),
      std::string::npos)
      << output;
  // The balance takes its currency from the opening record and the movement from its own field, so
  // the two are checked separately.
  EXPECT_NE(output.find("MOA+315:10000.00:E?'R'"), std::string::npos);
  EXPECT_NE(output.find("MOA+348:250.00:U?:D'"), std::string::npos);
}

// What the output file must hold after a run.
enum class Output { Untouched, Empty, Prefix, Whole };

// One row of the file table. The output file holds other text before the run, so that a file left
// alone can be told from one that was emptied.
struct FileCase {
  std::string name;
  std::string input;  // bytes of the input file
  int result;
  Output output;
  std::string prefix;  // for Output::Prefix
};

// The rows follow how far a run gets. An input of broken length leaves the old output alone, an
// empty file or a fault in the balances leaves it empty, and a fault in the loop leaves the head
// and the groups of the movements before it.
std::vector<FileCase> file_cases() {
  const std::string head(WORKED_EXAMPLE_HEAD);
  // The text that one default movement() gives. Where the first movement is itself faulty, nothing
  // of it may appear and the expected prefix is the head alone.
  const std::string first_group = std::string(WORKED_EXAMPLE_FIRST_GROUP);
  // 119 and 121 bytes lie on either side of one 120-byte record. Each malformed row spoils a
  // single field: an amount without its sign character or with a space inside, or a date with a
  // space, a dot or the letter O in place of a digit.
  return {
      {"empty file", "", RESULT_NO_RECORD, Output::Empty, ""},
      {"119 bytes", std::string(119, '0'), RECFILE_CANNOT_READ,
       Output::Untouched, ""},
      {"121 bytes", std::string(121, '0'), RECFILE_CANNOT_READ,
       Output::Untouched, ""},
      {"first record not 01",
       closing_balance() + opening_balance() + closing_balance(),
       RESULT_BAD_STATEMENT, Output::Empty, ""},
      {"only an opening balance", opening_balance(), RESULT_BAD_STATEMENT,
       Output::Empty, ""},
      {"no closing balance", opening_balance() + movement() + complement(),
       RESULT_BAD_STATEMENT, Output::Empty, ""},
      {"opening amount malformed",
       opening_balance(
           {{BALANCE_DATE, "010324"}, {BALANCE_AMOUNT, "00000001000000"}}) +
           closing_balance(),
       RESULT_BAD_STATEMENT, Output::Empty, ""},
      {"opening date malformed",
       opening_balance({{BALANCE_DATE, "01 324"}}) + closing_balance(),
       RESULT_BAD_STATEMENT, Output::Empty, ""},
      {"closing amount malformed",
       opening_balance() +
           closing_balance(
               {{BALANCE_DATE, "150324"}, {BALANCE_AMOUNT, "0000000095000 "}}),
       RESULT_BAD_STATEMENT, Output::Empty, ""},
      {"closing date malformed",
       opening_balance() + closing_balance({{BALANCE_DATE, "15.324"}}),
       RESULT_BAD_STATEMENT, Output::Empty, ""},
      {"second opening balance in the loop",
       opening_balance() + movement() + complement() + opening_balance() +
           closing_balance(),
       RESULT_BAD_STATEMENT, Output::Prefix, head + first_group},
      {"code 03 before any movement",
       opening_balance() + record_with("03") + closing_balance(),
       RESULT_BAD_STATEMENT, Output::Prefix, head},
      {"code 06",
       opening_balance() + movement() + record_with("06") + closing_balance(),
       RESULT_BAD_STATEMENT, Output::Prefix, head + first_group},
      {"code 08",
       opening_balance() + movement() + record_with("08") + closing_balance(),
       RESULT_BAD_STATEMENT, Output::Prefix, head + first_group},
      {"movement amount malformed",
       opening_balance() + movement() +
           movement({{MOVEMENT_AMOUNT, "000000000250 {"}}) + closing_balance(),
       RESULT_BAD_STATEMENT, Output::Prefix, head + first_group},
      {"movement operation date malformed",
       opening_balance() + movement() +
           movement({{MOVEMENT_OPERATION_DATE, "0503  "}}) + closing_balance(),
       RESULT_BAD_STATEMENT, Output::Prefix, head + first_group},
      {"movement value date malformed",
       opening_balance() + movement({{MOVEMENT_VALUE_DATE, "06O324"}}) +
           closing_balance(),
       RESULT_BAD_STATEMENT, Output::Prefix, head},
      {"worked example", worked_example(), RESULT_OK, Output::Whole, ""},
  };
}

TEST(ConversionRun, ReportNotesWhatTheWarningsName) {
  // The length is given because the constructor from a plain C string would stop at the zero byte
  // and keep only PAY.
  const std::string zero_label("PAY\0MENT", 8);
  const std::string many_movements = [] {
    std::string text = opening_balance();
    for (int i = 0; i < 10'000; ++i) text += movement();
    return text + closing_balance();
  }();
  struct Case {
    const char* name;
    std::string input;
    std::int64_t segments;
    // Record numbers count from 1, so 0 in the last two fields means that there was no such
    // record.
    std::uint64_t movements, zero_byte_labels, zero_byte_label_record,
        later_opening_record;
  };
  // Segments are 11 plus 6 for each movement: 2 give 23, 3 give 29 and 10 000 give 60 011. In the
  // second row records 3 and 5 have labels with a zero byte; both are counted, but the earlier one
  // is named. The worked example has 5 records, so its second copy starts at record 6.
  const Case cases[] = {
      {"worked example", worked_example(), 23, 2, 0, 0, 0},
      {"two labels with a zero byte",
       opening_balance() + movement() +
           movement({{MOVEMENT_LABEL, zero_label}}) + complement() +
           movement({{MOVEMENT_LABEL, std::string(1, '\0')}}) +
           closing_balance(),
       29, 3, 2, 3, 0},
      {"a second statement after the first",
       worked_example() + worked_example(), 23, 2, 0, 0, 6},
      {"an opening balance after further records",
       opening_balance() + closing_balance() + movement() + closing_balance() +
           opening_balance() + closing_balance(),
       11, 0, 0, 0, 5},
      {"10 000 movements", many_movements, 11 + 6 * 10'000, 10'000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::string output;
    const RunReport report =
        convert_statement_in_memory(c.input, &output, AT_WORKED_EXAMPLE);
    // A zero byte in a label or a second statement is reported but does not fail the run.
    EXPECT_EQ(report.result, RESULT_OK) << c.name;
    EXPECT_EQ(report.segments, c.segments) << c.name;
    EXPECT_EQ(report.movements, c.movements) << c.name;
    EXPECT_EQ(report.zero_byte_labels, c.zero_byte_labels) << c.name;
    EXPECT_EQ(report.zero_byte_label_record, c.zero_byte_label_record)
        << c.name;
    EXPECT_EQ(report.later_opening_record, c.later_opening_record) << c.name;
  }
}

TEST(ConversionRun, InputOfNoWholeRecordsIsSearchedForLineFeeds) {
  struct Case {
    const char* name;
    std::string input;
    bool line_feeds;
  };
  // None of the sizes, 242, 244, 121 and 4097 bytes, is a multiple of 120. In the last row the
  // line feed is byte 4097, the first one outside the searched part.
  const Case cases[] = {
      {"lines ended by LF", opening_balance() + "\n" + closing_balance() + "\n",
       true},
      {"lines ended by CR LF",
       opening_balance() + "\r\n" + closing_balance() + "\r\n", true},
      {"121 bytes without a line feed", worked_example().substr(0, 121), false},
      // Only the first 4 096 bytes are searched.
      {"a line feed past 4 096 bytes", std::string(4096, '0') + "\n", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string output;
    const RunReport in_memory =
        convert_statement_in_memory(c.input, &output, AT_WORKED_EXAMPLE);
    const auto input = dir.file("statement.afb");
    write_file(input, c.input);
    const RunReport from_file = convert_statement_at(
        dir.file("out.edi").c_str(), input.c_str(), AT_WORKED_EXAMPLE);
    for (const RunReport& report : {in_memory, from_file}) {
      EXPECT_EQ(report.result, RECFILE_CANNOT_READ) << c.name;
      EXPECT_EQ(report.cause, RunCause::INPUT_NOT_WHOLE_RECORDS) << c.name;
      EXPECT_EQ(report.input_has_line_feeds, c.line_feeds) << c.name;
    }
  }
}

TEST(ConversionRunFiles, EveryResultLeavesItsOutputState) {
  const std::string previous = "previous content";
  for (const FileCase& c : file_cases()) {
    TempDir dir;
    const auto input = dir.file("statement.afb");
    const auto output = dir.file("out.edi");
    write_file(input, c.input);
    write_file(output, previous);
    const RunReport report =
        convert_statement_at(output.c_str(), input.c_str(), AT_WORKED_EXAMPLE);
    EXPECT_EQ(report.result, c.result) << c.name;
    const std::string written = read_file(output);
    switch (c.output) {
      case Output::Untouched: EXPECT_EQ(written, previous) << c.name; break;
      case Output::Empty: EXPECT_EQ(written, "") << c.name; break;
      case Output::Prefix: EXPECT_EQ(written, c.prefix) << c.name; break;
      case Output::Whole:
        EXPECT_EQ(written, worked_example_interchange()) << c.name;
        break;
    }
    // The input must survive failed runs as well as successful ones.
    EXPECT_EQ(read_file(input), c.input) << c.name << ": input changed";
  }
}

TEST(ConversionRunFiles, LoadFailuresDoNotCreateTheOutput) {
  TempDir dir;
  const auto output = dir.file("out.edi");
  // The separator and the filler bring the path to exactly 256 characters.
  const std::string long_path =
      dir.path().string() + "/" +
      std::string(256 - dir.path().string().size() - 1, 'p');
  // A valid statement lies at the path's first 255 characters. If the long path were cut to that
  // length instead of refused, the run would find it and succeed.
  write_file(long_path.substr(0, 255), worked_example());
  struct Case {
    std::string input;
    int result;
  };
  const Case cases[] = {
      {dir.file("missing.afb").string(), RECFILE_CANNOT_READ},
      {long_path, RECFILE_PATH_TOO_LONG},
      {dir.path().string(), RECFILE_CANNOT_READ},  // a directory
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        convert_statement_at(output.c_str(), c.input.c_str(), AT_WORKED_EXAMPLE)
            .result,
        c.result)
        << c.input;
    EXPECT_FALSE(std::filesystem::exists(output)) << c.input;
  }
}

TEST(ConversionRunFiles, OutputThatCannotBeOpenedGivesTwo) {
  TempDir dir;
  const auto input = dir.file("statement.afb");
  write_file(input, worked_example());
  std::filesystem::create_directory(dir.file("folder"));
  // The first path has no parent directory and the second names a directory, so neither can be
  // opened for writing.
  const std::filesystem::path outputs[] = {dir.file("no-such-folder/out.edi"),
                                           dir.file("folder")};
  for (const auto& output : outputs) {
    EXPECT_EQ(
        convert_statement_at(output.c_str(), input.c_str(), AT_WORKED_EXAMPLE)
            .result,
        RESULT_BAD_STATEMENT)
        << output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("no-such-folder")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
}

TEST(ConversionRunFiles, WriteFailureGivesTwo) {
  // On Linux, /dev/full can be opened but writes to it fail with ENOSPC, so the failure comes
  // after the input was loaded and the output opened.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const auto input = dir.file("statement.afb");
  write_file(input, worked_example());
  const RunReport report =
      convert_statement_at("/dev/full", input.c_str(), AT_WORKED_EXAMPLE);
  EXPECT_EQ(report.result, RESULT_BAD_STATEMENT);
  EXPECT_EQ(report.error_number, ENOSPC);
}

TEST(ConversionRunFiles, CreatedOutputIsReadableByItsOwnerOnly) {
  TempDir dir;
  const auto input = dir.file("statement.afb");
  const auto output = dir.file("out.edi");
  write_file(input, worked_example());
  // The umask takes permission bits away from a new file. Under 077, a file requested as 0666
  // would also end up as 0600 and the check would pass for the wrong reason.
  const mode_t previous =
      ::umask(0);  // the bits are the run's, not the umask's
  // The old umask is put back before the next ASSERT, since a failing one returns from the test
  // and would leave the process with the changed mask.
  const RunReport report =
      convert_statement_at(output.c_str(), input.c_str(), AT_WORKED_EXAMPLE);
  ::umask(previous);
  ASSERT_EQ(report.result, RESULT_OK);
  struct stat status {};
  ASSERT_EQ(::stat(output.c_str(), &status), 0);
  // The mask drops the file type bits. The file has to be new for this check, as opening an
  // existing file keeps its mode.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(ConversionRunFiles, InputAndOutputMayNameTheSameFile) {
  TempDir dir;
  const auto path = dir.file("statement.afb");
  write_file(path, worked_example());
  // Opening the output empties the file, so the run must no longer depend on its contents by then.
  ASSERT_EQ(convert_statement_at(path.c_str(), path.c_str(), AT_WORKED_EXAMPLE)
                .result,
            RESULT_OK);
  EXPECT_EQ(read_file(path), worked_example_interchange());
}

TEST_F(FixedClock, NoLocalTimeEndsTheRunBeforeAnythingIsOpened) {
  TempDir dir;
  const auto input = dir.file("statement.afb");
  const auto output = dir.file("out.edi");
  write_file(input, worked_example());
  set_no_time();
  // The input is valid, which leaves the clock as the only reason for the run to fail.
  EXPECT_EQ(convert_statement(output.c_str(), input.c_str()),
            RESULT_NO_LOCAL_TIME);
  EXPECT_FALSE(std::filesystem::exists(output));

  // A year of five digits cannot be written in the timestamp either.
  set(10000, 1, 1, 0, 0, 0);
  // A timestamp has 14 characters, four of them for the year, as in 20240315140509; the year 10000
  // would need a fifteenth.
  EXPECT_EQ(convert_statement(output.c_str(), input.c_str()),
            RESULT_NO_LOCAL_TIME);
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(FixedClock, ConvertStatementTakesTheClockOnce) {
  TempDir dir;
  const auto input = dir.file("statement.afb");
  const auto output = dir.file("out.edi");
  write_file(input, worked_example());
  set(2024, 3, 15, 14, 5, 9);
  ASSERT_EQ(convert_statement(output.c_str(), input.c_str()), RESULT_OK);
  // One reading serves the whole run, so the segments that carry the date and time cannot disagree
  // when a minute or a day changes in between.
  EXPECT_EQ(calls(), 1);
  // The clock was set to the moment of AT_WORKED_EXAMPLE, which makes the expected text the same.
  EXPECT_EQ(read_file(output), worked_example_interchange());
}

}  // namespace
}  // namespace relvex

// SPDX-License-Identifier: MIT
// FINSTA interchanges of several statements, any decimals, long statements.
#include "export/finsta.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "support/records.h"
#include "support/statement_files.h"

namespace afb120 {
namespace {

using relvex::testing::count_of;

using testing::closing;
using testing::complement;
using testing::decimals_records;
using testing::file_of;
using testing::movement;
using testing::opening;
using testing::put;
using testing::sound_statement;

// The moment handed to both writers, 15 March 2024 at 14:05:09. It comes back as 240315:1405 in
// UNB and as 20240315 in DTM+137, so the expected texts can be fixed strings that do not depend on
// the clock.
constexpr relvex::Timestamp TIME{"20240315140509"};

// Status, counts and text of one run, kept together so that a test can check them side by side.
// The result starts as a failure, so a Written that was never filled in cannot pass for a success.
struct Written {
  Status result = Status::write_failed;
  FinstaReport report;
  std::string text;
};

// Reads the bytes as a statement file and writes it to memory with the default character set and
// without details. The writer is given a pointer to the text inside the struct; being declared
// after that struct, it is destroyed first.
Written finsta_of(const std::string& bytes) {
  Written written;
  relvex::SegmentWriter writer(&written.text);
  // Findings of the reader are dropped at this point. A test that needs sound input has to read
  // the file itself and look at them, as the first test does.
  written.result =
      write_finsta(read_statement_file(bytes), TIME, writer, &written.report);
  return written;
}

// The expected text comes from relvex's own converter, run on the same bytes at the same time, so
// no segment is spelled out here. That only means something for a single statement relvex accepts,
// hence the two assertions before the comparison.
TEST(WriteFinsta, SoundSingleStatementGivesRelvexBytes) {
  struct Case {
    std::string_view name;
    std::vector<std::string> records;
  };
  // Each row is a complete statement whose amounts add up. The label IT'S A+B:C?D holds the four
  // characters that need a release character, 31 letters fill the label field, and 31 spaces leave
  // it blank. The closing date in year 99 makes both writers expand the century alike. In the last
  // row 9999999999999I is 999999999999.99 and the movement ending in R is its negative, so the
  // balance closes at zero.
  const Case cases[] = {
      {"movements and complements", sound_statement()},
      {"no movement", {opening("0000000100000{"), closing("0000000100000{")}},
      {"service characters in labels, three complements",
       {opening("0000000100000{"), movement("0000000000000{", "IT'S A+B:C?D"),
        complement("LIB", "1"), complement("NPY", "2"), complement("REF", "3"),
        movement("0000000000000{", std::string(31, 'L')),
        movement("0000000000000{", std::string(31, ' ')),
        movement("0000000000000{", "  LEADING"), closing("0000000100000{")}},
      {"negative zero and business codes",
       {opening("0000000000000}"), movement("0000000000000}", "A", "41"),
        movement("0000000000000{", "B", "49"),
        movement("0000000000000{", "C", "68"),
        movement("0000000000000{", "D", "69"),
        movement("0000000000000{", "E", "40"),
        movement("0000000000000{", "F", "B1"),
        movement("0000000000000{", "G", " 5"),
        closing("0000000000000{", "311299")}},
      {"largest amounts",
       {opening("9999999999999I"), movement("9999999999999R"),
        closing("0000000000000{")}},
  };
  for (const Case& c : cases) {
    const std::string bytes = file_of(c.records);
    const StatementFile file = read_statement_file(bytes);
    // Warnings are tolerated, errors are not: an error would mean the row is not the sound
    // statement the comparison is about. The assertion leaves the whole test, so later rows do not
    // run after a failure.
    for (const Finding& finding : file.findings) {
      ASSERT_EQ(finding.severity, Severity::Warning)
          << c.name << ": " << finding.message;
    }
    std::string relvex_text;
    // relvex has to succeed first, otherwise its text would be no reference and two empty strings
    // could compare equal.
    ASSERT_EQ(
        relvex::convert_statement_in_memory(bytes, &relvex_text, TIME).result,
        relvex::RESULT_OK)
        << c.name;
    const Written written = finsta_of(bytes);
    EXPECT_EQ(written.result, Status::ok) << c.name;
    EXPECT_EQ(written.text, relvex_text) << c.name;
  }
}

// Appends a second statement to a sound one and spells out the whole interchange. The new
// statement opens at 9500.00, where the first closed, and 0000000001000A adds 100.01 to give
// 9600.01.
TEST(WriteFinsta, OneMessagePerStatementInOneInterchange) {
  std::vector<std::string> records = sound_statement();
  records.push_back(opening("0000000095000{", "150324"));
  records.push_back(movement("0000000001000A", "SALARY", "45", "160324"));
  records.push_back(closing("0000000096000A", "160324"));
  // The records are joined with line feeds here, while most tests in this group leave the
  // separator out, so the writer's result is checked for that framing as well.
  const Written written = finsta_of(file_of(records, "\n"));
  EXPECT_EQ(written.result, Status::ok);
  EXPECT_EQ(written.report.messages, 2);
  // The report adds up movements over the messages: two from the first statement and one from the
  // second.
  EXPECT_EQ(written.report.movements, 3u);
  // These segments are the same in both messages. The RFF+ADP date stays 20240315 in the second
  // one too, although that statement closes a day later.
  const std::string account =
      "LIN+1'FII+AS+123450001100012345678:::EUR+12345:25:108+FR'"
      "RFF+ADP:20240315:1'";
  // BGM follows each statement's closing date, 240315 then 240316, while DTM+137 repeats the time
  // of writing. The reference STATUS240315 comes from the first statement and returns in UNZ
  // beside the count of two messages. LIN and SEQ start again at 1 in the second message. UNT
  // counts 3 + 7 + 2 x 6 + 1 = 23 segments in the first and 3 + 7 + 6 + 1 = 17 in the second.
  EXPECT_EQ(written.text,
            "UNB+UNOA:2+MYBANK+COMPANY+240315:1405+STATUS240315'"
            "UNH+1+FINSTA:D:96A:UN'BGM+54+240315+9'DTM+137:20240315:102'" +
                account +
                "MOA+315:10000.00:EUR'DTM+171:20240301:102'"
                "MOA+315:9500.00:EUR'DTM+171:20240315:102'"
                "SEQ++1'RFF+ZZZ:PAYMENT'DTM+202:20240305:102'"
                "DTM+209:20240305:102'BUS+1:ZZZ+DO:'MOA+348:250.00:EUR'"
                "SEQ++2'RFF+ZZZ:FEE'DTM+202:20240305:102'"
                "DTM+209:20240305:102'BUS+1:ZZZ+DO:'MOA+348:-750.00:EUR'"
                "UNT+23+1'"
                "UNH+2+FINSTA:D:96A:UN'BGM+54+240316+9'DTM+137:20240315:102'" +
                account +
                "MOA+315:9500.00:EUR'DTM+171:20240315:102'"
                "MOA+315:9600.01:EUR'DTM+171:20240316:102'"
                "SEQ++1'RFF+ZZZ:SALARY'DTM+202:20240316:102'"
                "DTM+209:20240316:102'BUS+1:ZZZ+IN:'MOA+348:100.01:EUR'"
                "UNT+17+2'"
                "UNZ+2+STATUS240315'");
}

// Two statements with different numbers of decimals share one interchange, so a number of decimals
// carried over from the first would show in the second. Yen amounts have no decimal point at all,
// and the dinar ones keep three places: 12.345 + 0.011 = 12.356.
TEST(WriteFinsta, AmountsKeepTheirStatementsDecimals) {
  const Written written = finsta_of(file_of(decimals_records()));
  EXPECT_EQ(written.result, Status::ok);
  // Each piece ends with its segment terminator, so an amount with extra digits or a different
  // currency does not match. UNZ+2 confirms that neither statement was left out.
  for (std::string_view segment :
       {"MOA+315:15000:JPY'DTM+171:20240301:102'MOA+315:14500:JPY'",
        "MOA+348:-500:JPY'", "MOA+315:12.345:TND'", "MOA+315:12.356:TND'",
        "MOA+348:0.011:TND'", "UNZ+2+STATUS240315'"}) {
    EXPECT_NE(written.text.find(segment), std::string::npos) << segment;
  }
}

// Checks both sides of the limit: 9999 movements fit one group, the next one opens a second, and
// 19999 is one more than 2 x 9999 and needs a third. Balances and account are repeated in each
// group, whereas movements are written once.
TEST(WriteFinsta, NewLineGroupAfterEvery9999Movements) {
  struct Case {
    std::size_t movements;
    std::size_t line_groups;
  };
  for (const Case c : {Case{9999, 1}, Case{10000, 2}, Case{19999, 3}}) {
    std::vector<std::string> records{opening("0000000100000{")};
    // Inserts that many copies of one zero movement, so the closing balance equals the opening one
    // whatever the count.
    records.insert(records.end(), c.movements, movement("0000000000000{"));
    records.push_back(closing("0000000100000{"));
    const Written written = finsta_of(file_of(records));
    ASSERT_EQ(written.result, Status::ok) << c.movements;
    // The quote in front is the terminator of the segment before, so the search only counts a tag
    // at the start of a segment and not the same letters inside some text.
    EXPECT_EQ(count_of(written.text, "'LIN+"), c.line_groups) << c.movements;
    EXPECT_EQ(count_of(written.text, "'FII+"), c.line_groups) << c.movements;
    // Two per group, because the opening and the closing balance are both repeated with the
    // account.
    EXPECT_EQ(count_of(written.text, "'MOA+315:"), 2 * c.line_groups);
    EXPECT_EQ(count_of(written.text, "'SEQ++"), c.movements);
    // UNH, BGM, DTM, 7 per line group, 6 per movement, UNT.
    const std::string unt =
        "UNT+" + std::to_string(3 + 7 * c.line_groups + 6 * c.movements + 1) +
        "+1'";
    // For 10000 movements the sum is 3 + 14 + 60000 + 1 = 60018. The message reference and
    // terminator are part of the search, so a longer number that merely begins with these digits
    // does not match.
    EXPECT_NE(written.text.find(unt), std::string::npos) << unt;
  }
  // The second group starts after SEQ 9999 and numbering goes on.
  std::vector<std::string> records{opening("0000000100000{")};
  records.insert(records.end(), 10000, movement("0000000000000{"));
  records.push_back(closing("0000000100000{"));
  const std::string text = finsta_of(file_of(records)).text;
  // Position of the second group, used as the dividing point for the three checks that follow. It
  // must exist, since they would otherwise search from the end of the text.
  const std::size_t second = text.find("LIN+2'");
  ASSERT_NE(second, std::string::npos);
  // Searches backwards from the second group, so the match shows that number 9999 was written
  // before it.
  EXPECT_NE(text.rfind("SEQ++9999'", second), std::string::npos);
  // The first SEQ after the second LIN must be number 10000. The search includes the terminator of
  // the preceding segment, hence the one added to reach the S. If 10000 were absent the two sides
  // would differ, because npos is not a position plus one.
  EXPECT_EQ(text.find("SEQ++10000'"), text.find("'SEQ++", second) + 1);
  // First and last occurrence coincide, so the number is given out once.
  EXPECT_EQ(text.find("SEQ++10000'", 0), text.rfind("SEQ++10000'"));
}

// One statement that cannot be written does not stop the others: the middle one of three goes out
// and the status remains ok. Callers learn of the gaps from the report, not from the status.
TEST(WriteFinsta, StatementsThatCannotBeWrittenAreLeftOut) {
  const std::vector<std::string> records{
      opening("0000000100000{"), movement("00000000000 0{"),
      closing("0000000100000{"),  // malformed movement amount
      opening("0000000100000{"), closing("0000000100000{", "160324"),
      opening("0000000100000{"),  // no closing balance
  };
  const Written written = finsta_of(file_of(records));
  EXPECT_EQ(written.result, Status::ok);
  // The entries are zero-based indexes into the statements of the file: the first has a space
  // within its amount and the third ends without a closing record.
  EXPECT_EQ(written.report.left_out, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(written.report.messages, 1);
  EXPECT_EQ(count_of(written.text, "UNH+"), 1u);
  // Message numbers count what is written. The surviving statement is the second of the file, yet
  // its message is number 1.
  EXPECT_NE(written.text.find("UNH+1+"), std::string::npos);
  // The interchange takes the date of the statement it holds.
  EXPECT_NE(written.text.find("UNZ+1+STATUS240316'"), std::string::npos);

  // With no writable statement there is not even an empty envelope. The text stays empty and a
  // status of its own tells this apart from a failed write.
  const Written none = finsta_of(file_of({opening("0000000100000{")}));
  EXPECT_EQ(none.result, Status::nothing_to_write);
  EXPECT_TRUE(none.text.empty());
}

// message_segment_count gives the UNT figure from the number of movements alone, before anything
// is written. Zero movements still need one line group: 3 + 7 + 1 = 11. For 166646 there are 17
// groups, so 3 + 119 + 999876 + 1 = 999999, and one movement more passes six digits.
TEST(WriteFinsta, SegmentCountIsWhatUntCounts) {
  struct Case {
    std::size_t movements;
    std::uint64_t segments;
  };
  // 3 + 7 per line group + 6 per movement + 1; 166 646 is the most a
  // message of six-digit count holds.
  constexpr Case cases[] = {{0, 11},          {1, 17},
                            {9999, 60005},    {10000, 60018},
                            {166646, 999999}, {166647, 1000005}};
  for (const Case& c : cases) {
    // The arithmetic is checked for each row, including the two that are too large to be worth
    // writing out.
    EXPECT_EQ(message_segment_count(c.movements), c.segments) << c.movements;
    if (c.movements > 10000) continue;  // the written UNT for the small ones
    std::vector<std::string> records{opening("0000000100000{")};
    records.insert(records.end(), c.movements, movement("0000000000000{"));
    records.push_back(closing("0000000100000{"));
    const Written written = finsta_of(file_of(records));
    // Ties the computed figure to the one in the text: if the writer gained a segment and the
    // function did not, this search would fail.
    EXPECT_NE(written.text.find("UNT+" + std::to_string(c.segments) + "+1'"),
              std::string::npos)
        << c.movements;
  }
}

// check_writable reports why a statement cannot be written and on which line. Lines count records
// from 1, even where the file has no line breaks, and 0 goes with a statement that has no fault.
TEST(WriteFinsta, CheckWritableNamesTheRecordAtFault) {
  struct Case {
    std::string_view name;
    std::vector<std::string> records;
    Unwritable cause;
    std::uint64_t line;
  };
  const Case cases[] = {
      {"sound", sound_statement(), Unwritable::None, 0},
      {"bad opening amount",
       {opening("00000001000 0{"), closing("0000000100000{")},
       Unwritable::ValueDoesNotDecode,
       1},
      {"bad value date on the third record",
       {opening("0000000100000{"), movement("0000000000000{"),
        put(movement("0000000000000{"), 43, "320124"),
        closing("0000000100000{")},
       Unwritable::ValueDoesNotDecode,
       3},
      {"bad closing date",
       {opening("0000000100000{"), closing("0000000100000{", "320324")},
       Unwritable::ValueDoesNotDecode,
       2},
      {"no closing balance",
       {opening("0000000100000{"), movement("0000000000000{")},
       Unwritable::NoClosingBalance,
       1},
  };
  for (const Case& c : cases) {
    const StatementFile file = read_statement_file(file_of(c.records));
    ASSERT_EQ(file.statements.size(), 1u) << c.name;
    const Writability w = check_writable(file.statements[0]);
    EXPECT_EQ(w.cause, c.cause) << c.name;
    EXPECT_EQ(w.line, c.line) << c.name;
    // The yes-or-no form has to agree with the detailed one on each row, as callers may use
    // either.
    EXPECT_EQ(statement_is_writable(file.statements[0]),
              c.cause == Unwritable::None)
        << c.name;
  }
}

// A refused write must show in two places: the status returned by write_finsta and the error kept
// by the writer. The output is short, so it must not be left waiting in a buffer when the status
// is decided.
TEST(WriteFinsta, FailedWriteIsReported) {
  // A descriptor open for reading only refuses every write.
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  relvex::SegmentWriter writer(fd);
  FinstaReport report;
  EXPECT_EQ(write_finsta(read_statement_file(file_of(sound_statement())), TIME,
                         writer, &report),
            Status::write_failed);
  // Checked for being set, not for a particular error number.
  EXPECT_NE(writer.error(), 0);
  ::close(fd);
}

// Level B's default separators are the information separators, not the
// ' + : written: a UNOB interchange opens with the service string advice
// that names them. UNOA stays relvex's bytes and UNOC, whose defaults are
// level A's, has none. UNA is no segment: UNT counts the same.
TEST(WriteFinsta, CharsetIsDeclaredInUnbAndUnobNamesItsSeparators) {
  // The label mixes lower case, a byte past ASCII and a plus sign. The character set chosen does
  // not alter any of them: the byte is passed on unchanged under the three sets, and the plus sign
  // gets its release character each time.
  const std::string bytes = file_of({opening("0000000100000{"),
                                     movement("0000000000000{", "caf\xE9 A+B"),
                                     closing("0000000100000{")});
  const StatementFile file = read_statement_file(bytes);
  // Everything after the syntax identifier, common to the three sets. It starts with the colon
  // that follows UNOA, UNOB or UNOC, and its UNT figure is 17 with or without the service string
  // advice.
  const std::string interchange =
      ":2+MYBANK+COMPANY+240315:1405+STATUS240315'"
      "UNH+1+FINSTA:D:96A:UN'BGM+54+240315+9'DTM+137:20240315:102'"
      "LIN+1'FII+AS+123450001100012345678:::EUR+12345:25:108+FR'"
      "RFF+ADP:20240315:1'"
      "MOA+315:10000.00:EUR'DTM+171:20240301:102'"
      "MOA+315:10000.00:EUR'DTM+171:20240315:102'"
      "SEQ++1'RFF+ZZZ:caf\xE9 A?+B'DTM+202:20240305:102'"
      "DTM+209:20240305:102'BUS+1:ZZZ+DO:'MOA+348:0.00:EUR'"
      "UNT+17+1'UNZ+1+STATUS240315'";
  // The UNOA row has to stay first, since the comparison with relvex at the end takes its text
  // from index 0.
  const struct {
    FinstaCharset charset;
    std::string expected;
  } cases[] = {
      {FinstaCharset::Unoa, "UNB+UNOA" + interchange},
      {FinstaCharset::Unob, "UNA:+.? 'UNB+UNOB" + interchange},
      {FinstaCharset::Unoc, "UNB+UNOC" + interchange},
  };
  for (const auto& c : cases) {
    std::string text;
    relvex::SegmentWriter writer(&text);
    FinstaReport report;
    ASSERT_EQ(write_finsta(file, TIME, writer, &report, c.charset), Status::ok);
    EXPECT_EQ(text, c.expected) << finsta_charset_name(c.charset);
  }
  // UNOA is relvex's interchange, byte for byte.
  std::string relvex_text;
  ASSERT_EQ(
      relvex::convert_statement_in_memory(bytes, &relvex_text, TIME).result,
      relvex::RESULT_OK);
  EXPECT_EQ(relvex_text, cases[0].expected);
}

// Control characters (C0 and DEL) become spaces under every set, where
// relvex writes a line feed as CR LF; the survey counts them and names the
// first.
TEST(WriteFinsta, ControlCharactersBecomeSpacesUnderEveryCharset) {
  // The file has no line separators, so the line feed inside the label is plain data. The second
  // label is split into several literals because the D and E after the hex escapes would otherwise
  // be read as more hex digits.
  const std::string bytes = file_of(
      {opening("0000000100000{"), movement("0000000000000{", "TWO\nLINES\tTAB"),
       movement("0000000000000{",
                "SUB\x1A"
                "DEL\x7F"
                "END"),
       closing("0000000100000{")});
  const StatementFile file = read_statement_file(bytes);
  ASSERT_EQ(file.statements.size(), 1u);
  for (const FinstaCharset charset :
       {FinstaCharset::Unoa, FinstaCharset::Unob, FinstaCharset::Unoc}) {
    std::string text;
    relvex::SegmentWriter writer(&text);
    FinstaReport report;
    ASSERT_EQ(write_finsta(file, TIME, writer, &report, charset), Status::ok);
    const std::string name(finsta_charset_name(charset));
    EXPECT_NE(text.find("RFF+ZZZ:TWO LINES TAB'"), std::string::npos) << name;
    EXPECT_NE(text.find("RFF+ZZZ:SUB DEL END'"), std::string::npos) << name;
    // Goes through the whole interchange, not just the labels, so it also shows that no line
    // breaks are put between segments. The cast matters where char is signed: a byte from 0x80 up
    // would be negative and would pass for a control character.
    for (const char c : text) {
      ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
          << name << ": " << static_cast<int>(c);
    }
  }
  const FinstaTextSurvey survey = survey_finsta_text(file.statements[0], false);
  // Line feed, tab, 0x1A and DEL, over the two labels.
  EXPECT_EQ(survey.controls.bytes, 4u);
  EXPECT_EQ(survey.controls.line, 2u);
  // Positions are columns of the record counted from 1. The label starts at 49, so T, W and O take
  // 49 to 51 and the line feed is at 52.
  EXPECT_EQ(survey.controls.position, 52u);
  EXPECT_EQ(survey.controls.first, '\n');
  EXPECT_EQ(survey.narrowest(), FinstaCharset::Unoa);  // spaces, in UNOA
}

// The sets widen from UNOA through UNOB to UNOC, and narrowest returns the first that holds the
// text. UNOC is also the answer when none does, as for 0x85, so the answer alone does not prove
// that the text fits.
TEST(FinstaTextSurvey, NarrowestSetHoldingTheText) {
  struct Case {
    std::string label;
    std::string complement;  // with --detail only
    FinstaCharset plain, detailed;
  };
  // Rows where the two answers differ have a complement that is wider than the label: jean dupont
  // raises UNOA to UNOB, but only when complements are going to be written.
  const Case cases[] = {
      {"VIREMENT 1/3 (A+B)", "NPY DUPONT", FinstaCharset::Unoa,
       FinstaCharset::Unoa},
      {"Virement", "", FinstaCharset::Unob, FinstaCharset::Unob},
      {"VIREMENT", "jean dupont", FinstaCharset::Unoa, FinstaCharset::Unob},
      {"MAIL@EXAMPLE", "", FinstaCharset::Unoc, FinstaCharset::Unoc},
      {"CAF\xC9", "", FinstaCharset::Unoc, FinstaCharset::Unoc},
      {"VIREMENT", "CAF\xC9", FinstaCharset::Unoa, FinstaCharset::Unoc},
      {"C1 \x85", "", FinstaCharset::Unoc, FinstaCharset::Unoc},  // none
  };
  for (const Case& c : cases) {
    std::vector<std::string> records{opening("0000000100000{"),
                                     movement("0000000000000{", c.label)};
    // An empty string here means that the movement has no complement record, rather than a blank
    // one.
    if (!c.complement.empty())
      records.push_back(complement("NPY", c.complement));
    records.push_back(closing("0000000100000{"));
    const StatementFile file = read_statement_file(file_of(records, "\n"));
    ASSERT_EQ(file.statements.size(), 1u) << c.label;
    EXPECT_EQ(survey_finsta_text(file.statements[0], false).narrowest(),
              c.plain)
        << c.label;
    EXPECT_EQ(survey_finsta_text(file.statements[0], true).narrowest(),
              c.detailed)
        << c.label << " / " << c.complement;
  }
}

// --detail: the entry number and the reference after the label's RFF, the
// decoded complements in one FTX after MOA (in pieces of 70 characters),
// and UNT counting them.
TEST(WriteFinsta, DetailAddsReferencesAndDecodedComplements) {
  std::string numbered =
      put(movement("0000000002500{", "PRLV EDF"), 82, "0004217");
  numbered = put(numbered, 105, "REF:77+A?'      ");
  const std::string bytes = file_of(
      {opening("0000000100000{"), numbered, complement("NPY", "EDF CLIENTS"),
       complement("RCN", "E2E-42                             ELEC"),
       complement("MMO", "USD20000000001234{03000010850000"),
       complement("XYZ", "OWN TEXT"),
       put(movement("0000000000000{", "NOTHING MORE"), 82, "0000000"),
       closing("0000000102500{")});
  // The second movement's entry number is overwritten with zeros on purpose: zeros count as no
  // number and suppress its RFF+AGJ.
  const StatementFile file = read_statement_file(bytes);
  ASSERT_EQ(file.statements.size(), 1u);
  std::string text;
  relvex::SegmentWriter writer(&text);
  FinstaReport report;
  ASSERT_EQ(
      write_finsta(file, TIME, writer, &report, FinstaCharset::Unoa, true),
      Status::ok);
  // One unbroken search from SEQ 1 to SEQ 2, so order and adjacency are checked too. The literal
  // is broken inside the question marks because two of them followed by a quote form a trigraph
  // before C++17. In the MMO text 2 and 0000000001234{ give 123.40, and 03 puts three decimals in
  // the rate. The first FTX piece ends after TEX, its 70th character, leaving T for the next.
  EXPECT_NE(
      text.find("SEQ++1'RFF+ZZZ:PRLV EDF'RFF+AGJ:0004217'"
                "RFF+ACK:REF?:77?+A??"
                "?''DTM+202:20240305:102'"
                "DTM+209:20240305:102'BUS+1:ZZZ+DO:'MOA+348:250.00:EUR'"
                "FTX+ACB+++NPY EDF CLIENTS; RCN E2E-42 ELEC; MMO USD 123.40 "
                "1085.000; XYZ OWN TEX:T'SEQ++2'"),
      std::string::npos)
      << text;
  // All zeros, no reference, no complement: the six segments alone.
  EXPECT_NE(text.find("SEQ++2'RFF+ZZZ:NOTHING MORE'DTM+202"),
            std::string::npos);
  EXPECT_NE(text.find("MOA+348:0.00:EUR'UNT+26+1'"), std::string::npos) << text;
  // The plain count is 3 + 7 + 2 x 6 + 1 = 23. Details add three segments, for the entry number,
  // the reference and the FTX, which is one segment however many complements it joins.
  EXPECT_EQ(message_segment_count(file.statements[0], true), 26u);
  EXPECT_EQ(message_segment_count(file.statements[0], false), 23u);
}

// The decoded text is cut at 350 characters, in five pieces of 70, an
// escaped character counting as one.
TEST(WriteFinsta, DetailTextIsFivePiecesOf70AtMost) {
  // Six full complements give far more than the limit. With its qualifier each takes 4 + 70
  // characters and the separator two more, so four of them use 304 and the fifth is cut after LIB
  // and 42 letters. The plus signs are there to show that the release character is not counted.
  std::vector<std::string> records{opening("0000000100000{"),
                                   movement("0000000000000{")};
  for (int i = 0; i < 6; ++i) {
    records.push_back(
        complement("LIB", std::string(69, static_cast<char>('A' + i)) + "+"));
  }
  records.push_back(closing("0000000100000{"));
  std::string text;
  relvex::SegmentWriter writer(&text);
  FinstaReport report;
  ASSERT_EQ(write_finsta(read_statement_file(file_of(records)), TIME, writer,
                         &report, FinstaCharset::Unoa, true),
            Status::ok);
  const std::size_t ftx = text.find("FTX+ACB+++");
  ASSERT_NE(ftx, std::string::npos) << text;
  // Skips the ten characters of the tag and its empty elements. The first quote found is the
  // terminator, as the data has none.
  const std::string segment =
      text.substr(ftx + 10, text.find("'", ftx) - ftx - 10);
  std::vector<std::string> pieces;
  std::string piece;
  // Undoes the escaping: a question mark makes the next character plain data, and a colon without
  // one ends a piece. Splitting on colons before unescaping would miscount if the data held one.
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '?') {
      piece += segment[++i];
    } else if (segment[i] == ':') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += segment[i];
    }
  }
  // No colon follows the last piece, so it is added after the loop.
  pieces.push_back(piece);
  ASSERT_EQ(pieces.size(), 5u) << segment;
  std::string joined;
  for (const std::string& p : pieces) {
    // Together with the joined length of 350, five pieces of at most 70 means that each is exactly
    // full.
    EXPECT_LE(p.size(), 70u);
    joined += p;
  }
  const std::string expected =
      "LIB " + std::string(69, 'A') + "+; LIB " + std::string(69, 'B') +
      "+; LIB " + std::string(69, 'C') + "+; LIB " + std::string(69, 'D') +
      "+; LIB " + std::string(69, 'E') + "+; LIB ";
  EXPECT_EQ(joined, expected.substr(0, 350));
}

// charset_overflow answers for one given set, where the survey looks for the narrowest. It counts
// the bytes outside the set and gives line, column and value of the first.
TEST(FinstaCharsetOverflow, CountsTheBytesOutsideEachSetAndNamesTheFirst) {
  struct Case {
    std::string_view label;
    FinstaCharset charset;
    std::size_t bytes;
    std::size_t position;  // of the first, in the record
    unsigned char first;
  };
  // With the label starting at column 49, the i of Virement is at 50 and seven lower-case letters
  // are outside UNOA. After VIREMENT and a space the first 0xC9 is at 58. The byte 0x85 is outside
  // even UNOC.
  const Case cases[] = {
      {"VIR (R) 1/3 .,-=%&*;<>!\"?:+'", FinstaCharset::Unoa, 0, 0, 0},
      {"Virement", FinstaCharset::Unoa, 7, 50, 'i'},
      {"Virement", FinstaCharset::Unob, 0, 0, 0},
      {"VIREMENT \xC9T\xC9", FinstaCharset::Unob, 2, 58, 0xC9},
      {"VIREMENT \xC9T\xC9", FinstaCharset::Unoc, 0, 0, 0},
      {"A_B#C@D", FinstaCharset::Unob, 3, 50, '_'},
      {"A_B#C@D", FinstaCharset::Unoc, 0, 0, 0},
      {"CTRL\x85X", FinstaCharset::Unoc, 1, 53, 0x85},
  };
  for (const Case& c : cases) {
    const StatementFile file = read_statement_file(
        file_of({opening("0000000100000{"),
                 movement("0000000000000{", std::string(c.label)),
                 closing("0000000100000{")},
                "\n"));
    ASSERT_EQ(file.statements.size(), 1u) << c.label;
    const CharsetOverflow overflow =
        charset_overflow(file.statements[0], c.charset);
    const std::string name = std::string(c.label) + " " +
                             std::string(finsta_charset_name(c.charset));
    EXPECT_EQ(overflow.bytes, c.bytes) << name;
    // Without an overflow there is no first byte, so its place is not looked at.
    if (c.bytes == 0) continue;
    EXPECT_EQ(overflow.line, 2u) << name;
    EXPECT_EQ(overflow.position, c.position) << name;
    EXPECT_EQ(overflow.first, c.first) << name;
  }
}

// Four bytes over two records: the x closing the account number, at column 32 of the opening
// record, and the movement's currency. The opening comes first in the file, so its byte is the one
// named.
TEST(FinstaCharsetOverflow, AccountFieldsCountToo) {
  const StatementFile file = read_statement_file(
      file_of({put(opening("0000000100000{"), 22, "0001234567x"),
               put(movement("0000000000000{", "PAYMENT"), 17, "eur"),
               closing("0000000100000{")},
              "\n"));
  ASSERT_EQ(file.statements.size(), 1u);
  const CharsetOverflow overflow =
      charset_overflow(file.statements[0], FinstaCharset::Unoa);
  EXPECT_EQ(overflow.bytes, 4u);  // x, then e, u, r
  EXPECT_EQ(overflow.line, 1u);
  EXPECT_EQ(overflow.position, 32u);
  EXPECT_EQ(overflow.first, 'x');
}

// The writer reads amounts, dates and labels from the record's characters
// rather than through the toolkit's decoders; these pin it to them: every
// sign character under every number of decimals, every day of every month
// of common and leap years, a control character at every place of a label.
TEST(WriteFinsta, AmountsAreTheToolkitsTextUnderEveryDecimalsAndSign) {
  // The last character of an amount holds both its final digit and its sign: the first ten stand
  // for 0 to 9 with a plus, the next ten for 0 to 9 with a minus. So 0000000000001A is 11 and
  // 0000000000001J is -11. Over the whole string the movements cancel out, and zero balances are
  // right for each statement.
  const std::string signs = "{ABCDEFGHI}JKLMNOPQR";
  const std::string digits[] = {"0000000000000", "0000000000001",
                                "1234567890123", "9999999999999",
                                "0000000012000"};
  // Ten statements of a hundred movements, one for each number of decimals from 0 to 9.
  for (char decimals = '0'; decimals <= '9'; ++decimals) {
    const std::string d(1, decimals);
    std::vector<std::string> records{
        testing::in_currency(opening("0000000000000{"), "EUR", d)};
    for (const std::string& leading : digits) {
      for (const char sign : signs) {
        records.push_back(
            testing::in_currency(movement(leading + sign), "EUR", d));
      }
    }
    records.push_back(
        testing::in_currency(closing("0000000000000{"), "EUR", d));
    const StatementFile file = read_statement_file(file_of(records));
    ASSERT_EQ(file.statements.size(), 1u);
    std::string text;
    relvex::SegmentWriter writer(&text);
    FinstaReport report;
    ASSERT_EQ(write_finsta(file, TIME, writer, &report), Status::ok) << d;
    // Search cursor. It moves just past each match, so the movement at hand is compared with its
    // own segment and not with an earlier one of the same amount.
    std::size_t at = 0;
    for (const Movement m : file.statements[0].movements) {
      // The expected text goes through amount and format_amount, the decoding path that the writer
      // does not take. MOA+348 is used by movements alone, so balances are not picked up.
      const std::string expected =
          "MOA+348:" + std::string(format_amount(m.amount()).view()) + ":EUR'";
      const std::size_t found = text.find("MOA+348:", at);
      ASSERT_NE(found, std::string::npos) << d;
      EXPECT_EQ(text.substr(found, expected.size()), expected)
          << d << " " << m.amount_field();
      at = found + 1;
    }
  }
}

TEST(WriteFinsta, AStatementIsWritableWhenItsDatesAreRealOnes) {
  // Beside the calendar, the bytes on either side of the digits.
  std::vector<std::string> dates{"0503 4", "A50324", "050324", "0503/4",
                                 "05032:", "/50324", ":50324"};
  // Years 24 and 96 are leap years, 01, 23 and 99 are common ones, and 00 is the turn of a
  // century. Months and days run one step past each end of the calendar, so 00, 13 and 32 are
  // tried as well.
  for (const char* year : {"00", "01", "23", "24", "96", "99"}) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d%02d%s", day, month, year);
        dates.emplace_back(text);
      }
    }
  }
  for (const std::string& date : dates) {
    // Breaks one of the two dates at a time and leaves the other valid, so a check that looked at
    // only one of them would be caught.
    for (const bool value_date : {false, true}) {
      std::string record = movement("0000000000100{");
      record = testing::with_field(record,
                                   value_date ? relvex::MOVEMENT_VALUE_DATE
                                              : relvex::MOVEMENT_OPERATION_DATE,
                                   date);
      const StatementFile file = read_statement_file(file_of(
          {opening("0000000100000{"), record, closing("0000000100100{")}));
      ASSERT_EQ(file.statements.size(), 1u) << date;
      const Statement& statement = file.statements[0];
      // decode_date is the reference. The comparison goes both ways: a real date must be accepted
      // and an impossible one refused.
      const bool real = decode_date(date).valid;
      EXPECT_EQ(check_writable(statement).cause == Unwritable::None, real)
          << date << (value_date ? " value date" : " operation date");
    }
  }
}

// Tries the 31 columns of the label with the edges of the control range. The neighbours 0x80 and
// 0xFF are negative where char is signed, yet they are not controls and must come through
// unchanged.
TEST(WriteFinsta, EveryControlCharacterOfALabelIsASpaceWhereverItIs) {
  for (std::size_t place = 0; place < 31; ++place) {
    for (const char control : {'\x01', '\x0A', '\x1F', '\x7F'}) {
      for (const char beside : {'A', '\x80', '\xFF'}) {
        std::string label(31, beside);
        label[place] = control;
        const StatementFile file = read_statement_file(file_of(
            {opening("0000000100000{"), movement("0000000000000{", label),
             closing("0000000100000{")}));
        std::string text;
        relvex::SegmentWriter writer(&text);
        FinstaReport report;
        ASSERT_EQ(write_finsta(file, TIME, writer, &report), Status::ok);
        std::string expected(31, beside);
        expected[place] = ' ';
        if (place == 30) expected.pop_back();  // a trailing space is cut
        // The terminator is part of the search, so a trailing space that was not cut would make it
        // fail.
        EXPECT_NE(text.find("RFF+ZZZ:" + expected + "'"), std::string::npos)
            << place << " " << static_cast<int>(control) << " "
            << static_cast<int>(beside);
      }
    }
  }
}

// Every byte value at the first, a middle and the last place of a label of
// capitals: surveyed as the sets' own predicates class it (a control
// character as the space it is written as, cut with the trailing spaces
// at the end), and written as the slow path writes it: a control character
// as a space, a service character after the release character.
TEST(WriteFinsta, EveryByteOfALabelIsSurveyedAndWrittenByItsClass) {
  // First, middle and last column, each with the 256 byte values, zero included.
  for (const std::size_t place :
       {std::size_t{0}, std::size_t{15}, std::size_t{30}}) {
    for (int value = 0; value < 256; ++value) {
      const char byte = static_cast<char>(value);
      std::string label(31, 'A');
      label[place] = byte;
      const StatementFile file = read_statement_file(
          file_of({opening("0000000100000{"), movement("0000000000000{", label),
                   closing("0000000100000{")}));
      const std::string name =
          std::to_string(place) + " " + std::to_string(value);
      ASSERT_EQ(file.statements.size(), 1u) << name;
      const bool control = is_finsta_control(byte);
      // A control character in the last column turns into a space and is then cut with the
      // padding, so it is neither written nor counted.
      const bool cut = place == 30 && (control || byte == ' ');
      const FinstaTextSurvey survey =
          survey_finsta_text(file.statements[0], false);
      EXPECT_EQ(survey.controls.bytes, control && !cut ? 1u : 0u) << name;
      for (const FinstaCharset charset :
           {FinstaCharset::Unoa, FinstaCharset::Unob, FinstaCharset::Unoc}) {
        // Control characters are counted apart and do not count as outside a set, since a space is
        // what gets written.
        const bool outside = !control && !in_finsta_charset(byte, charset);
        EXPECT_EQ(survey.outside_of(charset).bytes, outside ? 1u : 0u)
            << name << " " << finsta_charset_name(charset);
      }
      std::string text;
      relvex::SegmentWriter writer(&text);
      FinstaReport report;
      ASSERT_EQ(write_finsta(file, TIME, writer, &report, FinstaCharset::Unoc),
                Status::ok)
          << name;
      // Builds the label from the part before the byte, the byte as it should be written, and the
      // part after it. For a cut byte only the first 30 letters remain.
      std::string expected = label.substr(0, place);
      if (!cut) {
        if (std::string_view("?'+:").find(byte) != std::string_view::npos) {
          expected += '?';
        }
        expected += control ? ' ' : byte;
        expected += label.substr(place + 1);
      }
      // DTM follows at once, which also rules out an extra character after the label.
      EXPECT_NE(text.find("RFF+ZZZ:" + expected + "'DTM+202:"),
                std::string::npos)
          << name;
    }
  }
}

// A movement's currency as written, the one supplied where it is blank, a
// control character as a space, a service character escaped.
TEST(WriteFinsta, MovementCurrencyAsWrittenSuppliedOrCleaned) {
  struct Case {
    const char* written;  // three characters, a zero byte among them too
    std::string_view expected;
  };
  // Only a currency of three spaces is replaced; one that merely starts with a space is kept. The
  // trailing space left by DEL is not cut either, unlike in a label. The zero byte is the reason
  // for passing the length of three: a plain C string would stop at it.
  const Case cases[] = {
      {"EUR", "EUR"},    {"   ", "USD"},  {" UR", " UR"},    {"E\x01R", "E R"},
      {"EU\x7F", "EU "}, {"E+R", "E?+R"}, {"\x00UR", " UR"},
  };
  ReadOptions supplied;
  // The replacement currency is an option of the reader, so the writer gets it with the statement
  // and needs no argument for it.
  supplied.currency = "USD";
  for (const Case& c : cases) {
    const std::string record =
        put(movement("0000000000000{"), 17, std::string(c.written, 3));
    const StatementFile file = read_statement_file(
        file_of({opening("0000000100000{"), record, closing("0000000100000{")}),
        supplied);
    ASSERT_EQ(file.statements.size(), 1u) << c.expected;
    std::string text;
    relvex::SegmentWriter writer(&text);
    FinstaReport report;
    ASSERT_EQ(write_finsta(file, TIME, writer, &report, FinstaCharset::Unoc),
              Status::ok)
        << c.expected;
    EXPECT_NE(text.find("MOA+348:0.00:" + std::string(c.expected) + "'"),
              std::string::npos)
        << c.expected << " in " << text;
  }
}

}  // namespace
}  // namespace afb120

// SPDX-License-Identifier: MIT
// Raw records or LF / CR LF lines, blank, short and long lines.
#include "toolkit/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/records.h"

namespace afb120 {
namespace {

using testing::file_of;
using testing::sound_statement;

// Feeds byte strings made from the five-record sound statement to frame_records and checks the
// framing it names, the records it returns, their line numbers and its findings. Most tests join
// records with a line end, change one spot, and compare what comes back with the records they
// started from. Line numbers start at 1 and count skipped lines too, so lines_of shows in one
// comparison which lines gave a record. Sizes are checked with ASSERT before records or findings
// are indexed, because an index past the end is undefined behaviour.
std::vector<std::uint64_t> lines_of(const FramedFile& file) {
  std::vector<std::uint64_t> lines;
  for (const FramedRecord& record : file.records) lines.push_back(record.line);
  return lines;
}

// Six spellings of the same five records: the framing may differ, but records, line numbers and
// the empty list of findings must not.
TEST(FrameRecords, EachFramingGivesTheSameRecords) {
  struct Case {
    std::string_view name;
    std::string bytes;
    Framing framing;
  };
  const auto records = sound_statement();
  std::string no_last_end = file_of(records, "\n");
  // Five lines of 121 bytes make 605; without the last LF 604 remain, and the end of the file has
  // to end the last line.
  no_last_end.pop_back();
  std::string crlf_no_last_end = file_of(records, "\r\n");
  // CR LF is two bytes, so both go: 610 bytes become 608.
  crlf_no_last_end.resize(crlf_no_last_end.size() - 2);
  // An exporting program that cut the file after its last CR.
  std::string crlf_lone_cr = file_of(records, "\r\n");
  // Drops the LF and keeps the CR. If that CR counted as text, the last line would have 121
  // characters and be reported as too long.
  crlf_lone_cr.pop_back();
  const Case cases[] = {
      {"raw", file_of(records), Framing::Raw},
      {"lf", file_of(records, "\n"), Framing::Lf},
      {"crlf", file_of(records, "\r\n"), Framing::CrLf},
      {"lf, last line unended", no_last_end, Framing::Lf},
      {"crlf, last line unended", crlf_no_last_end, Framing::CrLf},
      {"crlf, last line ended by a lone CR", crlf_lone_cr, Framing::CrLf},
  };
  for (const Case& c : cases) {
    const FramedFile file = frame_records(c.bytes);
    EXPECT_EQ(file.framing, c.framing) << c.name;
    EXPECT_TRUE(file.findings.empty()) << c.name;
    ASSERT_EQ(file.records.size(), records.size()) << c.name;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(file.records[i].record, records[i]) << c.name << " " << i;
      // Raw files have no lines, so there the line number is the record's 1-based place in the
      // file.
      EXPECT_EQ(file.records[i].line, i + 1) << c.name << " " << i;
    }
    // And the reader finds the file clean.
    EXPECT_TRUE(read_statement_file(c.bytes).findings.empty()) << c.name;
  }
}

// The bytes after the 600 of the records must neither turn the file into lines nor add a record.
// With "\r\n" the file has 602 bytes, which is no multiple of 120 until the trailer is taken off.
TEST(FrameRecords, RawRecordsKeepTheirFramingPastATrailer) {
  // Exports "without line breaks" still end the file with a line end, or
  // with the end-of-file byte of old Windows programs.
  const auto records = sound_statement();
  struct Case {
    std::string_view shown, trailer;
  };
  constexpr Case cases[] = {
      {"LF", "\n"},
      {"CR LF", "\r\n"},
      {"LF LF", "\n\n"},
      {"CR LF CR LF", "\r\n\r\n"},
      {"0x1A", "\x1A"},
      {"LF 0x1A", "\n\x1A"},
      {"CR LF 0x1A", "\r\n\x1A"},
  };
  // The trailers are control characters, so a failure prints the readable name in shown instead.
  for (const auto& [shown, trailer] : cases) {
    const FramedFile file =
        frame_records(file_of(records) + std::string(trailer));
    EXPECT_EQ(file.framing, Framing::Raw) << shown;
    EXPECT_TRUE(file.findings.empty()) << shown;
    ASSERT_EQ(file.records.size(), records.size()) << shown;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(file.records[i].record, records[i]) << shown << " " << i;
      EXPECT_EQ(file.records[i].line, i + 1) << shown << " " << i;
    }
  }
}

TEST(FrameRecords, OneRecordBeforeLineEndsStaysALine) {
  const std::string record = sound_statement()[0];
  // These 121 bytes fit two readings, a raw record with a trailer or one LF line. The line reading
  // wins here.
  const FramedFile one = frame_records(record + "\n");
  EXPECT_EQ(one.framing, Framing::Lf);
  EXPECT_TRUE(one.findings.empty());
  ASSERT_EQ(one.records.size(), 1u);
  // The end-of-file byte is no line: the record before it is raw.
  const FramedFile ended = frame_records(record + "\r\n\x1A");
  EXPECT_EQ(ended.framing, Framing::Raw);
  EXPECT_TRUE(ended.findings.empty());
  ASSERT_EQ(ended.records.size(), 1u);
  EXPECT_EQ(ended.records[0].record, record);
}

// 601 bytes are five records and one byte over, without a line end. The five whole records are not
// returned either: an unknown framing gives no records.
TEST(FrameRecords, RawFileOfPartialRecordIsUnknown) {
  const std::string bytes = file_of(sound_statement()) + "0";
  const FramedFile file = frame_records(bytes);
  EXPECT_EQ(file.framing, Framing::Unknown);
  EXPECT_TRUE(file.records.empty());
  ASSERT_EQ(file.findings.size(), 1u);
  EXPECT_EQ(file.findings[0].line, 0u);
  EXPECT_EQ(file.findings[0].severity, Severity::Error);
  EXPECT_EQ(file.findings[0].message,
            "the file (601 bytes) is neither 120-byte records nor lines "
            "ended by LF or CR LF");
}

// A CR without LF does not end a line, so these 605 bytes hold no line end and are no multiple of
// 120 either. Compare the lone CR accepted above, which ends a file whose other lines end with CR
// LF.
TEST(FrameRecords, LinesEndedByCrAloneAreUnknown) {
  const FramedFile file = frame_records(file_of(sound_statement(), "\r"));
  EXPECT_EQ(file.framing, Framing::Unknown);
  EXPECT_TRUE(file.records.empty());
}

// Zero bytes are zero whole records, so an empty file is raw and not an error.
TEST(FrameRecords, EmptyFileIsRawWithNoRecord) {
  const FramedFile file = frame_records("");
  EXPECT_EQ(file.framing, Framing::Raw);
  EXPECT_TRUE(file.records.empty());
  EXPECT_TRUE(file.findings.empty());
}

TEST(FrameRecords, BlankLinesAreSkippedWithAWarningAndKeepLineNumbers) {
  const auto records = sound_statement();
  for (std::string_view end : {"\n", "\r\n"}) {
    const std::string e(end);
    const std::string bytes = e + records[0] + e + e + records[1] + e +
                              std::string(7, ' ') + e + records[2] + e;
    const FramedFile file = frame_records(bytes);
    // The parentheses around the vector are needed: the preprocessor would split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(lines_of(file), (std::vector<std::uint64_t>{2, 4, 6}));
    ASSERT_EQ(file.findings.size(), 3u);
    for (const Finding& finding : file.findings) {
      EXPECT_EQ(finding.severity, Severity::Warning);
      EXPECT_EQ(finding.message, "blank line skipped");
    }
    EXPECT_EQ(file.findings[0].line, 1u);
    EXPECT_EQ(file.findings[1].line, 3u);
    EXPECT_EQ(file.findings[2].line, 5u);
  }
}

TEST(FrameRecords, ShortLineIsPaddedWithAWarning) {
  const auto records = sound_statement();
  // Banks' tools often cut the trailing blanks of a record.
  const std::string cut(testing::trim(records[0]));
  const FramedFile file = frame_records(cut + "\n" + records[1] + "\n");
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.records[0].record, records[0]);
  ASSERT_EQ(file.findings.size(), 1u);
  EXPECT_EQ(file.findings[0].line, 1u);
  EXPECT_EQ(file.findings[0].severity, Severity::Warning);
  EXPECT_EQ(file.findings[0].message,
            "line of " + std::to_string(cut.size()) +
                " characters padded with spaces to 120");
}

// Unlike a short line, a line of 121 characters cannot be repaired by adding spaces, so it gives
// an error and no record. The lines around it are still read, and the third keeps its number 3.
TEST(FrameRecords, LongLineIsAnErrorAndLeftOut) {
  const auto records = sound_statement();
  const FramedFile file =
      frame_records(records[0] + "\n" + records[1] + "X\n" + records[2]);
  EXPECT_EQ(lines_of(file), (std::vector<std::uint64_t>{1, 3}));
  ASSERT_EQ(file.findings.size(), 1u);
  EXPECT_EQ(file.findings[0].line, 2u);
  EXPECT_EQ(file.findings[0].severity, Severity::Error);
  EXPECT_EQ(file.findings[0].message,
            "line of 121 characters is longer than 120");
}

// In both cases the first line and the majority of lines agree on the framing, so this test does
// not settle which of the two decides.
TEST(FrameRecords, MixedLineEndsAreErrorsButTheRecordsStay) {
  const auto records = sound_statement();
  struct Case {
    std::string_view name;
    std::string bytes;
    Framing framing;
    std::string_view message;
  };
  const Case cases[] = {
      {"LF file with a CR LF line",
       records[0] + "\n" + records[1] + "\r\n" + records[2] + "\n", Framing::Lf,
       "line ends with CR LF where the file's lines end with LF"},
      {"CR LF file with an LF line",
       records[0] + "\r\n" + records[1] + "\n" + records[2] + "\r\n",
       Framing::CrLf,
       "line ends with LF where the file's lines end with CR LF"},
  };
  for (const Case& c : cases) {
    const FramedFile file = frame_records(c.bytes);
    EXPECT_EQ(file.framing, c.framing) << c.name;
    ASSERT_EQ(file.records.size(), 3u) << c.name;
    // The odd line end is reported but must not leak into the record: no CR stays at its end.
    EXPECT_EQ(file.records[1].record, records[1]) << c.name;
    ASSERT_EQ(file.findings.size(), 1u) << c.name;
    EXPECT_EQ(file.findings[0].line, 2u) << c.name;
    EXPECT_EQ(file.findings[0].severity, Severity::Error) << c.name;
    EXPECT_EQ(file.findings[0].message, c.message) << c.name;
  }
}

TEST(FrameRecords, RawRecordsMayHoldALineFeedInALabel) {
  auto records = sound_statement();
  // Position 52 is the M of PAYMENT. put overwrites and does not insert, so the file keeps its 600
  // bytes, with an LF at offset 171 that must not split the record.
  records[1] = testing::put(records[1], 52, "\n");
  const FramedFile file = frame_records(file_of(records));
  EXPECT_EQ(file.framing, Framing::Raw);
  ASSERT_EQ(file.records.size(), records.size());
  EXPECT_EQ(file.records[1].record, records[1]);
  EXPECT_TRUE(file.findings.empty());
}

// A line of 120 characters and its line end is taken without a search for
// its end, unless it is blank, begins with a space, or ends with the CR that
// an LF file's lines must not: those take the search, as before.
TEST(FrameRecords, WholeLinesThatAreNotPlainRecordsTakeTheSearch) {
  const auto records = sound_statement();
  std::string ends_with_cr = records[1];
  // Replaces the space at position 120. Before an LF this CR reads as part of a CR LF, which
  // leaves 119 characters; before CR LF it stays in the record, as only the last CR belongs to the
  // line end.
  ends_with_cr.back() = '\r';
  std::string leading_space = records[1];
  // The record code becomes " 4", and the record must still pass unchanged, since framing looks at
  // lengths and line ends and not at the code.
  leading_space.front() = ' ';
  struct Case {
    std::string_view name;
    std::string bytes;
    std::vector<std::uint64_t> lines;  // of the records taken
    std::string record;                // the second one taken
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"blank line of 120",
       records[0] + "\n" + std::string(120, ' ') + "\n" + records[2] + "\n",
       {1, 3},
       records[2],
       {"blank line skipped"}},
      {"LF file, a record whose last character is a CR",
       records[0] + "\n" + ends_with_cr + "\n" + records[2] + "\n",
       {1, 2, 3},
       records[1].substr(0, 119) + " ",
       {"line ends with CR LF where the file's lines end with LF",
        "line of 119 characters padded with spaces to 120"}},
      {"CR LF file, a record whose last character is a CR",
       records[0] + "\r\n" + ends_with_cr + "\r\n" + records[2] + "\r\n",
       {1, 2, 3},
       ends_with_cr,
       {}},
      {"a record that begins with a space",
       records[0] + "\n" + leading_space + "\n" + records[2] + "\n",
       {1, 2, 3},
       leading_space,
       {}},
  };
  for (const Case& c : cases) {
    const FramedFile file = frame_records(c.bytes);
    EXPECT_EQ(lines_of(file), c.lines) << c.name;
    ASSERT_GE(file.records.size(), 2u) << c.name;
    EXPECT_EQ(file.records[1].record, c.record) << c.name;
    std::vector<std::string> messages;
    // The messages are compared as a whole list, so an extra finding fails too, and the line-end
    // error must come before the padding warning of the same line.
    for (const Finding& finding : file.findings) {
      messages.push_back(finding.message);
    }
    EXPECT_EQ(messages, c.messages) << c.name;
  }
}

// 119 characters and an LF are 120 bytes, so the file has 600 bytes and its size alone would
// suggest raw records. The test with a line feed in a label has the same size and is raw, so
// neither the size nor the presence of an LF decides alone.
TEST(FrameRecords, LinesOf119CharactersAreLinesNotRecords) {
  std::vector<std::string> lines;
  for (const std::string& record : sound_statement()) {
    // Position 120 is a space in all five records, so padding gives the original back.
    lines.push_back(record.substr(0, 119));
  }
  const FramedFile file = frame_records(file_of(lines, "\n"));
  EXPECT_EQ(file.framing, Framing::Lf);
  ASSERT_EQ(file.records.size(), lines.size());
  EXPECT_EQ(file.records[4].record, sound_statement()[4]);
  EXPECT_EQ(file.findings.size(), lines.size());  // each padded
}

}  // namespace
}  // namespace afb120

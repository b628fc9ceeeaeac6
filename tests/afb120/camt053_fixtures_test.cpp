// SPDX-License-Identifier: MIT
// afb120 camt053 over the toolkit's own fixture files, read by the reader
// that the program uses: every document validates against both official
// schemas, its entries lead from the opening to the closing balance, and a
// file that check refuses is written only with --force.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "afb120/exit_status.h"
#include "afb120/frame_run.h"
#include "io/clock.h"
#include "support/camt053_checks.h"
#include "support/files.h"
#include "support/records.h"
#include "support/statement_files.h"
#include "toolkit/statement.h"

namespace afb120 {
namespace {

using relvex::testing::count_of;

using relvex::testing::read_file;
using relvex::testing::TempDir;
using testing::closing;
using testing::CommandRun;
using testing::complement;
using testing::decimals_records;
using testing::every_qualifier_records;
using testing::file_of;
using testing::fixed_time;
using testing::movement;
using testing::multi_statement_file;
using testing::opening;
using testing::put;
using testing::run_command;
using testing::schema_path;
using testing::several_accounts_lines;
using testing::sound_statement;
using testing::statement_sums_problem;
using testing::unreconciled_then_unclosed;
using testing::xmllint_file;

// One input file and what the tests expect of it. An empty error_lines puts the fixture in the sum
// test and runs it unforced everywhere; a filled one skips the sum test, is forced through schema
// validation, and is the input of the refusal test. The name only labels failures.
struct FileFixture {
  std::string name;
  std::string bytes;
  // One entry for each error, not for each line: the refusal test compares the size of this list
  // with the number of errors printed, so a line with two errors has to be listed twice.
  std::vector<int> error_lines;  // lines of check's errors; none: sound
  // The number of Stmt elements the output must hold, for forced files as well, so a forced run
  // may not drop a statement.
  std::size_t statements = 0;
};

// Two halves of a two-part complement, 35 characters each.
std::string halves(std::string_view first, std::string_view second) {
  std::string text(first);
  // Blanks fill the first half so that the second starts at offset 35: the 13 characters of
  // FR07ZZZ591778 are followed by 22 blanks. A first half longer than 35 would be cut here without
  // notice.
  text.resize(35, ' ');
  return text.append(second);
}

// A SEPA direct debit as banks write it, Latin-1 text and XML's own
// characters in the label and complements.
std::vector<std::string> sepa_direct_debit() {
  // The last character of an amount carries its final digit and its sign, { for +0 and } for -0.
  // In cents that gives 1000000 - 45000 = 955000, so the statement reconciles; a change to one of
  // the three amounts needs a change to another.
  return {opening("0000000100000{"),
          put(movement("0000000004500}", "PRLV SEPA \xC9LEC & GAZ <FR>", "B1"),
              105, "REF-16-CHARS-XYZ"),
          complement("NPY", "SOCI\xC9T\xC9 ACME"),
          complement("NBE", "EDF"),
          complement("IBE", halves("FR07ZZZ591778", "ICS")),
          complement("RUM", halves("RUM-2024-0001", "RCUR")),
          complement("RCN", halves("E2E-0001", "SALA")),
          complement("LCC", std::string(69, 'C') + "W"),
          complement("LC2", "ORD"),
          complement("REF", halves("REMISE-42", "TX-7")),
          complement("AAA", "BANK OWN QUALIFIER"),
          closing("0000000095500{")};
}

std::vector<FileFixture> fixtures() {
  std::string unended = file_of(sound_statement(), "\n");
  // Drops the final line feed only. This works because the separator is a single byte; with CR LF
  // a carriage return would stay behind.
  unended.pop_back();
  // The first four rows hold the same records and differ only in their line ends, so a failure in
  // just one of them points at how the lines are split.
  return {
      {"raw records", file_of(sound_statement()), {}, 1},
      {"LF lines", file_of(sound_statement(), "\n"), {}, 1},
      {"CR LF lines", file_of(sound_statement(), "\r\n"), {}, 1},
      {"last line unended", unended, {}, 1},
      {"several statements, LF", multi_statement_file("\n"), {}, 3},
      {"several statements, CR LF", multi_statement_file("\r\n"), {}, 3},
      {"0 and 3 decimals", file_of(decimals_records()), {}, 2},
      {"every qualifier", file_of(every_qualifier_records(), "\n"), {}, 1},
      {"SEPA direct debit", file_of(sepa_direct_debit(), "\n"), {}, 1},
      {"several accounts and days, one not reconciling",
       file_of(several_accounts_lines(), "\r\n"),
       {15},
       4},
      {"not reconciling, then no closing balance",
       file_of(unreconciled_then_unclosed(), "\n"),
       {3, 6},
       3},
  };
}

// Reads bytes as afb120 does and runs the command at the fixed clock.
CommandRun camt053(const std::string& bytes,
                   const Camt053CommandOptions& options) {
  // The bytes go straight to the reader and no input file is written; the input path in the
  // options is there for the diagnostics to name.
  return run_command(options, read_statement_file(bytes));
}

Camt053CommandOptions options_for(const TempDir& folder,
                                  std::string_view version, bool force) {
  Camt053CommandOptions options;
  options.input_path = "in.afb";
  // Every run in a folder writes to this same path. A test that loops has to check the status
  // before it reads the file, or it may look at the output of the run before.
  options.output_path = folder.file("out.xml");
  // Whatever is not "08" selects version 02, so a new version needs its own case here.
  options.version = version == "08" ? Camt053Version::V08 : Camt053Version::V02;
  options.force = force;
  return options;
}

TEST(Camt053Fixtures, EveryFixtureValidatesInBothVersions) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  for (std::string_view version : {"02", "08"}) {
    // Looks for the schema before any run, so that a missing one is reported once by its path and
    // not as a validation failure of each fixture.
    ASSERT_TRUE(std::filesystem::exists(schema_path(version)))
        << schema_path(version);
    for (const FileFixture& fixture : fixtures()) {
      // Refused files go through forced; their refusal has its own test.
      const CommandRun run =
          camt053(fixture.bytes,
                  options_for(folder, version, !fixture.error_lines.empty()));
      // Stops the test on a failure, because out.xml would otherwise still hold the document of
      // the previous fixture and be validated in its place.
      ASSERT_EQ(run.status, EXIT_OK) << fixture.name << ":\n"
                                     << run.diagnostics;
      const std::string xml = read_file(folder.file("out.xml"));
      EXPECT_EQ(count_of(xml, "<Stmt>"), fixture.statements) << fixture.name;
      std::string messages;
      EXPECT_EQ(xmllint_file(folder.file("out.xml"), version, folder.path(),
                             &messages),
                0)
          << fixture.name << ", version " << version << ":\n"
          << messages;
    }
  }
}

TEST(Camt053Fixtures, EntriesOfSoundFilesLeadToTheClosingBalance) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  for (std::string_view version : {"02", "08"}) {
    for (const FileFixture& fixture : fixtures()) {
      // The files with errors include statements that do not reconcile or have no closing balance,
      // so their entries cannot lead to one.
      if (!fixture.error_lines.empty()) continue;
      const CommandRun run =
          camt053(fixture.bytes, options_for(folder, version, false));
      ASSERT_EQ(run.status, EXIT_OK) << fixture.name;
      // The helper returns the problem as text and an empty string when there is none, so a
      // failure prints what does not add up.
      EXPECT_EQ(statement_sums_problem(read_file(folder.file("out.xml"))), "")
          << fixture.name << ", version " << version;
    }
  }
}

TEST(Camt053Fixtures, AmountsKeepTheStatementsDecimalsAndSign) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const CommandRun run =
      camt053(file_of(decimals_records()), options_for(folder, "02", false));
  ASSERT_EQ(run.status, EXIT_OK) << run.diagnostics;
  const std::string xml = read_file(folder.file("out.xml"));
  // JPY 15000 - 500 = 14500 without decimals; TND 12.345 + 0.011 = 12.356.
  for (std::string_view text :
       {"<Amt Ccy=\"JPY\">15000</Amt>",
        "<Amt Ccy=\"JPY\">500</Amt>\n"
        "        <CdtDbtInd>DBIT</CdtDbtInd>",
        "<Amt Ccy=\"JPY\">14500</Amt>", "<Amt Ccy=\"TND\">12.345</Amt>",
        "<Amt Ccy=\"TND\">0.011</Amt>\n"
        "        <CdtDbtInd>CRDT</CdtDbtInd>",
        "<Amt Ccy=\"TND\">12.356</Amt>"}) {
    // Each text includes the tags around the number, so 14500 cannot pass for 500. The two that
    // run on to CdtDbtInd tie the sign to its amount, and they depend on the line break and the
    // eight blanks of the writer's indentation.
    EXPECT_NE(xml.find(text), std::string::npos) << text;
  }
}

// Tests the checker itself: a sum check that accepted everything would let the test of the sound
// files pass for nothing. Each case spoils one spot of a document that the checker has just
// accepted.
TEST(Camt053Fixtures, SumCheckCatchesEntriesThatDoNotAddUp) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  ASSERT_EQ(
      camt053(file_of(sound_statement()), options_for(folder, "02", false))
          .status,
      EXIT_OK);
  const std::string xml = read_file(folder.file("out.xml"));
  ASSERT_EQ(statement_sums_problem(xml), "");
  struct Case {
    std::string_view name, from, to;
  };
  // The sign case runs on to Sts so that it hits an entry and not a balance. The decimals case
  // leaves the value equal, 250.0 for 250.00, so the checker has to compare the digits written and
  // not just the sum.
  constexpr Case cases[] = {
      {"amount", "<Amt Ccy=\"EUR\">250.00</Amt>",
       "<Amt Ccy=\"EUR\">250.01</Amt>"},
      {"sign", "<CdtDbtInd>DBIT</CdtDbtInd>\n        <Sts>",
       "<CdtDbtInd>CRDT</CdtDbtInd>\n        <Sts>"},
      {"decimals", "<Amt Ccy=\"EUR\">250.00</Amt>",
       "<Amt Ccy=\"EUR\">250.0</Amt>"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one change cannot hide behind another.
    std::string broken = xml;
    const std::size_t at = broken.find(c.from);
    // Guards the replace below, which throws when given npos. It also tells a changed output
    // layout apart from a checker that misses the error.
    ASSERT_NE(at, std::string::npos) << c.name;
    broken.replace(at, c.from.size(), c.to);
    EXPECT_NE(statement_sums_problem(broken), "") << c.name;
  }
}

TEST(Camt053Fixtures, Latin1TextOfTheFileIsWrittenAsUtf8) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const CommandRun run = camt053(file_of(sepa_direct_debit(), "\n"),
                                 options_for(folder, "02", false));
  ASSERT_EQ(run.status, EXIT_OK) << run.diagnostics;
  const std::string xml = read_file(folder.file("out.xml"));
  // The byte C9 becomes the two bytes C3 89. The LCC text fills its 70 characters with 69 times C
  // and a W, and LC2 goes on with ORD, so the two must join without a blank into WORD. The second
  // half of RUM and the unknown qualifier AAA both end up in AddtlTxInf.
  for (const std::string& text : std::vector<std::string>{
           "<AddtlNtryInf>PRLV SEPA \xC3\x89LEC &amp; GAZ &lt;FR&gt;"
           "</AddtlNtryInf>",
           "<Nm>SOCI\xC3\x89T\xC3\x89 ACME</Nm>",
           "<AcctSvcrRef>REF-16-CHARS-XYZ</AcctSvcrRef>",
           "<EndToEndId>E2E-0001</EndToEndId>",
           "<MndtId>RUM-2024-0001</MndtId>",
           "<Ustrd>" + std::string(69, 'C') + "WORD</Ustrd>",
           "<AddtlTxInf>RUM: RCUR; AAA: BANK OWN QUALIFIER</AddtlTxInf>"}) {
    EXPECT_NE(xml.find(text), std::string::npos) << text;
  }
}

TEST(Camt053Fixtures, RefusedFilesListTheirErrorsAndLeaveTheOutput) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  for (const FileFixture& fixture : fixtures()) {
    if (fixture.error_lines.empty()) continue;
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the command runs. It is written again for each fixture.
    std::ofstream(folder.file("out.xml"), std::ios::binary) << "OLD";
    const CommandRun run =
        camt053(fixture.bytes, options_for(folder, "02", false));
    EXPECT_EQ(run.status, EXIT_FAILED) << fixture.name;
    for (int line : fixture.error_lines) {
      EXPECT_NE(
          run.diagnostics.find("in.afb:" + std::to_string(line) + ": error: "),
          std::string::npos)
          << fixture.name << ", line " << line << ":\n"
          << run.diagnostics;
    }
    // Together with the loop above this makes the list exact: each expected line has an error, and
    // one error more would break the count.
    EXPECT_EQ(count_of(run.diagnostics, ": error: "),
              fixture.error_lines.size())
        << fixture.name;
    EXPECT_NE(run.diagnostics.find("in.afb: not converted: "),
              std::string::npos)
        << run.diagnostics;
    // The old content must survive whole: a refusal that emptied or replaced the file before
    // giving up would fail here.
    EXPECT_EQ(read_file(folder.file("out.xml")), "OLD") << fixture.name;
  }
}

}  // namespace
}  // namespace afb120

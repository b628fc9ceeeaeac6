// SPDX-License-Identifier: MIT
// afb120 camt053 over statements already read: refusal, --force, options,
// messages on the diagnostics stream and the output file.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "afb120/exit_status.h"
#include "afb120/frame_run.h"
#include "export/camt053.h"
#include "io/clock.h"
#include "support/files.h"
#include "support/statement_builders.h"

namespace afb120 {
namespace {

using relvex::testing::read_file;
using relvex::testing::TempDir;
using testing::CommandRun;
using testing::fixed_time;
using testing::movement;
using testing::run_command;
using testing::statement;

// Stands in for a clock that cannot tell the time: it reports failure and leaves the tm untouched.
// FailuresLeaveNoOutput passes it as the last argument of run_command.
bool no_time(std::tm*) { return false; }

StatementFile sound_file() {
  StatementFile file;
  file.framing = Framing::Lf;
  file.statements = {
      statement(100000, {movement(2, "05", 2500, "VIR RECU")}, 102500)};
  return file;
}

StatementFile file_with_findings() {
  StatementFile file = sound_file();
  file.findings = {
      {2, Severity::Warning, "blank line"},
      {4, Severity::Error,
       "statement does not reconcile: 1025.00 expected, 1024.00 found"},
      {0, Severity::Error, "the file ends inside a statement"},
  };
  return file;
}

TEST(Camt053Command, WritesTheDocumentOfASoundFile) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.xml");
  const CommandRun result =
      run_command({"in.afb", out, Camt053Version::V02, IbanCountry::Fr, false},
                  sound_file());
  EXPECT_EQ(result.status, EXIT_OK);
  EXPECT_EQ(result.diagnostics, "");
  const std::string xml = read_file(out);
  // rfind from position 0 can match only at the very start, so this checks a prefix: nothing may
  // precede the XML declaration, and the V02 namespace must come straight after it.
  EXPECT_EQ(
      xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document "
                "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">",
                0),
      0u);
  // An exact time can be expected here because the command runs on the tests' fixed clock, not on
  // the machine's.
  EXPECT_NE(xml.find("<CreDtTm>2026-01-17T06:30:00</CreDtTm>"),
            std::string::npos);
  EXPECT_NE(xml.find("<IBAN>FR7630004008230001234567819</IBAN>"),
            std::string::npos);
}

// Runs the same statement as the test above, so the differences in the output come from the two
// options alone.
TEST(Camt053Command, VersionAndCountryOptions) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.xml");
  const CommandRun result =
      run_command({"in.afb", out, Camt053Version::V08, IbanCountry::Mc, false},
                  sound_file());
  EXPECT_EQ(result.status, EXIT_OK);
  const std::string xml = read_file(out);
  EXPECT_NE(xml.find("urn:iso:std:iso:20022:tech:xsd:camt.053.001.08"),
            std::string::npos);
  // The match includes the line break and the ten spaces of indentation, so a change in the
  // writer's layout fails here too. Version 08 puts the status code in a Cd element of its own.
  EXPECT_NE(xml.find("<Sts>\n          <Cd>BOOK</Cd>"), std::string::npos);
  // The account digits are those of the French case, but the check digits depend on the country
  // letters: FR gives 76 and MC gives 58.
  EXPECT_NE(xml.find("<IBAN>MC5830004008230001234567819</IBAN>"),
            std::string::npos);
}

TEST(Camt053Command, RefusesAFileWithErrorsAndListsEveryFinding) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.xml");
  const CommandRun result =
      run_command({"in.afb", out, Camt053Version::V02, IbanCountry::Fr, false},
                  file_with_findings());
  EXPECT_EQ(result.status, EXIT_FAILED);
  EXPECT_EQ(result.diagnostics,
            "in.afb:2: warning: blank line\n"
            "in.afb:4: error: statement does not reconcile: 1025.00 expected, "
            "1024.00 found\n"
            "in.afb: error: the file ends inside a statement\n"
            "in.afb: not converted: 2 errors; nothing written (--force "
            "writes the statements that can be written)\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Camt053Command, ForceWritesDespiteErrorsAfterListingThem) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.xml");
  const CommandRun result =
      run_command({"in.afb", out, Camt053Version::V02, IbanCountry::Fr, true},
                  file_with_findings());
  EXPECT_EQ(result.status, EXIT_OK);
  // The same three lines as in the refusal, without the closing "not converted" line: --force
  // changes the outcome, not what is reported.
  EXPECT_EQ(result.diagnostics,
            "in.afb:2: warning: blank line\n"
            "in.afb:4: error: statement does not reconcile: 1025.00 expected, "
            "1024.00 found\n"
            "in.afb: error: the file ends inside a statement\n");
  EXPECT_NE(read_file(out).find("<Amt Ccy=\"EUR\">25.00</Amt>"),
            std::string::npos);
}

// The refusal depends on errors, so a file with a warning alone is converted without --force, and
// the warning is still shown.
TEST(Camt053Command, WarningsAloneDoNotStopIt) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  StatementFile file = sound_file();
  file.findings = {{3, Severity::Warning, "short line padded"}};
  const CommandRun result =
      run_command({"in.afb", folder.file("out.xml"), Camt053Version::V02,
                   IbanCountry::Fr, false},
                  file);
  EXPECT_EQ(result.status, EXIT_OK);
  EXPECT_EQ(result.diagnostics, "in.afb:3: warning: short line padded\n");
}

// Three runs fail at different points: the statement's content, the clock, then the creation of
// the output. The first two share one path, which must still be absent after each.
TEST(Camt053Command, FailuresLeaveNoOutput) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.xml");

  StatementFile seven = sound_file();
  // The balances agree (0 plus 1 is 1) and there are no findings, so the 7 decimals are the one
  // reason for refusal. It is found during conversion, yet counted and worded like an error found
  // on reading.
  seven.statements = {statement(0, {movement(2, "05", 1, "X", 7)}, 1, 7)};
  CommandRun result = run_command(
      {"in.afb", out, Camt053Version::V02, IbanCountry::Fr, false}, seven);
  EXPECT_EQ(result.status, EXIT_FAILED);
  EXPECT_EQ(result.diagnostics,
            "in.afb:1: error: cannot write camt.053: the opening balance has "
            "7 decimals; camt.053 carries at most 5\n"
            "in.afb: not converted: 1 error; nothing written (--force writes "
            "the statements that can be written)\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  result =
      run_command({"in.afb", out, Camt053Version::V02, IbanCountry::Fr, false},
                  sound_file(), no_time);
  EXPECT_EQ(result.status, EXIT_FAILED);
  EXPECT_EQ(result.diagnostics,
            "afb120: error: the clock gives no local time; nothing written\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  const std::string nowhere = folder.file("missing/out.xml");
  result = run_command(
      {"in.afb", nowhere, Camt053Version::V02, IbanCountry::Fr, false},
      sound_file());
  EXPECT_EQ(result.status, EXIT_FAILED);
  // The message opens with the output path instead of in.afb, since the missing folder concerns
  // the output and not the statements.
  EXPECT_EQ(result.diagnostics,
            nowhere +
                ": error: cannot create: No such file or directory; nothing "
                "written\n");
}

TEST(Camt053Command, ForceLeavesOutAStatementTheDocumentCannotCarry) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.xml");
  StatementFile file = sound_file();
  file.statements = {statement(0, {movement(2, "05", 1, "X", 7)}, 1, 7),
                     statement(100000, {movement(5, "05", 2500, "VIR RECU")},
                               102500, 2, "EUR", 4)};
  const CommandRun result = run_command(
      {"in.afb", out, Camt053Version::V02, IbanCountry::Fr, true}, file);
  EXPECT_EQ(result.status, EXIT_OK);
  EXPECT_EQ(result.diagnostics,
            "in.afb:1: warning: statement 1 left out: cannot write camt.053: "
            "the opening balance has 7 decimals; camt.053 carries at most 5\n");
  const std::string xml = read_file(out);
  // First and last match at the same place means no second statement. Two failed searches would
  // also compare equal, so the amount checked next shows that one is really there.
  EXPECT_EQ(xml.find("<Stmt>"), xml.rfind("<Stmt>"));
  EXPECT_NE(xml.find("<Amt Ccy=\"EUR\">25.00</Amt>"), std::string::npos);

  // Only the refused statement remains. Even --force then fails, rather than write a document
  // without statements.
  file.statements.pop_back();
  const CommandRun none =
      run_command({"in.afb", folder.file("none.xml"), Camt053Version::V02,
                   IbanCountry::Fr, true},
                  file);
  EXPECT_EQ(none.status, EXIT_FAILED);
  EXPECT_EQ(none.diagnostics,
            "in.afb:1: warning: statement 1 left out: cannot write camt.053: "
            "the opening balance has 7 decimals; camt.053 carries at most 5\n"
            "in.afb: error: no statement can be written; nothing written\n");
  EXPECT_FALSE(std::filesystem::exists(folder.file("none.xml")));
}

// The writer takes the identifiers, sums and hash that its checks found: a
// statement they left out must count for nothing, as in a document of the
// others alone, checked afresh.
TEST(Camt053Command, ALeftOutStatementCountsForNothingInTheOthers) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.xml");
  StatementFile file = sound_file();
  const Statement refused =
      statement(0, {movement(2, "05", 1, "X", 7)}, 1, 7);  // 7 decimals
  const Statement first =
      statement(100000, {movement(5, "05", 2500, "VIR RECU")}, 102500);
  const Statement second =
      statement(102500, {movement(8, "11", -700, "PRLV")}, 101800);
  // The refused statement goes first so that anything it wrongly added would show in the others:
  // had it used up an ordinal, they could become 02 and 03.
  file.statements = {refused, first, second};
  const CommandRun result = run_command(
      {"in.afb", out, Camt053Version::V02, IbanCountry::Fr, true}, file);
  EXPECT_EQ(result.status, EXIT_OK);
  const std::string xml = read_file(out);

  Camt053Options options;
  // Must equal the fixed time the command runs on, or the whole-document comparison below would
  // differ in its creation time.
  options.created = {2026, 1, 17, 6, 30, 0};
  const Camt053Document alone = write_camt053({first, second}, options);
  ASSERT_EQ(alone.status, Status::ok) << alone.error;
  EXPECT_EQ(xml, alone.xml);
  // Both of one account and closing day: ordinals 01 and 02.
  EXPECT_NE(xml.find("3000123456781926013101</Id>"), std::string::npos);
  EXPECT_NE(xml.find("3000123456781926013102</Id>"), std::string::npos);
}

TEST(Camt053Command, AFailedWriteRemovesTheOutput) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const std::string out = folder.file("out.xml");
  // A file size limit below the document's size makes the write fail part
  // way (EFBIG once SIGXFSZ is ignored), as a full disk would.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  small.rlim_cur = 300;
  // By default SIGXFSZ ends the process, so it has to be ignored before the limit applies; the
  // write then returns an error the command can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // No assertion stands between lowering and restoring the limit, as an early return would leave
  // it in force for the tests that follow in this process.
  const CommandRun result =
      run_command({"in.afb", out, Camt053Version::V02, IbanCountry::Fr, false},
                  sound_file());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result.status, EXIT_FAILED);
  EXPECT_EQ(result.diagnostics,
            out + ": error: cannot write: File too large; nothing written\n");
  // The output had been started when the write failed, unlike in the earlier failures, so its
  // absence shows that the part already written does not stay under the final name.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace afb120

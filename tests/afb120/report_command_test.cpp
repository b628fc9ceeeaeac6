// SPDX-License-Identifier: MIT
// afb120 report as a black box: several files into one page, on standard
// output or into OUT through the safe output, the findings on standard error,
// and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/files.h"
#include "support/records.h"

namespace afb120 {
namespace {

namespace fs = std::filesystem;
using relvex::testing::count_of;
using relvex::testing::read_file;
using relvex::testing::write_file;
using testing::closing;
using testing::file_of;
using testing::movement;
using testing::opening;
using testing::sound_statement;
using Result = relvex::testing::CliRun;

// Runs the report command in a temporary folder and judges it by exit status, both output streams
// and the files it leaves. SetUp writes three statements: march.afb and april.afb are accepted,
// while faulty.afb does not add up. Tests pass bare file names through afb120(), which starts the
// program with that folder as its working directory, then search the captured text or the written
// page for fragments. The fixture is built anew for each test, so a page written by one test is
// not seen by another.
class ReportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here also skips the test body, so the program is not run in a folder that
    // was not made.
    ASSERT_TRUE(temp_.ok());
    write_file(dir_ / "march.afb", file_of(sound_statement(), "\n"));
    // In minor units 950000 + 10000 = 960000, so April reconciles. The { that ends an amount is a
    // last digit 0 with a positive sign.
    write_file(dir_ / "april.afb",
               file_of({opening("0000000095000{", "150324"),
                        movement("0000000001000{", "RENT", "05", "200324"),
                        closing("0000000096000{", "310324")},
                       "\n"));
    // Does not reconcile: an error at the closing balance, line 3.
    write_file(dir_ / "faulty.afb",
               file_of({opening("0000000100000{"), movement("0000000002500{"),
                        closing("0000000099000{")},
                       "\n"));
  }

  Result afb120(const std::vector<std::string>& args,
                const relvex::testing::CliOptions& options = {}) {
    return relvex::testing::run_program(AFB120_BINARY, args, {}, dir_, options);
  }

  relvex::testing::TempDir temp_;
  // Must stay below temp_: members are initialised in declaration order, and this one reads
  // temp_.path().
  const fs::path dir_ = temp_.path();
};

TEST_F(ReportCommand, WritesOnePageOfSeveralFilesToStandardOutputOrAFile) {
  const Result out = afb120({"report", "march.afb", "april.afb"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(out.out.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0U);
  EXPECT_EQ(count_of(out.out, "<section class=\"file\""), 2U);
  EXPECT_EQ(count_of(out.out, "<section class=\"statement\""), 2U);
  // One account over both files: one chart of both statements.
  EXPECT_EQ(count_of(out.out, "<svg class=\"chart\""), 1U);
  EXPECT_EQ(count_of(out.out, "<g class=\"statement\""), 2U);
  EXPECT_NE(out.out.find("2 files, 2 statements, 1 account"),
            std::string::npos);

  for (const std::string output : {"page.html", "-"}) {
    const Result written =
        afb120({"report", "march.afb", "april.afb", "-o", output});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.err, "");
    const std::string page =
        output == "-" ? written.out : read_file(dir_ / output);
    // With a named file nothing may reach standard output; with - the page itself goes there.
    if (output != "-") {
      EXPECT_EQ(written.out, "");
    }
    EXPECT_EQ(page, out.out) << output;
  }
  // A new page, like every output of afb120, is its owner's alone.
  EXPECT_EQ(fs::status(dir_ / "page.html").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ReportCommand, AFileWithErrorsIsWrittenItsFindingsListedAndExits1) {
  // The old content shows that an existing page is replaced even when a finding makes the run exit
  // 1.
  write_file(dir_ / "page.html", "old");
  const Result run =
      afb120({"report", "march.afb", "faulty.afb", "-o", "page.html"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      run.err.rfind("faulty.afb:3: error: statement does not reconcile", 0), 0U)
      << run.err;
  const std::string page = read_file(dir_ / "page.html");
  EXPECT_EQ(count_of(page, "<section class=\"statement\""), 2U);
  // faulty.afb is the second argument, which matches the f2 of the link target.
  EXPECT_NE(page.find("<a href=\"#f2-n1\">faulty.afb:3</a>"),
            std::string::npos);
  EXPECT_NE(page.find("Reconciles: NO"), std::string::npos);
}

TEST_F(ReportCommand, ReadsStandardInputAndNamesIt) {
  relvex::testing::CliOptions options;
  options.standard_input = dir_ / "march.afb";
  const Result run = afb120({"report", "--locale", "fr", "-"}, options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("<html lang=\"fr\">"), std::string::npos);
  EXPECT_NE(run.out.find("&lt;stdin&gt;"), std::string::npos);
  // French amounts take a no-break space between thousands and a comma before the decimals.
  EXPECT_NE(run.out.find("10\u00a0000,00"), std::string::npos);
  EXPECT_NE(run.out.find("Équilibré : oui"), std::string::npos);
}

TEST_F(ReportCommand, RefusesWhatItCannotWrite) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string_view err;
  };
  // A wrong command line gives 2; a file that cannot be read or written gives 1.
  const Case cases[] = {
      {{"report"}, 2, "FILE"},
      {{"report", "--locale", "de", "march.afb"}, 2, "--locale"},
      {{"report", "--max-movements", "-1", "march.afb"}, 2, "--max-movements"},
      {{"report", "missing.afb"}, 1, "missing.afb"},
      {{"report", "march.afb", "april.afb", "-o", "april.afb"},
       1,
       "is the input"},
      {{"report", "march.afb", "-o", "no/such/folder/page.html"},
       1,
       "cannot create"},
  };
  // Read before the runs and compared after them: the case that names april.afb as both input and
  // output must be refused before the file is touched.
  const std::string april = read_file(dir_ / "april.afb");
  for (const Case& c : cases) {
    const Result run = afb120(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos)
        << c.args.back() << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.args.back();
  }
  EXPECT_EQ(read_file(dir_ / "april.afb"), april);
}

}  // namespace
}  // namespace afb120

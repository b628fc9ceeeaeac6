// SPDX-License-Identifier: MIT
// afb120 finsta over statements already read: a statement whose message UNT
// cannot count is refused by name, or left out under --force.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "afb120/commands.h"
#include "afb120/exit_status.h"
#include "afb120/frame_run.h"
#include "afb120/messages.h"
#include "io/clock.h"
#include "support/files.h"
#include "support/records.h"
#include "support/statement_builders.h"

namespace afb120 {
namespace {

using relvex::testing::read_file;
using relvex::testing::TempDir;
using testing::movement;
using testing::statement;

// A statement of count movements of zero, so that it reconciles.
testing::StatementRecords statement_of(std::size_t count,
                                       std::uint64_t first_line) {
  // Makes count copies of one movement, all on the line after the opening record; the loop below
  // moves them to lines of their own.
  std::vector<testing::MovementRecords> moves(
      count, movement(first_line + 1, "05", 0, "X"));
  for (std::size_t i = 0; i < count; ++i) moves[i].header.line += i;
  return statement(100, std::move(moves), 100, 2, "EUR", first_line);
}

testing::CommandRun finsta(const FinstaCommandOptions& options,
                           const StatementFile& file) {
  // Capturing by reference is sound because the body is run before run_with_printer returns. The
  // clock is left at its default, the fixed time.
  return testing::run_with_printer(
      [&](Printer& printer) { return convert_finsta(options, file, printer); });
}

TEST(FinstaCommand, AStatementUntCannotCountIsRefusedByName) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  StatementFile file;
  // This file is built in memory and not read, so its framing is set by hand and its line numbers
  // come from statement_of.
  file.framing = Framing::Raw;
  // 166 647 movements make 1 000 005 segments; 166 646 would just fit.
  file.statements = {statement_of(2, 1), statement_of(166647, 5)};
  const std::string out = folder.file("out.edi");

  // The third value is force, the only one that differs between the two runs of this test.
  const testing::CommandRun refused =
      finsta({"in.afb", out, false, DEFAULT_MAX_INPUT_BYTES}, file);
  EXPECT_EQ(refused.status, EXIT_FAILED);
  EXPECT_EQ(refused.diagnostics,
            "in.afb:5: error: statement 2 cannot be written: its message "
            "would count 1000005 segments; UNT counts at most 999999\n"
            "in.afb: not converted: 1 error; nothing written (--force writes "
            "the statements that can be written)\n");
  // The refusal covers the whole file: the first statement could be written, yet no output may
  // appear.
  EXPECT_FALSE(std::filesystem::exists(out));

  // The same statements again with force: the error turns into a warning and the run succeeds.
  const testing::CommandRun forced =
      finsta({"in.afb", out, true, DEFAULT_MAX_INPUT_BYTES}, file);
  EXPECT_EQ(forced.status, EXIT_OK);
  EXPECT_EQ(forced.diagnostics,
            "in.afb:5: warning: statement 2 left out: its message would "
            "count 1000005 segments; UNT counts at most 999999\n");
  const std::string written = read_file(out);
  // The first statement, with its two movements, counts 23 segments and stays message 1. No second
  // message is opened, and UNZ, which counts the messages, says 1.
  EXPECT_NE(written.find("UNT+23+1'"), std::string::npos);
  EXPECT_EQ(written.find("UNH+2+"), std::string::npos);
  EXPECT_NE(written.find("UNZ+1+"), std::string::npos);
}

TEST(FinstaCommand, ForceNamesTheFindingThatLeftAStatementOut) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const StatementFile file = read_statement_file(testing::file_of(
      {testing::opening("0000000100000{"),
       testing::put(testing::movement("0000000000000{"), 35, "320224"),
       testing::closing("0000000100000{"),
       testing::opening("0000000100000{", "150324"),
       testing::closing("0000000100000{", "160324")},
      "\n"));
  const std::string out = folder.file("out.edi");
  const testing::CommandRun forced =
      finsta({"in.afb", out, true, DEFAULT_MAX_INPUT_BYTES}, file);
  EXPECT_EQ(forced.status, EXIT_OK);
  // The finding is printed as check would word it, then once more as the reason why the statement
  // was left out. Under force the error does not change the exit status.
  EXPECT_EQ(forced.diagnostics,
            "in.afb:2: error: operation date '320224' is not a calendar date "
            "(DDMMYY)\n"
            "in.afb:2: warning: statement 1 left out: operation date '320224' "
            "is not a calendar date (DDMMYY)\n");
  EXPECT_NE(read_file(out).find("UNZ+1+"), std::string::npos);
}

TEST(FinstaCommand, WarningsArePrintedOnSuccessToo) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  // The records follow each other without line ends here, so the line number in the warning is the
  // number of the record: the complement is the third.
  const StatementFile file = read_statement_file(testing::file_of(
      {testing::opening("0000000100000{"), testing::movement("0000000000000{"),
       testing::complement("XYZ", "THREE"),
       testing::closing("0000000100000{")}));
  const std::string out = folder.file("out.edi");
  const testing::CommandRun run =
      finsta({"in.afb", out, false, DEFAULT_MAX_INPUT_BYTES}, file);
  EXPECT_EQ(run.status, EXIT_OK);
  EXPECT_EQ(run.diagnostics,
            "in.afb:3: warning: complement qualifier 'XYZ' is not a CFONB "
            "qualifier\n");
  EXPECT_NE(read_file(out).find("UNZ+1+"), std::string::npos);
}

TEST(FinstaCommand, TextOutsideTheCharsetIsNamedOncePerStatement) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  const StatementFile file = read_statement_file(testing::file_of(
      {testing::opening("0000000100000{"),
       testing::movement("0000000000000{", "Virement"),
       testing::movement("0000000000000{", "Carte"),
       testing::closing("0000000100000{"), testing::opening("0000000100000{"),
       testing::movement("0000000000000{", "CAF\xC9"),
       testing::closing("0000000100000{", "160324")},
      "\n"));
  struct Case {
    FinstaCharset charset;
    std::string_view diagnostics;
  };
  // UNOA has no small letters, UNOB has them but no accented ones, and UNOC is Latin-1 and takes
  // the byte C9 too, so the warnings shrink from two to none.
  const Case cases[] = {
      {FinstaCharset::Unoa,
       "in.afb:2: warning: statement 1 holds 11 bytes outside UNOA (first "
       "0x69 at position 50); written as they are\n"
       "in.afb:6: warning: statement 2 holds 1 byte outside UNOA (first 0xC9 "
       "at position 52); written as they are\n"},
      {FinstaCharset::Unob,
       "in.afb:6: warning: statement 2 holds 1 byte outside UNOB (first 0xC9 "
       "at position 52); written as they are\n"},
      {FinstaCharset::Unoc, ""},
  };
  // The file is read once and only the charset changes, so the two warnings of the reader are the
  // same in each run.
  for (const Case& c : cases) {
    const std::string out = folder.file("out.edi");
    FinstaCommandOptions options{"in.afb", out, false, DEFAULT_MAX_INPUT_BYTES};
    options.charset = c.charset;
    const testing::CommandRun run = finsta(options, file);
    const std::string name(finsta_charset_name(c.charset));
    EXPECT_EQ(run.status, EXIT_OK) << name;
    // The second statement of the account opens before the first closes:
    // the reader's warning, then the label's, then the charset's.
    EXPECT_EQ(run.diagnostics,
              "in.afb:5: warning: the statement opens on 2024-03-01, before "
              "the previous statement of this account (line 1) closes on "
              "2024-03-15\n"
              "in.afb:6: warning: label holds 1 byte outside printable ASCII "
              "(first 0xC9 at position 52)\n" +
                  std::string(c.diagnostics))
        << name;
    const std::string written = read_file(out);
    // UNOB names its separators first (level B's defaults differ).
    const std::string advice(
        c.charset == FinstaCharset::Unob ? FINSTA_UNA : std::string_view{});
    // Checks the very start of the output: UNB comes first, except for UNOB, where the separator
    // advice must stand before it.
    EXPECT_EQ(written.rfind(advice + "UNB+" + name + ":2+", 0), 0u) << name;
    // The byte C9 is written unchanged under each charset, whether or not the charset holds it; it
    // is neither replaced nor turned into UTF-8.
    EXPECT_NE(written.find("RFF+ZZZ:CAF\xC9'"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace afb120

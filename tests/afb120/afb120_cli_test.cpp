// SPDX-License-Identifier: MIT
// afb120 as a black box: the built program run on small files, its exit
// status, standard output and error, and the files it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/camt053_checks.h"
#include "support/cli_run.h"
#include "support/files.h"
#include "support/records.h"
#include "support/statement_files.h"

namespace afb120 {
namespace {

namespace fs = std::filesystem;
using relvex::testing::read_file;
using relvex::testing::write_file;
using testing::closing;
using testing::complement;
using testing::file_of;
using testing::movement;
using testing::multi_statement_file;
using testing::opening;
using testing::sound_statement;
using testing::unreconciled_then_unclosed;
using Result = relvex::testing::CliRun;

// Starts afb120 as a separate process on small files and compares what comes back: exit status,
// both output streams and the bytes of files written. A test puts its input in place with file(),
// starts the program through afb120() or run(), and checks the Result. The programs run inside
// dir_, so a test can name a file without its folder and expect that same short name in the
// messages. Exact comparison of dated output depends on the time that run() passes in. gtest
// builds a new fixture for each test, so tests share no fixture state.
class Afb120Cli : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on to write
  // into a folder that could not be made.
  void SetUp() override { ASSERT_TRUE(temp_.ok()); }

  // Returns the path with its folder. Tests that pass the result on see that full path in
  // messages, while tests that ignore it and pass the bare name see just the name, because the
  // program runs in dir_.
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    write_file(path, bytes);
    return path;
  }

  // Runs program with args in the temporary folder, RELVEX_TEST_TIME set to
  // time. relvex, run only to compare with, goes without the wrapper.
  Result run(const fs::path& program, const std::vector<std::string>& args,
             const std::string& time = "20240315140509") {
    // The time is fourteen digits, year to second: 20250102090500 comes out in a FINSTA header as
    // 250102:0905. The last argument turns the wrapper on by comparing paths, so both afb120
    // builds get it and relvex_ does not.
    return relvex::testing::run_program(
        program, args, {"RELVEX_TEST_TIME=" + time}, dir_, program != relvex_);
  }

  Result afb120(const std::vector<std::string>& args,
                const std::string& time = "20240315140509") {
    // Uses the build that takes its time from RELVEX_TEST_TIME. Two calls with the same arguments
    // can therefore be compared byte for byte, even where the output carries a date and time. The
    // value "none" stands for a clock that gives no time.
    return run(afb120_, args, time);
  }

  // The three program paths are macros that must be defined when this test is compiled.
  const fs::path afb120_ = AFB120_FIXED_CLOCK;
  // Tests that run this build check things that do not depend on the time, such as the help, the
  // version line and an XML namespace. A comparison of whole dated documents belongs with afb120_.
  const fs::path released_ = AFB120_BINARY;
  const fs::path relvex_ = RELVEX_FIXED_CLOCK;
  relvex::testing::TempDir temp_;
  // Members are initialised in the order they are declared, and this one reads temp_, so it has to
  // stay below it.
  const fs::path dir_ = temp_.path();
};

TEST_F(Afb120Cli, HelpAndVersion) {
  // Both builds must answer alike, so that a difference in how they are built does not change the
  // command line.
  for (const fs::path& program : {afb120_, released_}) {
    const Result help = run(program, {"--help"});
    EXPECT_EQ(help.status, 0) << program;
    // The general help must name the six subcommands. The words are searched for one by one, which
    // leaves layout and descriptions free to change.
    for (std::string_view word :
         {"check", "show", "json", "csv", "finsta", "camt053"}) {
      EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    const Result version = run(program, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "afb120 0.1.0\n");
  }
  // A subcommand has its own help, and an option such as --force has to be found there.
  const Result finsta_help = afb120({"finsta", "--help"});
  EXPECT_EQ(finsta_help.status, 0);
  EXPECT_NE(finsta_help.out.find("--force"), std::string::npos);
}

TEST_F(Afb120Cli, UsageErrorsExitWith2) {
  // A sound file, so that the cases which name it can fail for their arguments alone and not for
  // what they read.
  const std::string statement = file("s.afb", file_of(sound_statement()));
  // The cases are no subcommand, an unknown one, a missing FILE, an unknown option and an -o
  // without its value. The last two name an output file but no input, which the check after the
  // loop relies on.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"convert", statement},
      {"check"},
      {"check", "--bogus", statement},
      {"show"},
      {"show", statement, "-o"},
      {"json"},
      {"finsta", "-o", "out.edi"},
      {"camt053", "-o", "out.edi"},
  };
  for (const auto& args : cases) {
    const Result result = afb120(args);
    const std::string shown = args.empty() ? "(none)" : args[0];
    // Status 2 is kept for a wrong command line, while 1 means that the run itself met errors. The
    // argument count in the message tells apart cases that start with the same word, such as
    // "check" with one argument and with three.
    EXPECT_EQ(result.status, 2) << shown << " " << args.size();
    EXPECT_TRUE(result.out.empty()) << shown;
    EXPECT_FALSE(result.err.empty()) << shown;
  }
  // The arguments must be refused before the output is opened, or the finsta and camt053 cases
  // would leave an empty out.edi behind.
  EXPECT_FALSE(fs::exists(dir_ / "out.edi"));
}

TEST_F(Afb120Cli, CheckPassesSoundFilesOfEveryFraming) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  // The same LF file without its last line feed: the final record ends at the end of the file and
  // must still count as whole.
  std::string unended = file_of(sound_statement(), "\n");
  unended.pop_back();
  // Records may follow each other with nothing between them, or be ended by LF or CR LF. The raw
  // variants add trailing bytes that belong to no record: line ends, the old end-of-file character
  // 0x1A, or both. None of these may raise even a warning. In the last case the second statement
  // opens with the 10000.00 the first one closed with.
  const Case cases[] = {
      {"raw.afb", file_of(sound_statement())},
      {"lf.afb", file_of(sound_statement(), "\n")},
      {"crlf.afb", file_of(sound_statement(), "\r\n")},
      {"unended.afb", unended},
      {"raw-lf.afb", file_of(sound_statement()) + "\n"},
      {"raw-crlf-crlf.afb", file_of(sound_statement()) + "\r\n\r\n"},
      {"raw-eof.afb", file_of(sound_statement()) + "\x1A"},
      {"raw-crlf-eof.afb", file_of(sound_statement()) + "\r\n\x1A"},
      {"multi.afb",
       file_of({opening("0000000100000{"), closing("0000000100000{"),
                opening("0000000100000{", "150324"),
                closing("0000000100000{", "160324")})},
  };
  for (const Case& c : cases) {
    const Result result = afb120({"check", file(c.name, c.bytes).string()});
    EXPECT_EQ(result.status, 0) << c.name;
    // The whole output is compared, so an unexpected finding fails the case even if the status
    // stays 0. The summary uses the plural for zero and the singular for one.
    EXPECT_EQ(result.out, "1 file checked: 0 errors, 0 warnings\n") << c.name;
    EXPECT_TRUE(result.err.empty()) << c.name;
  }
}

TEST_F(Afb120Cli, CheckReportsLikeACompilerAndStrictCountsWarnings) {
  file("warn.afb", multi_statement_file("\r\n"));
  // Three blank lines make one finding, placed at the first of them, and it counts as one warning
  // in the summary. Warnings alone leave the status at 0.
  const Result lenient = afb120({"check", "warn.afb"});
  EXPECT_EQ(lenient.status, 0);
  EXPECT_EQ(lenient.out,
            "warn.afb:6: warning: blank line skipped (3 blank lines in the "
            "file, first at line 6)\n"
            "1 file checked: 0 errors, 1 warning\n");
  // --strict changes the exit status and nothing else: the text must equal that of the lenient
  // run, with the finding still called a warning.
  const Result strict = afb120({"check", "--strict", "warn.afb"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out, lenient.out);

  file("bad.afb",
       file_of({opening("0000000100000{"), movement("0000000002500{"),
                closing("0000000100000{")},
               "\n"));
  // A file that cannot be read does not end the run: the one after it is still checked, and
  // reports follow the order of the arguments. The missing file counts both as a file and as an
  // error, which makes 3 files and 2 errors.
  const Result several =
      afb120({"check", "bad.afb", "missing.afb", "warn.afb"});
  EXPECT_EQ(several.status, 1);
  EXPECT_EQ(several.out,
            "bad.afb:3: error: statement does not reconcile: opening "
            "10000.00 plus movements 250.00 makes 10250.00, closing balance "
            "is 10000.00 (difference -250.00)\n"
            "missing.afb: error: cannot read: No such file or directory\n"
            "warn.afb:6: warning: blank line skipped (3 blank lines in the "
            "file, first at line 6)\n"
            "3 files checked: 2 errors, 1 warning\n");
}

TEST_F(Afb120Cli, CheckKeepsAHundredFindingsOfAKindAndCountsTheRest) {
  std::vector<std::string> records{opening("0000000100000{")};
  for (int i = 0; i < 250; ++i)
    records.push_back(testing::account_record("09"));
  records.push_back(closing("0000000100000{"));
  file("many.afb", file_of(records, "\n"));
  std::string expected;
  // The first hundred findings are printed in full, and 2 + 100 - 1 makes 101 the last line among
  // them.
  for (int line = 2; line <= 101; ++line) {
    expected += "many.afb:" + std::to_string(line) +
                ": error: unknown record code '09'\n";
  }
  expected +=
      "many.afb:102: error: ... and 150 more like this (unknown record "
      "code)\n"
      "1 file checked: 250 errors, 0 warnings\n";
  const Result check = afb120({"check", "many.afb"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, expected);
  EXPECT_EQ(check.err, "");
  const Result show = afb120({"show", "many.afb"});
  EXPECT_EQ(show.status, 1);
  EXPECT_NE(show.out.find("\n  101  (left out: unknown record code '09')\n"
                          "  102  (left out: ... and 150 more like this "
                          "(unknown record code))\n"),
            std::string::npos)
      << show.out;
  // show ends with the full count and names the command that lists the findings.
  EXPECT_NE(show.out.find("\n250 errors, 0 warnings: afb120 check many.afb "
                          "lists them\n"),
            std::string::npos)
      << show.out;
}

TEST_F(Afb120Cli, AByteOrderMarkIsReadPastAndUtf16Refused) {
  const std::string text = file_of(sound_statement(), "\n");
  file("plain.afb", text);
  // The mark is three bytes in front of the first record. Were it read as part of that record,
  // every field in it would move by three positions and the file would fill with errors instead of
  // giving one warning.
  file("bom.afb", "\xEF\xBB\xBF" + text);
  const std::string BOM_WARNING =
      "bom.afb:1: warning: the file starts with a UTF-8 byte-order mark; AFB "
      "120 files have none\n";
  // check writes its findings to standard output, because they are its result. The converting
  // subcommands send the same text to standard error, since their standard output may carry the
  // document.
  const Result check = afb120({"check", "bom.afb"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, BOM_WARNING + "1 file checked: 0 errors, 1 warning\n");
  EXPECT_EQ(afb120({"check", "--strict", "bom.afb"}).status, 1);
  // Past the mark, the file is the one without it.
  const Result finsta = afb120({"finsta", "bom.afb", "-o", "-"});
  EXPECT_EQ(finsta.status, 0);
  EXPECT_EQ(finsta.err, BOM_WARNING);
  // Two separate runs can be compared here because both get the same fixed time.
  EXPECT_EQ(finsta.out, afb120({"finsta", "plain.afb", "-o", "-"}).out);

  // Little-endian UTF-16 made by hand: the mark FF FE, then each byte of the text followed by a
  // zero byte. This holds only for ASCII text, where the high byte of a character is zero.
  std::string utf16 = "\xFF\xFE";
  for (const char c : text) {
    utf16 += c;
    utf16 += '\0';
  }
  file("utf16.afb", utf16);
  // One error for the file as a whole, without a line number, instead of a finding for record
  // after record that makes no sense.
  const Result refused = afb120({"check", "utf16.afb"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out,
            "utf16.afb: error: the file is UTF-16 text (little-endian); AFB "
            "120 files are one byte a character\n"
            "1 file checked: 1 error, 0 warnings\n");
  // The converter repeats the finding and adds a line of its own that the file was not converted.
  // The output must not be created at all, not even empty.
  const Result converted = afb120({"finsta", "utf16.afb", "-o", "out.edi"});
  EXPECT_EQ(converted.status, 1);
  EXPECT_EQ(converted.err,
            "utf16.afb: error: the file is UTF-16 text (little-endian); AFB "
            "120 files are one byte a character\n"
            "utf16.afb: not converted: 1 error; nothing written (--force "
            "writes the statements that can be written)\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.edi"));
}

TEST_F(Afb120Cli, ShowAndJsonReadEveryFraming) {
  // The empty string stands for the raw form. That turn uses the single sound statement, and the
  // two line forms use the file of three statements, which is why the expected count changes with
  // it.
  for (std::string_view end : {"", "\n", "\r\n"}) {
    const std::string bytes =
        end.empty() ? file_of(sound_statement()) : multi_statement_file(end);
    std::string name = "f0.afb";  // f0, f1 or f2 by the line end's length
    // Replaces the digit in the name: for CR LF the length is 2, which gives f2.afb. The three
    // turns thus write three different files.
    name[1] = static_cast<char>('0' + end.size());
    file(name, bytes);
    const std::string framing = end.empty()   ? "raw"
                                : end == "\n" ? "lf"
                                              : "crlf";
    const std::size_t statements = end.empty() ? 1 : 3;

    const Result show = afb120({"show", name});
    EXPECT_EQ(show.status, 0) << framing;
    // rfind with start 0 can match only at the very beginning, so comparing it with 0 asks whether
    // the text starts with this line. For the LF turn that is "f1.afb: 3 statements, framing lf".
    // Other tests use the same idiom.
    EXPECT_EQ(
        show.out.rfind(name + ": " + std::to_string(statements) +
                           (statements == 1 ? " statement" : " statements") +
                           ", framing " + framing + "\n",
                       0),
        0u)
        << show.out;
    EXPECT_NE(show.out.find("Reconciles: yes"), std::string::npos);

    const Result json = afb120({"json", name});
    EXPECT_EQ(json.status, 0) << framing;
    // parse throws on text that is not well-formed JSON, and gtest reports the exception as a
    // failure of the test. Anything printed before or after the document would show up here.
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["framing"], framing);
    EXPECT_EQ(document["statements"].size(), statements);
    EXPECT_EQ(
        document["statements"][0]["movements"][0]["complements"][0]["text"],
        "INVOICE 12");
  }
  // Without a readable file there is no report and no empty JSON document: standard output stays
  // empty, so a program reading it cannot take the failure for a result.
  for (std::string_view command : {"show", "json"}) {
    const Result missing = afb120({std::string(command), "missing.afb"});
    EXPECT_EQ(missing.status, 1) << command;
    EXPECT_TRUE(missing.out.empty()) << command;
    EXPECT_EQ(missing.err,
              "missing.afb: error: cannot read: No such file or directory\n");
  }
}

TEST_F(Afb120Cli, CsvWritesARowPerMovementToStandardOutputOrAFile) {
  // The amounts carry their sign in the last character: '{' is a final 0 with plus and '}' a final
  // 0 with minus. So 0000000002500{ is 250.00 and 0000000007500} is -750.00, and 10000.00 + 250.00
  // - 750.00 gives the closing 9500.00.
  file("s.afb",
       file_of({opening("0000000100000{"),
                movement("0000000002500{", "VIREMENT \xC9T\xC9"),
                complement("LIB", "INVOICE 12"),
                movement("0000000007500}", "FEE"), closing("0000000095000{")},
               "\n"));
  const std::string header =
      "statement;bank;branch;account;currency;iban;line;operation_date;"
      "value_date;interbank_code;internal_code;label;entry_number;reference;"
      "amount;direction;complements\r\n";
  const std::string rows =
      "1;12345;00011;00012345678;EUR;FR7612345000110001234567834;2;"
      "2024-03-05;2024-03-05;05;;VIREMENT \xC3\x89T\xC3\x89;0000001;;250,00;"
      "credit;LIB INVOICE 12\r\n"
      "1;12345;00011;00012345678;EUR;FR7612345000110001234567834;4;"
      "2024-03-05;2024-03-05;05;;FEE;0000001;;-750,00;debit;\r\n";
  const Result out =
      afb120({"csv", "s.afb", "--separator", ";", "--decimal-comma"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, header + rows);
  // A warning goes to standard error and leaves both the rows and the status alone. The label
  // starts at position 49, so after the nine characters of "VIREMENT " the first such byte is at
  // 58.
  EXPECT_EQ(out.err,
            "s.afb:2: warning: label holds 2 bytes outside printable ASCII "
            "(first 0xC9 at position 58)\n");

  relvex::testing::CliOptions from_stdin;
  // The argument "-" makes the program read standard input, which comes from the same file. run()
  // has no way to set this, so the program is started directly, without a fixed time, and the CSV
  // rows must still be the same.
  from_stdin.standard_input = dir_ / "s.afb";
  const Result to_file = relvex::testing::run_program(
      afb120_,
      {"csv", "--separator=;", "--decimal-comma", "-o", "out.csv", "-"}, {},
      dir_, from_stdin);
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(dir_ / "out.csv"), header + rows);

  // "-o -" names standard output. Without further options the separator is a comma and amounts use
  // a point.
  const Result comma = afb120({"csv", "s.afb", "-o", "-"});
  EXPECT_EQ(comma.status, 0);
  EXPECT_NE(comma.out.find(",250.00,credit,LIB INVOICE 12\r\n"),
            std::string::npos)
      << comma.out;

  // utf8 keeps well-formed UTF-8 and reads a stray byte as Latin-1: the
  // same text here.
  const Result utf8 = afb120({"csv", "s.afb", "--encoding", "utf8"});
  EXPECT_EQ(utf8.out, comma.out);

  // Writing over the input would destroy what is being read, so the program has to notice that
  // both are one file. This is a failed run with status 1, and not a usage error, since the
  // arguments are well formed.
  const Result refused = afb120({"csv", "s.afb", "-o", "s.afb"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "s.afb: error: is the input s.afb itself; "
            "nothing written\n");
  // An unsupported separator, an unknown encoding and a missing FILE are usage errors.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"csv", "s.afb", "--separator", "|"},
           {"csv", "s.afb", "--encoding", "ebcdic"},
           {"csv"}}) {
    EXPECT_EQ(afb120(args).status, 2) << args.back();
  }
}

TEST_F(Afb120Cli, CsvWritesWhatItReadsOfAFileWithErrorsAndExits1) {
  // The movement can be read, but 10000.00 + 250.00 is not the closing 9000.00. The file therefore
  // has an error that does not touch the row itself.
  file("bad.afb", file_of({opening("0000000100000{"),
                           movement("0000000002500{", "PAYMENT"),
                           closing("0000000090000{")},
                          "\n"));
  // csv needs no --force: it writes the rows it could read and signals the error by its status.
  // finsta and camt053 refuse such a file. A caller must look at the status, as the presence of
  // the file proves nothing.
  const Result bad = afb120({"csv", "bad.afb", "-o", "out.csv"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad.afb:3: error: "), std::string::npos) << bad.err;
  EXPECT_NE(read_file(dir_ / "out.csv").find(",250.00,credit,\r\n"),
            std::string::npos);

  // With nothing read there is nothing to write, so here the output file must not appear.
  const Result missing = afb120({"csv", "missing.afb", "-o", "out2.csv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "missing.afb: error: cannot read: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_ / "out2.csv"));
}

// --excel on the bundled statement: the byte-order mark, ';', the decimal
// comma and CR LF, and neither option it stands for beside it.
TEST_F(Afb120Cli, CsvExcelWritesWhatAFrenchSpreadsheetOpens) {
  const Result excel = afb120({"csv", "--excel", AFB120_EXAMPLE_STATEMENT});
  EXPECT_EQ(excel.status, 0) << excel.err;
  EXPECT_EQ(excel.err, "");
  // The three bytes in front are the UTF-8 byte-order mark, written directly before the header.
  // They occur once, ahead of the first column name, and no line break follows them.
  EXPECT_EQ(excel.out,
            "\xEF\xBB\xBFstatement;bank;branch;account;currency;iban;line;"
            "operation_date;value_date;interbank_code;internal_code;label;"
            "entry_number;reference;amount;direction;complements\r\n"
            "1;12345;00011;00012345678;EUR;FR7612345000110001234567834;2;"
            "2024-03-05;2024-03-06;05;0000;PAYMENT INVOICE 12;0000001;;250,00;"
            "credit;LIB INVOICE 12 OF 29 FEBRUARY 2024\r\n"
            "1;12345;00011;00012345678;EUR;FR7612345000110001234567834;4;"
            "2024-03-12;2024-03-12;43;0000;TRANSFER ABROAD;0000001;;-750,00;"
            "debit;\r\n");
  // The same bytes as the two options, after the mark.
  const Result options = afb120(
      {"csv", "--separator", ";", "--decimal-comma", AFB120_EXAMPLE_STATEMENT});
  // Ties the short option to the two long ones: a change to how either of them formats a row must
  // show in --excel too.
  EXPECT_EQ(excel.out, "\xEF\xBB\xBF" + options.out);
  // Even options that agree with --excel, such as --decimal-comma, are refused beside it. args[2]
  // is the option in conflict and labels the failure.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"csv", "--excel", "--separator", ",", AFB120_EXAMPLE_STATEMENT},
           {"csv", "--excel", "--decimal-comma", AFB120_EXAMPLE_STATEMENT}}) {
    const Result refused = afb120(args);
    EXPECT_EQ(refused.status, 2) << args[2];
    EXPECT_EQ(refused.out, "") << args[2];
    EXPECT_NE(refused.err.find("excludes"), std::string::npos) << refused.err;
  }
}

// Dates that do not decode, in the second example's first movement (its
// operation date zeros) and its last (its value date 31 November 2014):
// empty cells, each named by a finding, and the run ends with 1.
TEST_F(Afb120Cli, CsvWritesADateThatDoesNotDecodeAsAnEmptyCell) {
  std::string bytes = read_file(AFB120_TWO_ACCOUNTS);
  // Lines of 120 characters and LF; positions 35 and 43 of lines 2 and 11.
  const auto at = [](std::size_t line, std::size_t position) {
    return (line - 1) * 121 + position - 1;
  };
  // Makes sure the two fields are where the offsets say before they are overwritten. If the
  // example file changes, the test stops here and does not damage other fields.
  ASSERT_EQ(bytes.substr(at(2, 35), 6), "050324");
  ASSERT_EQ(bytes.substr(at(11, 43), 6), "110324");
  // The new text has the same six characters as the old, which keeps the record length and the
  // offset of the second replacement valid.
  bytes.replace(at(2, 35), 6, "000000");
  bytes.replace(at(11, 43), 6, "311114");
  file("dates.txt", bytes);
  const Result csv = afb120({"csv", "--excel", "dates.txt", "-o", "out.csv"});
  EXPECT_EQ(csv.status, 1);
  EXPECT_EQ(csv.out, "");
  EXPECT_EQ(csv.err,
            "dates.txt:2: error: operation date '000000' is not a calendar "
            "date (DDMMYY)\n"
            "dates.txt:3: warning: complement's operation date '050324' "
            "differs from its movement's ('000000')\n"
            "dates.txt:11: error: value date '311114' is not a calendar date "
            "(DDMMYY)\n");
  const std::string written = read_file(dir_ / "out.csv");
  // Between the line number 2 and the value date there is an empty cell where the operation date
  // would be. The rest of the row keeps its columns.
  EXPECT_NE(written.find("\r\n1;12345;00011;00012345678;EUR;"
                         "FR7612345000110001234567834;2;;2024-03-06;05;"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find(";11;2024-03-11;;11;"), std::string::npos) << written;
  // The digits that did not decode must not reach the table. The zeros are looked for with
  // separators around them, because a run of zeros can be part of a longer number in another cell.
  EXPECT_EQ(written.find(";000000;"), std::string::npos);
  EXPECT_EQ(written.find("311114"), std::string::npos);
}

TEST_F(Afb120Cli, ShowAndJsonWriteWhatTheyCanThenExit1OnErrors) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  // Three kinds of damage: bytes too few for one record, statements whose balances do not hold,
  // and a single unknown record inside a sound statement.
  const Case cases[] = {
      {"garbage.afb", "0123456789"},
      {"unreconciled.afb", file_of(unreconciled_then_unclosed(), "\n")},
      {"bad-record.afb",
       file_of({opening("0000000100000{"), testing::account_record("09"),
                closing("0000000100000{")},
               "\n")},
  };
  for (const Case& c : cases) {
    file(c.name, c.bytes);
    const Result show = afb120({"show", c.name});
    EXPECT_EQ(show.status, 1) << c.name;
    // The report still begins with the name of the file, so even ten bytes of garbage give a
    // readable result beside the status of 1.
    EXPECT_EQ(show.out.rfind(c.name + ": ", 0), 0u) << c.name;
    EXPECT_NE(show.out.find("afb120 check " + c.name + " lists them"),
              std::string::npos)
        << show.out;
    const Result json = afb120({"json", c.name});
    EXPECT_EQ(json.status, 1) << c.name;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    // json puts the findings inside the document, so a program that reads only standard output
    // learns of them as well.
    EXPECT_FALSE(document["findings"].empty()) << c.name;
  }
  const Result marked = afb120({"show", "bad-record.afb"});
  EXPECT_NE(marked.out.find("\n    2  (left out: unknown record code '09')\n"),
            std::string::npos)
      << marked.out;
  // Warnings alone do not fail them.
  file("warn.afb", multi_statement_file("\n"));
  EXPECT_EQ(afb120({"show", "warn.afb"}).status, 0);
  EXPECT_EQ(afb120({"json", "warn.afb"}).status, 0);
}

// The balances leave currency and decimals blank, as some banks' files do.
std::string blank_currency_file() {
  // Overwrites four characters from position 17 with blanks: the three letters of the currency and
  // the single digit for the decimals.
  auto blank = [](const std::string& record) {
    return testing::put(record, 17, "    ");
  };
  return file_of({blank(opening("0000000100000{")), movement("0000000002500{"),
                  blank(closing("0000000102500{"))},
                 "\n");
}

TEST_F(Afb120Cli, CurrencyAndDecimalsSupplyWhatTheRecordsLeaveBlank) {
  file("blank.afb", blank_currency_file());
  // Without the options there is one error for each blank record, and the message names the
  // options that would help.
  const Result plain = afb120({"check", "blank.afb"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out,
            "blank.afb:1: error: currency and number of decimals are blank "
            "(--currency CODE and --decimals N supply them)\n"
            "blank.afb:3: error: currency and number of decimals are blank "
            "(--currency CODE and --decimals N supply them)\n"
            "1 file checked: 2 errors, 0 warnings\n");
  // With the options the errors turn into warnings, one for each option and not for each record: a
  // warning gives the number of records and the first line. The same text is expected from check
  // and from both converters.
  const std::string warnings =
      "blank.afb:1: warning: blank currency taken as 'EUR' (--currency) (2 "
      "records with a blank currency in this statement, first at line 1)\n"
      "blank.afb:1: warning: blank number of decimals taken as 2 "
      "(--decimals) (2 records with a blank number of decimals in this "
      "statement, first at line 1)\n";
  const Result supplied =
      afb120({"check", "--currency", "EUR", "--decimals", "2", "blank.afb"});
  EXPECT_EQ(supplied.status, 0);
  EXPECT_EQ(supplied.out, warnings + "1 file checked: 0 errors, 2 warnings\n");

  const std::vector<std::string> options{"--currency", "EUR", "--decimals",
                                         "2"};
  // Inserts the options directly after the subcommand, which must therefore be the first argument.
  // The list is taken by value, so the one at the call stays as it was.
  auto with_options = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, options.begin(), options.end());
    return args;
  };
  const Result show = afb120(with_options({"show", "blank.afb"}));
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("Reconciles: yes (opening 10000.00 + movements "
                          "250.00 = 10250.00)"),
            std::string::npos)
      << show.out;
  const Result json = afb120(with_options({"json", "blank.afb"}));
  EXPECT_EQ(json.status, 0) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["statements"][0]["account"]["currency"], "EUR");
  for (std::string_view command : {"finsta", "camt053"}) {
    const std::string out = std::string(command) + ".out";
    // The refused run has to come before the converted one, since both name the same output and
    // the test that no file exists would otherwise find the second run's file.
    const Result refused =
        afb120({std::string(command), "blank.afb", "-o", out});
    EXPECT_EQ(refused.status, 1) << command;
    EXPECT_FALSE(fs::exists(dir_ / out)) << command;
    const Result converted =
        afb120(with_options({std::string(command), "blank.afb", "-o", out}));
    EXPECT_EQ(converted.status, 0) << command << converted.err;
    EXPECT_EQ(converted.err, warnings) << command;
    EXPECT_NE(read_file(dir_ / out).find("EUR"), std::string::npos) << command;
  }
}

TEST_F(Afb120Cli, CurrencyAndDecimalsRefuseWhatCannotBeOne) {
  file("blank.afb", blank_currency_file());
  // A currency is three capital letters: lower case, a fourth letter and a digit inside are turned
  // down. The number of decimals must fit the one digit the record has for it, so 10, -1 and a
  // word are refused. Several subcommands take part because they share these options.
  const std::vector<std::vector<std::string>> cases = {
      {"check", "--currency", "eur", "blank.afb"},
      {"check", "--currency", "EURO", "blank.afb"},
      {"show", "--currency", "E1R", "blank.afb"},
      {"json", "--decimals", "10", "blank.afb"},
      {"finsta", "--decimals", "-1", "blank.afb", "-o", "out.edi"},
      {"camt053", "--decimals", "two", "blank.afb", "-o", "out.xml"},
  };
  for (const auto& args : cases) {
    const Result result = afb120(args);
    // args[2] is the refused value. The status is 2 because the option is judged as part of the
    // command line, whatever the file contains.
    EXPECT_EQ(result.status, 2) << args[0] << " " << args[2];
    EXPECT_TRUE(result.out.empty()) << args[2];
    EXPECT_FALSE(result.err.empty()) << args[2];
  }
}

// show once wrote every byte past ASCII as \xNN; it now decodes the text
// (Latin-1 by default) to UTF-8, and control characters stay '?', so that
// still no byte of a statement acts on the terminal.
TEST_F(Afb120Cli, ShowWritesTextAsUtf8AndControlsEscaped) {
  // The label holds ESC [2J, which clears a terminal screen, the bell 07, and the bytes E9 and 80.
  // The movement is zero so that the balances agree and the status stays 0.
  file("esc.afb", file_of({opening("0000000100000{"),
                           movement("0000000000000{", "PAY\x1b[2J\x07\xe9\x80"),
                           closing("0000000100000{")}));
  struct Case {
    std::vector<std::string> args;
    std::string_view label;
  };
  const Case cases[] = {
      {{"show", "esc.afb"}, "PAY\\x1B[2J\\x07\xC3\xA9\\u0080"},
      {{"show", "--encoding", "latin1", "esc.afb"},
       "PAY\\x1B[2J\\x07\xC3\xA9\\u0080"},
      {{"show", "--encoding", "cp1252", "esc.afb"},
       "PAY\\x1B[2J\\x07\xC3\xA9\xE2\x82\xAC"},
      // E9 80 then a space begins no UTF-8: both bytes read as Latin-1.
      {{"show", "--encoding", "UTF-8", "esc.afb"},
       "PAY\\x1B[2J\\x07\xC3\xA9\\u0080"},
  };
  for (const Case& c : cases) {
    const Result show = afb120(c.args);
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find(c.label), std::string::npos) << show.out;
    // Nothing but printable ASCII, line feeds and the label's letters.
    std::string rest = show.out;
    // Takes the expected label out once, so that its UTF-8 letters do not count as stray bytes in
    // the loop below.
    rest.erase(rest.find(c.label), c.label.size());
    for (const char ch : rest) {
      // char may be signed, which would make bytes from 80 up negative. As unsigned values they
      // compare correctly, and int{byte} prints a number and not the raw character.
      const auto byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(ch == '\n' || (byte >= 0x20 && byte <= 0x7e)) << int{byte};
    }
  }
}

TEST_F(Afb120Cli, JsonTakesAnEncodingAndRefusesAnUnknownOne) {
  file("latin.afb",
       file_of({opening("0000000100000{"),
                movement("0000000000000{", "VIREMENT \xC9T\xC9 \x9C"),
                closing("0000000100000{")}));
  struct Case {
    std::vector<std::string> args;
    std::string_view label;
  };
  // The byte 9C shows which table was used: Latin-1 makes it the control character U+009C, C2 9C
  // in UTF-8, while cp1252 makes it the ligature U+0153, C5 93. The letter C9 is the same in both.
  const Case cases[] = {
      {{"json", "latin.afb"}, "VIREMENT \xC3\x89T\xC3\x89 \xC2\x9C"},
      {{"json", "--encoding", "cp1252", "latin.afb"},
       "VIREMENT \xC3\x89T\xC3\x89 \xC5\x93"},
  };
  for (const Case& c : cases) {
    const Result json = afb120(c.args);
    EXPECT_EQ(json.status, 0) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["statements"][0]["movements"][0]["label"], c.label);
  }
  for (std::string_view command : {"show", "json"}) {
    // An unknown encoding must not fall back to the default, which would change letters silently.
    // The message has to name the option.
    const Result refused =
        afb120({std::string(command), "--encoding", "ebcdic", "latin.afb"});
    EXPECT_EQ(refused.status, 2) << command;
    EXPECT_TRUE(refused.out.empty()) << command;
    EXPECT_NE(refused.err.find("--encoding"), std::string::npos) << refused.err;
  }
}

// --charset UNOA keeps relvex's bytes, lower case and all.
TEST_F(Afb120Cli, FinstaWritesWhatRelvexWritesForASoundRawStatement) {
  // The second statement has lower case, an accented letter and '@', which lie outside the
  // declared set. The third has the characters EDIFACT gives a meaning to (' + : ?), a label of 31
  // letters, several complements and an amount of minus zero. Its balances end in B, a final 2
  // with plus: 12345.62 + 10.00 = 12355.62.
  const std::vector<std::vector<std::string>> statements = {
      sound_statement(),
      {opening("0000000100000{"),
       movement("0000000000100{", "Virement caf\xE9 @home", "05", "050324"),
       closing("0000000100100{")},
      {opening("0000000123456B"),
       movement("0000000000100{", "IT'S A+B:C?D", "69", "290224"),
       complement("LIB", "ONE"), complement("NPY", "TWO"),
       complement("XYZ", "THREE"),  // a warning does not stop finsta
       movement("0000000000000}", std::string(31, 'W'), "B1"),
       closing("0000000123556B", "290224")},
  };
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::string input =
        file("in" + std::to_string(i) + ".afb", file_of(statements[i]));
    // relvex makes the expected bytes from the same input. Both programs are started through
    // run(), so they get the same time; different clocks would give different headers.
    const Result relvex = run(relvex_, {"convert", input, "relvex.edi"});
    ASSERT_EQ(relvex.status, 0) << relvex.out;
    const Result finsta =
        afb120({"finsta", input, "-o", "afb120.edi", "--charset", "UNOA"});
    EXPECT_EQ(finsta.status, 0) << finsta.err;
    EXPECT_TRUE(finsta.out.empty());
    const std::string expected = read_file(dir_ / "relvex.edi");
    // Two empty files would compare as equal, so the reference has to hold something before the
    // comparison means anything.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(read_file(dir_ / "afb120.edi"), expected) << i;
    // The mask keeps the nine permission bits, and exactly read and write for the owner may be
    // set: mode 0600, with nothing for group or others.
    EXPECT_EQ(fs::status(dir_ / "afb120.edi").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

// The bytes of each set, written out here rather than taken from the writer.
bool in_set(unsigned char c, std::string_view set) {
  // Capitals, digits, space and a fixed list of punctuation. '@' and lower case are not among
  // them, which is what moves a text to a wider set.
  const bool level_a =
      (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
      std::string_view(" .,-()/='+:?!\"%&*;<>").find(static_cast<char>(c)) !=
          std::string_view::npos;
  // UNOB adds lower-case letters and nothing else, so a text with '@' fits neither of the two and
  // needs UNOC.
  if (set == "UNOA") return level_a;
  if (set == "UNOB") return level_a || (c >= 'a' && c <= 'z');
  // Any other name is treated as UNOC. The gap from 7F to 9F leaves out the control characters.
  return (c >= 0x20 && c <= 0x7E) || c >= 0xA0;  // ISO 8859-1's graphics
}

// finsta's default charset fits the text: each interchange holds only bytes
// of the set its UNB declares, and Debian's EDIFACT reader reads every
// segment back, the text as it went in.
TEST_F(Afb120Cli, FinstaAutoDeclaresTheNarrowestSetAndAReaderReadsItBack) {
  // Perl loads the module and runs a program that does nothing, so status 0 shows that both Perl
  // and the module are there.
  const bool perl = relvex::testing::run_program(
                        "perl", {"-MBusiness::Edifact::Interchange", "-e", "1"},
                        {}, dir_, false)
                        .status == 0;
  struct Case {
    std::string label, complement, set;
  };
  // Each text needs exactly the set beside it: capitals alone fit UNOA, the small letters of
  // "Virement" call for UNOB, and the accented letters and '@' for UNOC. A wider set than
  // necessary fails the test as much as one too narrow.
  const Case cases[] = {
      {"VIREMENT RECU", "DUPONT SA", "UNOA"},
      {"Virement 1+1=2? ok", "Dupont SA", "UNOB"},
      {"Virement caf\xE9 pay@home", "Soci\xE9t\xE9 g\xE9n\xE9rale", "UNOC"},
  };
  for (const Case& c : cases) {
    // --detail adds the complement as an FTX segment, so text from another record enters the
    // interchange and the choice of set must take it into account.
    for (const bool detail : {false, true}) {
      const std::string name =
          c.set + (detail ? " with --detail" : " without --detail");
      file("in.afb",
           file_of({opening("0000000100000{"),
                    movement("0000000000100{", c.label, "05", "050324"),
                    complement("NBE", c.complement),
                    closing("0000000100100{")}));
      std::vector<std::string> args{"finsta", "in.afb", "-o", "out.edi"};
      if (detail) args.push_back("--detail");
      const Result result = afb120(args);
      ASSERT_EQ(result.status, 0) << name << ": " << result.err;
      // The reader's warnings of bytes past ASCII only: none of finsta's.
      EXPECT_EQ(result.err.find("outside UNO"), std::string::npos) << name;
      const std::string text = read_file(dir_ / "out.edi");
      // Level B's default separators are not ' + :, so a UNOB interchange
      // names the ones it uses first; UNA is no segment.
      const std::string advice = c.set == "UNOB" ? "UNA:+.? '" : "";
      // The interchange must start with UNB and the expected set, or with the UNA string and then
      // UNB. Nothing may stand in front.
      EXPECT_EQ(text.rfind(advice + "UNB+" + c.set + ":2+", 0), 0u) << name;
      for (const char byte : text) {
        ASSERT_TRUE(in_set(static_cast<unsigned char>(byte), c.set))
            << name << ": 0x" << std::hex
            << static_cast<int>(static_cast<unsigned char>(byte));
      }
      // UNT counts UNH to UNT, whatever comes before UNB.
      const std::size_t unh = text.find("UNH+");
      const std::size_t unt = text.find("UNT+");
      ASSERT_LT(unh, unt) << name;
      // The loop stops before UNT, whose own terminator is therefore not counted; starting at 1
      // makes up for it. With UNH and BGM alone before UNT, the result would be 2 + 1 = 3.
      std::size_t counted = 1;  // UNT
      for (std::size_t i = unh; i < unt; ++i) counted += text[i] == '\'';
      EXPECT_EQ(text.substr(unt, text.find('\'', unt) - unt),
                "UNT+" + std::to_string(counted) + "+1")
          << name;
      // Without Perl the checks above still run for every case, and just the reading back is left
      // out.
      if (!perl) continue;
      const Result read = relvex::testing::run_program(
          "perl", {RELVEX_READ_INTERCHANGE, (dir_ / "out.edi").string()}, {},
          dir_, false);
      ASSERT_EQ(read.status, 0) << name << ": " << read.err;
      // In the reader's output 1D separates the elements of a segment and 1F the parts of an
      // element.
      EXPECT_EQ(read.out.rfind("UNB\x1dUNO", 0), 0u) << name << ":\n"
                                                     << read.out;
      // Segments the reader saw, against the segment terminators written
      // (no text here holds an apostrophe).
      std::size_t lines = 0;
      for (const char byte : read.out) lines += byte == '\n' ? 1 : 0;
      std::size_t segments = 0;
      // Skips the UNA string, because its last character is an apostrophe too and would be counted
      // as a segment.
      for (const char byte : text.substr(advice.size())) {
        segments += byte == '\'' ? 1 : 0;
      }
      // The reader prints one line for each segment and a last line with the number of messages,
      // hence the one more. A lost or wrongly split segment changes the count.
      EXPECT_EQ(lines, segments + 1) << name << ":\n" << read.out;
      EXPECT_NE(read.out.find("messages=1\n"), std::string::npos) << name;
      // The reader prints UTF-8: Latin-1's letters come back as such.
      std::string label_utf8;
      // Latin-1 bytes have the same numbers as their Unicode characters, so two UTF-8 bytes are
      // enough. E9 gives C0 | 3 = C3 and 80 | 29 = A9.
      for (const char byte : c.label) {
        const auto u = static_cast<unsigned char>(byte);
        if (u < 0x80) {
          label_utf8 += byte;
        } else {
          label_utf8 += static_cast<char>(0xC0 | (u >> 6));
          label_utf8 += static_cast<char>(0x80 | (u & 0x3F));
        }
      }
      EXPECT_NE(read.out.find("RFF\x1dZZZ\x1f" + label_utf8 + "\n"),
                std::string::npos)
          << name << ":\n"
          << read.out;
      // Compares two truth values: FTX must be there with --detail and must be absent without it.
      EXPECT_EQ(read.out.find("FTX\x1d") != std::string::npos, detail) << name;
    }
  }
  // Comes after the loops, so that the checks which need no Perl have run by then. A failure among
  // them still counts: gtest does not report a failed test as skipped.
  if (!perl) {
    GTEST_SKIP() << "Perl's Business::Edifact::Interchange is not installed "
                    "(Debian: libbusiness-edifact-interchange-perl); the "
                    "interchanges were not read back";
  }
}

// Control characters become spaces under every charset, one warning a
// statement naming their count and the first.
TEST_F(Afb120Cli, FinstaWritesControlCharactersAsSpacesWithOneWarning) {
  // The file is raw, without line ends, so the line feed inside the second label is data and does
  // not end the record. The three control characters are the tab, 1A and that line feed. The label
  // starts at position 49, which puts the tab after "TAB" at 52.
  file("in.afb",
       file_of({opening("0000000100000{"),
                movement("0000000000100{",
                         "TAB\tAND\x1A"
                         "X",
                         "05", "050324"),
                movement("0000000000000{", "LINE\nFEED", "05", "050324"),
                closing("0000000100100{")}));
  // The default choice is among the sets, as control characters must neither widen it nor be
  // treated differently by it.
  for (const std::string charset : {"auto", "UNOA", "UNOB", "UNOC"}) {
    const Result result =
        afb120({"finsta", "in.afb", "-o", "-", "--charset", charset});
    EXPECT_EQ(result.status, 0) << charset << ": " << result.err;
    // After the reader's own warnings of the bytes past printable ASCII.
    EXPECT_NE(
        result.err.find(
            "\nin.afb:2: warning: statement 1 holds 3 control "
            "characters (first 0x09 at position 52); written as spaces\n"),
        std::string::npos)
        << charset << ": " << result.err;
    EXPECT_EQ(result.err.find("outside UNO"), std::string::npos) << charset;
    EXPECT_NE(result.out.find("RFF+ZZZ:TAB AND X'"), std::string::npos)
        << charset;
    EXPECT_NE(result.out.find("RFF+ZZZ:LINE FEED'"), std::string::npos)
        << charset;
    // The interchange itself is written without line breaks, so none of these characters may occur
    // anywhere in the output.
    EXPECT_EQ(result.out.find_first_of("\t\r\n\x1A"), std::string::npos)
        << charset;
  }
}

TEST_F(Afb120Cli, FinstaWritesOneMessagePerStatementOfALineFile) {
  file("multi.afb", multi_statement_file("\n"));
  // The clock is set to another day than the statements. The header must show 250102:0905 from the
  // clock, while the reference STATUS240315 does not follow it; at the default time the two dates
  // would be alike.
  const Result result =
      afb120({"finsta", "multi.afb", "-o", "-"}, "20250102090500");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string& text = result.out;
  EXPECT_EQ(text.rfind("UNB+UNOA:2+MYBANK+COMPANY+250102:0905+STATUS240315'"
                       "UNH+1+FINSTA:D:96A:UN'",
                       0),
            0u)
      << text;
  // The pieces reach across the end of one message into the next, which proves that they follow
  // each other directly and are numbered 1, 2 and 3.
  for (std::string_view segment :
       {"UNT+23+1'UNH+2+FINSTA:D:96A:UN'BGM+54+240316+9'",
        "UNT+17+2'UNH+3+FINSTA:D:96A:UN'",
        "FII+AS+123450001100000000001:::EUR+12345:25:108+FR'",
        "UNT+11+3'UNZ+3+STATUS240315'"}) {
    EXPECT_NE(text.find(segment), std::string::npos) << segment;
  }
  // The last 28 characters are the final UNT and UNZ, so nothing comes after them. UNZ repeats the
  // number of messages, 3, and the reference from UNB.
  EXPECT_EQ(text.substr(text.size() - 28), "UNT+11+3'UNZ+3+STATUS240315'");
}

TEST_F(Afb120Cli, FinstaRefusesAFileWithErrorsUnlessForced) {
  file("bad.afb", file_of(unreconciled_then_unclosed(), "\n"));
  // An older output is put in place to show that a refused run leaves it as it was and does not
  // empty it first.
  write_file(dir_ / "kept.edi", "OLD");
  const Result refused = afb120({"finsta", "bad.afb", "-o", "kept.edi"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.out.empty());
  EXPECT_EQ(refused.err,
            "bad.afb:3: error: statement does not reconcile: opening 10000.00 "
            "plus movements 250.00 makes 10250.00, closing balance is "
            "10000.00 (difference -250.00)\n"
            "bad.afb:6: error: the statement opened here has no closing "
            "balance (07) before the end of the file\n"
            "bad.afb: not converted: 2 errors; nothing written (--force "
            "writes the statements that can be written)\n");
  EXPECT_EQ(read_file(dir_ / "kept.edi"), "OLD");
  const Result new_file = afb120({"finsta", "bad.afb", "-o", "new.edi"});
  EXPECT_EQ(new_file.status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "new.edi"));

  // Forced: the statement that does not add up is still written, the one
  // without a closing balance cannot be.
  const Result forced =
      afb120({"finsta", "--force", "bad.afb", "-o", "kept.edi"});
  // --force turns the outcome into success although the errors are still there, so a caller has to
  // read standard error to learn what was left out.
  EXPECT_EQ(forced.status, 0);
  EXPECT_NE(forced.err.find("bad.afb:6: warning: statement 3 left out: it "
                            "has no closing balance (07)\n"),
            std::string::npos)
      << forced.err;
  const std::string written = read_file(dir_ / "kept.edi");
  // Messages 1 and 2 are written, 3 is not, and UNZ counts what was written and not what was read.
  EXPECT_NE(written.find("UNH+2+"), std::string::npos);
  EXPECT_EQ(written.find("UNH+3+"), std::string::npos);
  EXPECT_NE(written.find("UNZ+2+STATUS240315'"), std::string::npos);

  // A lone opening balance leaves no statement that finsta could write. --force cannot help then:
  // the run fails, and no interchange without messages is created.
  file("hopeless.afb", file_of({opening("0000000100000{")}));
  const Result hopeless =
      afb120({"finsta", "--force", "hopeless.afb", "-o", "none.edi"});
  EXPECT_EQ(hopeless.status, 1);
  EXPECT_NE(hopeless.err.find("no statement can be written; nothing written"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "none.edi"));
}

TEST_F(Afb120Cli, FinstaFailuresWriteNothing) {
  file("s.afb", file_of(sound_statement()));
  // The header needs a time. Without one the run must fail before the output is created, and no
  // made-up time may be written.
  const Result no_clock = afb120({"finsta", "s.afb", "-o", "out.edi"}, "none");
  EXPECT_EQ(no_clock.status, 1);
  EXPECT_EQ(no_clock.err,
            "afb120: error: the clock gives no local time; nothing written\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.edi"));

  fs::create_directory(dir_ / "folder");
  // The output names an existing folder. The message gives the system's reason, and the input
  // plays no part in it.
  const Result into_folder = afb120({"finsta", "s.afb", "-o", "folder"});
  EXPECT_EQ(into_folder.status, 1);
  EXPECT_EQ(into_folder.err,
            "folder: error: cannot create: Is a directory; nothing written\n");

  const Result missing = afb120({"finsta", "missing.afb", "-o", "out.edi"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "missing.afb: error: cannot read: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.edi"));
}

// camt053 on the bundled example at this clock: the documents of
// tests/export/expected, checked value by value against the example's records.
constexpr char CAMT_TIME[] = "20260117063000";

std::string expected_document(std::string_view version) {
  // Version "02" leads to statement.camt053.001.02.xml. The tests check that the text is not
  // empty, since an empty reference would agree with an empty output.
  return read_file(fs::path(CAMT053_EXPECTED_DIR) /
                   ("statement.camt053.001." + std::string(version) + ".xml"));
}

std::string replaced_all(std::string text, std::string_view from,
                         std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, as an empty one is found at every
  // place and the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST_F(Afb120Cli, Camt053WritesTheExpectedDocumentAtAFixedClock) {
  for (std::string_view version : {"02", "08"}) {
    std::vector<std::string> args{"camt053", AFB120_EXAMPLE_STATEMENT, "-o",
                                  "out.xml"};
    // For "02" the option is left out, which makes that turn a test of the default as well.
    if (version == "08") args.insert(args.end(), {"--message-version", "08"});
    const Result result = afb120(args, CAMT_TIME);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.empty());
    EXPECT_TRUE(result.err.empty());
    const std::string expected = expected_document(version);
    ASSERT_FALSE(expected.empty()) << version;
    EXPECT_EQ(read_file(dir_ / "out.xml"), expected) << version;
    EXPECT_EQ(fs::status(dir_ / "out.xml").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Removes the document so that the next turn has to create its own and cannot be compared with
    // this one.
    fs::remove(dir_ / "out.xml");
  }
  // Monaco: the same BBAN under MC, whose check digits are 58.
  const Result monaco = afb120(
      {"camt053", AFB120_EXAMPLE_STATEMENT, "-o", "mc.xml", "--country", "MC"},
      CAMT_TIME);
  EXPECT_EQ(monaco.status, 0) << monaco.err;
  // The check digits of an IBAN cover the country code, so changing FR to MC changes 76 to 58. The
  // replacement includes the first five digits that follow, so that it hits account numbers and
  // not some other FR76. Everything else in the document must stay the same.
  EXPECT_EQ(read_file(dir_ / "mc.xml"),
            replaced_all(expected_document("02"), "FR7612345", "MC5812345"));
}

// Foreign transfers: the original amount and rate of an MMO in AmtDtls, and
// an MMO whose rate is blank kept as text beside what decodes. The documents
// were checked value by value against the fixture's records.
const std::string FOREIGN_TRANSFERS =
    std::string(CAMT053_FIXTURE_DIR) + "/foreign-transfers.afb";

TEST_F(Afb120Cli, Camt053WritesOriginalAmountsAndRatesOfForeignTransfers) {
  for (std::string_view version : {"02", "08"}) {
    // Both versions are asked for by name here, and the run must be free of warnings, even for the
    // rate that is blank.
    const Result result = afb120({"camt053", FOREIGN_TRANSFERS, "-o", "out.xml",
                                  "--message-version", std::string(version)},
                                 CAMT_TIME);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string expected = read_file(
        fs::path(CAMT053_EXPECTED_DIR) /
        ("foreign-transfers.camt053.001." + std::string(version) + ".xml"));
    ASSERT_FALSE(expected.empty()) << version;
    EXPECT_EQ(read_file(dir_ / "out.xml"), expected) << version;
    fs::remove(dir_ / "out.xml");
  }
}

TEST_F(Afb120Cli, Camt053VersionOptionIsNotTheProgramsVersion) {
  // The released build runs at the real time, so the test looks for the namespace of the message
  // version and does not compare the whole document.
  for (const fs::path& program : {afb120_, released_}) {
    const Result own = run(program, {"--version"});
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.out, "afb120 0.1.0\n");
    // The option is given once after the file and once before it. In both places its value 08 must
    // not be taken for a FILE, nor the option for the program's --version.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"camt053", AFB120_EXAMPLE_STATEMENT, "-o",
                                   "v.xml", "--message-version", "08"},
          std::vector<std::string>{"camt053", "--message-version", "08",
                                   AFB120_EXAMPLE_STATEMENT, "-o", "v.xml"}}) {
      const Result result = run(program, args);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(result.out.empty()) << result.out;
      EXPECT_NE(read_file(dir_ / "v.xml")
                    .find("xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053."
                          "001.08\""),
                std::string::npos)
          << program;
      // The file has the same name in every turn, and one left over would let a run that wrote
      // nothing pass.
      fs::remove(dir_ / "v.xml");
    }
  }
}

TEST_F(Afb120Cli, Camt053UsageErrorsExitWith2) {
  const std::string statement = file("s.afb", file_of(sound_statement()));
  struct Case {
    std::vector<std::string> args;
    std::string_view message;
  };
  // Values are compared as text: "2" is not taken for 02, nor "fr" for FR. Just a part of each
  // message is expected here, so the wording around it may change without breaking this test.
  const Case cases[] = {
      {{"camt053", statement, "-o", "out.xml", "--message-version", "09"},
       "--message-version: 09 not in {02,08}"},
      {{"camt053", statement, "-o", "out.xml", "--message-version", "2"},
       "--message-version: 2 not in {02,08}"},
      {{"camt053", statement, "-o", "out.xml", "--message-version"},
       "--message-version"},
      // The old name is the program's --version, which no subcommand takes.
      {{"camt053", statement, "-o", "out.xml", "--version", "08"}, "--version"},
      {{"camt053", statement, "-o", "out.xml", "--country", "DE"},
       "--country: DE not in {FR,MC}"},
      {{"camt053", statement, "-o", "out.xml", "--country", "fr"},
       "--country: fr not in {FR,MC}"},
      {{"camt053", "-o", "out.xml"}, "FILE is required"},
      {{"camt053", statement, "-o", "out.xml", "--bogus"}, "--bogus"},
  };
  for (const Case& c : cases) {
    const Result result = afb120(c.args);
    const std::string shown = c.args.back();
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_TRUE(result.out.empty()) << shown;
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << shown << ": " << result.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.xml"));
}

TEST_F(Afb120Cli, Camt053RefusesAFileWithErrorsUnlessForced) {
  file("bad.afb", file_of(unreconciled_then_unclosed(), "\n"));
  const std::string findings =
      "bad.afb:3: error: statement does not reconcile: opening 10000.00 plus "
      "movements 250.00 makes 10250.00, closing balance is 10000.00 "
      "(difference -250.00)\n"
      "bad.afb:6: error: the statement opened here has no closing balance "
      "(07) before the end of the file\n";
  write_file(dir_ / "kept.xml", "OLD");
  const Result refused = afb120({"camt053", "bad.afb", "-o", "kept.xml"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.out.empty());
  // The comparison is of the whole text: the two findings first, then the one line that says
  // nothing was written.
  EXPECT_EQ(refused.err,
            findings +
                "bad.afb: not converted: 2 errors; nothing written (--force "
                "writes the statements that can be written)\n");
  EXPECT_EQ(read_file(dir_ / "kept.xml"), "OLD");
  const Result new_file = afb120({"camt053", "bad.afb", "-o", "new.xml"});
  EXPECT_EQ(new_file.status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "new.xml"));

  // Forced: every statement is written, the unclosed one without CLBD.
  const Result forced =
      afb120({"camt053", "bad.afb", "-o", "kept.xml", "--force"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_TRUE(forced.out.empty());
  // Unlike finsta, camt053 leaves no statement out when forced, so there is no extra warning and
  // standard error holds the findings alone.
  EXPECT_EQ(forced.err, findings);
  const std::string written = read_file(dir_ / "kept.xml");
  EXPECT_EQ(written.rfind("<?xml", 0), 0u);
  std::size_t statements = 0;
  // The closing bracket belongs to the search, so elements whose names merely begin with Stmt are
  // not counted. All three statements must be there, including the one without a closing balance.
  for (std::size_t at = written.find("<Stmt>"); at != std::string::npos;
       at = written.find("<Stmt>", at + 1)) {
    ++statements;
  }
  EXPECT_EQ(statements, 3u);
}

TEST_F(Afb120Cli, Camt053FailuresWriteNothing) {
  file("s.afb", file_of(sound_statement()));
  const Result missing = afb120({"camt053", "missing.afb", "-o", "out.xml"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.out.empty());
  EXPECT_EQ(missing.err,
            "missing.afb: error: cannot read: No such file or directory\n");

  // The file is sound, so the missing time alone stops the run, with the same message as finsta
  // gives.
  const Result no_clock = afb120({"camt053", "s.afb", "-o", "out.xml"}, "none");
  EXPECT_EQ(no_clock.status, 1);
  EXPECT_EQ(no_clock.err,
            "afb120: error: the clock gives no local time; nothing written\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.xml"));

  fs::create_directory(dir_ / "folder");
  const Result into_folder = afb120({"camt053", "s.afb", "-o", "folder"});
  EXPECT_EQ(into_folder.status, 1);
  EXPECT_EQ(into_folder.err,
            "folder: error: cannot create: Is a directory; nothing written\n");
  // The folder must still be a folder afterwards: it may not be replaced by the document.
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

TEST_F(Afb120Cli, Camt053EntriesLeadToEachClosingBalance) {
  file("multi.afb", multi_statement_file("\r\n"));
  for (std::string_view version : {"02", "08"}) {
    const Result result = afb120({"camt053", "multi.afb", "-o", "multi.xml",
                                  "--message-version", std::string(version)});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string xml = read_file(dir_ / "multi.xml");
    // The helper returns an empty text when it has nothing to object to, and otherwise a
    // description, which gtest then prints.
    EXPECT_EQ(testing::statement_sums_problem(xml), "") << version;
    EXPECT_NE(xml.find("<Amt Ccy=\"EUR\">9600.01</Amt>"), std::string::npos);
  }
}

TEST_F(Afb120Cli, Camt053DocumentsOfTheProgramValidate) {
  file("multi.afb", multi_statement_file("\r\n"));
  for (std::string_view version : {"02", "08"}) {
    // Three inputs in two versions give six documents, checked against the schema of their
    // version.
    for (const std::string& input :
         {std::string("multi.afb"), std::string(AFB120_EXAMPLE_STATEMENT),
          FOREIGN_TRANSFERS}) {
      const Result result = afb120({"camt053", input, "-o", "doc.xml",
                                    "--message-version", std::string(version)});
      // Must end the test on failure: the output name is reused, and going on would validate the
      // document of the turn before.
      ASSERT_EQ(result.status, 0) << result.err;
      std::string messages;
      EXPECT_EQ(testing::xmllint_file((dir_ / "doc.xml").string(), version,
                                      dir_, &messages),
                0)
          << input << ", version " << version << ":\n"
          << messages;
    }
  }
}

// CLI11's own messages, and the unknown subcommand, in the house wording:
// "afb120: error: ...", then the help that tells more.
TEST_F(Afb120Cli, UsageErrorsReadInTheHouseWording) {
  const std::string statement = file("s.afb", file_of(sound_statement()));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Whole messages are compared. The help that a message points to is that of the subcommand once
  // one is known, and the general help before that. Swapped letters count as two edits, so "chekc"
  // and "cvs" still get a suggestion.
  const Case cases[] = {
      {{}, "afb120: error: a subcommand is required; see 'afb120 --help'\n"},
      {{"check"},
       "afb120: error: FILE is required; see 'afb120 check --help'\n"},
      {{"csv", statement, "--bogus"},
       "afb120: error: the following argument was not expected: --bogus; see "
       "'afb120 csv --help'\n"},
      {{"camt053", statement, "--message-version", "09"},
       "afb120: error: --message-version: 09 not in {02,08}; see 'afb120 "
       "camt053 --help'\n"},
      // Two edits away is still a slip; three is another word.
      {{"chekc", statement},
       "afb120: error: unknown subcommand 'chekc'; did you mean 'check'?\n"},
      {{"cvs", statement},
       "afb120: error: unknown subcommand 'cvs'; did you mean 'csv'?\n"},
      {{"convert", statement},
       "afb120: error: unknown subcommand 'convert'; see 'afb120 --help'\n"},
  };
  for (const Case& c : cases) {
    const Result result = afb120(c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_EQ(result.err, c.err) << shown;
  }
}

// Without -o every converting subcommand writes to standard output; with
// -o the same bytes go to the file.
TEST_F(Afb120Cli, EveryConvertingSubcommandWritesToStdoutOrToTheFileNamed) {
  const std::string statement = file("s.afb", file_of(sound_statement()));
  for (const char* subcommand : {"show", "json", "csv", "finsta", "camt053"}) {
    // Both runs name the same input and get the same time, so their output may differ in nothing
    // but where it goes.
    const Result printed = afb120({subcommand, statement});
    EXPECT_EQ(printed.status, 0) << subcommand << ": " << printed.err;
    EXPECT_EQ(printed.err, "") << subcommand;
    EXPECT_FALSE(printed.out.empty()) << subcommand;
    const Result written = afb120({subcommand, statement, "-o", "out"});
    EXPECT_EQ(written.status, 0) << subcommand << ": " << written.err;
    EXPECT_EQ(written.out, "") << subcommand;
    EXPECT_EQ(read_file(dir_ / "out"), printed.out) << subcommand;
    // The five subcommands share one output name, and removing the file keeps a result from being
    // read in the next turn.
    fs::remove(dir_ / "out");
  }
}

// Several FILEs are one stream of statements: the interchange and the
// document of two files are those of their statements in one file.
TEST_F(Afb120Cli, SeveralFilesAreReadAsOneStreamOfStatements) {
  const std::string one = file_of(sound_statement());
  const std::string first = file("a.afb", one);
  const std::string second = file("b.afb", one);
  // The records are raw, so the two files can be joined without anything between them.
  const std::string both = file("ab.afb", one + one);
  for (const char* subcommand : {"finsta", "camt053"}) {
    const Result apart = afb120({subcommand, first, second});
    const Result together = afb120({subcommand, both});
    EXPECT_EQ(apart.status, 0) << subcommand << ": " << apart.err;
    EXPECT_EQ(together.status, 0) << subcommand << ": " << together.err;
    // The reader must carry on from one file to the next. Were each file converted by itself,
    // there would be two headers or two documents, and the numbers would start again at 1.
    EXPECT_EQ(apart.out, together.out) << subcommand;
  }
  const Result finsta = afb120({"finsta", first, second});
  EXPECT_NE(finsta.out.find("UNZ+2+"), std::string::npos) << finsta.out;
  // csv numbers the statements through the stream.
  const Result csv = afb120({"csv", first, second});
  EXPECT_EQ(csv.status, 0) << csv.err;
  // With the default comma, a row starts with the number of its statement right after the line end
  // of the row before. The statement from the second file has to be 2.
  EXPECT_NE(csv.out.find("\r\n1,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\r\n2,"), std::string::npos) << csv.out;
  // show and json write each file in turn, under its name.
  const Result show = afb120({"show", first, second});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find(first + ": 1 statement"), std::string::npos);
  EXPECT_NE(show.out.find(second + ": 1 statement"), std::string::npos);
  // A file with an error refuses the run, named in its own words.
  const std::string bad =
      file("bad.afb", file_of(unreconciled_then_unclosed(), "\n"));
  // The first file is sound but is not written either: one bad file stops the whole stream. The
  // message names the file at fault by the path it was given.
  const Result refused = afb120({"finsta", first, bad, "-o", "out.edi"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(bad + ": not converted: 2 errors"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.edi"));
}

// A failed write to standard output is said once, with its cause, and
// fails the run, whatever the subcommand.
TEST_F(Afb120Cli, AFailedWriteToStandardOutputIsReported) {
  const std::string statement = file("s.afb", file_of(sound_statement()));
  for (const char* subcommand : {"show", "json", "csv", "finsta", "camt053"}) {
    // /dev/full is a Linux device that refuses every write for lack of space. The redirection
    // needs a shell, and the paths go into the line without quotes, so they must not contain
    // spaces or characters special to the shell.
    const std::string line = std::string(AFB120_FIXED_CLOCK) + " " +
                             subcommand + " " + statement + " > /dev/full";
    const Result result = relvex::testing::run_program(
        "/bin/sh", {"-c", line}, {"RELVEX_TEST_TIME=20240315140509"}, dir_,
        false);
    EXPECT_EQ(result.status, 1) << subcommand;
    // Equality, and not a search, shows that the message comes once. Some output is small enough
    // to stay in a buffer until the end, so the program must also check the final flush to see the
    // failure.
    EXPECT_EQ(result.err,
              "<stdout>: error: cannot write: No space left on device\n")
        << subcommand;
  }
}

}  // namespace
}  // namespace afb120

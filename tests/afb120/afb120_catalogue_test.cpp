// SPDX-License-Identifier: MIT
// The command-line catalogue of afb120: every way the surroundings of a run
// can be wrong, run through the built program. Each case checks the exit
// status, the whole of standard error and standard output, what OUT holds
// afterwards, that no temporary file is left, and that the input is byte
// for byte (and inode for inode) what it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/layouts.h"
#include "support/cli_run.h"
#include "support/files.h"
#include "support/worked_example.h"

namespace afb120 {
namespace {

namespace fs = std::filesystem;
using relvex::testing::CliOptions;
using relvex::testing::CliRun;
using relvex::testing::read_file;
using relvex::testing::run_program;
using relvex::testing::TempDir;
using relvex::testing::write_file;

constexpr const char* OLD_CONTENT = "previous content, left alone\n";
constexpr const char* FINSTA_TIME = "20240315140509";
constexpr const char* CAMT_TIME = "20260117063000";

// The bundled statement, and what finsta and camt053 make of it at their
// clocks: relvex's hand-checked interchange, the hand-checked document.
const std::string STATEMENT = read_file(AFB120_EXAMPLE_STATEMENT);
const std::string INTERCHANGE = relvex::testing::worked_example_interchange();
const std::string DOCUMENT = read_file(CAMT053_EXPECTED_DOCUMENT);

enum class Output {
  NONE,       // the case writes no file: nothing to look at
  ABSENT,     // never created
  PREVIOUS,   // existed with OLD_CONTENT and still holds it
  INPUT,      // is the input file, and still holds the statement
  COMPLETE,   // holds the whole interchange or document
  DIRECTORY,  // a directory given as OUT: still one, still empty
  WRITTEN,    // holds the scenario's output_text
};

struct Scenario {
  Scenario() = default;
  explicit Scenario(std::vector<std::string> arguments,
                    std::string input_path = {}, std::string output_path = {})
      : args(std::move(arguments)),
        input(std::move(input_path)),
        output(std::move(output_path)) {}

  std::vector<std::string> args;  // run in the case's folder
  std::string input;              // a file that must stay as it was
  std::string output;             // the file whose state is checked
  std::string standard_input = "/dev/null";
  long file_size_limit = -1;
  unsigned mode = 0600;            // of a COMPLETE or PREVIOUS output
  std::string symlink;             // a link that must still be one afterwards
  std::optional<std::string> err;  // in place of the case's, when staged
  bool terminal = false;           // standard output is a terminal
  std::string output_text;         // what a WRITTEN output holds
  // What a COMPLETE OUT holds when it is neither the interchange nor the
  // document.
  std::optional<std::string> complete;
};

using Setup = std::function<Scenario(const fs::path& dir)>;

struct Case {
  Case(const char* case_name, Setup case_setup, int exit_status,
       std::string error_text, Output output_state,
       std::string output_text = {}, bool non_root = false)
      : name(case_name),
        setup(std::move(case_setup)),
        status(exit_status),
        err(std::move(error_text)),
        state(output_state),
        out(std::move(output_text)),
        needs_non_root(non_root) {}

  const char* name;
  Setup setup;
  int status;
  std::string err;  // the whole of standard error
  Output state;
  std::string out;  // the whole of standard output
  bool needs_non_root;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The statement as in.afb in the folder.
void stage(const fs::path& dir) { write_file(dir / "in.afb", STATEMENT); }

// in.afb converted by subcommand into out, with further arguments.
Setup converting(std::string subcommand, std::string out,
                 std::vector<std::string> more = {}) {
  return [=](const fs::path& dir) {
    stage(dir);
    Scenario s{{subcommand, "in.afb", "-o", out}, "in.afb", out};
    s.args.insert(s.args.end(), more.begin(), more.end());
    return s;
  };
}

// The same over an OUT that already holds OLD_CONTENT with the given mode.
Setup over_previous(std::string subcommand, unsigned mode = 0640,
                    long limit = -1) {
  return [=](const fs::path& dir) {
    Scenario s = converting(subcommand, "out.edi")(dir);
    write_file(dir / "out.edi", OLD_CONTENT);
    ::chmod((dir / "out.edi").c_str(), mode);
    s.mode = mode;
    s.file_size_limit = limit;
    return s;
  };
}

// OUT named by a link to the input: ln for a hard link, else a symlink.
Setup linked_output(std::string subcommand, bool hard) {
  return [=](const fs::path& dir) {
    stage(dir);
    const fs::path link = dir / "link.afb";
    if (hard) {
      fs::create_hard_link(dir / "in.afb", link);
    } else {
      fs::create_symlink("in.afb", link);
    }
    return Scenario{
        {subcommand, "in.afb", "-o", "link.afb"}, "in.afb", "link.afb"};
  };
}

// The bundled statement with the account number of its first movement
// (record 2) holding ESC, BEL and an escape sequence, as a hostile file
// would send them to a terminal.
std::string hostile_statement() {
  // Field 8 of the movement layout, positions 22-32.
  const auto& account = relvex::LAYOUT_04[relvex::BALANCE_ACCOUNT_NUMBER];
  std::string bytes = STATEMENT;
  bytes.replace(
      relvex::AFB_RECORD_LENGTH + static_cast<std::size_t>(account.start - 1),
      11, "\x1b[31mACCT\x07X");
  return bytes;
}

// The bundled statement with the label of its first movement holding ESC,
// BEL, a colour sequence and a right-to-left override (U+202E in UTF-8)
// before figures, with no closing mark: the line of the amount would read
// reversed.
constexpr std::string_view HOSTILE_LABEL =
    "PAY \x1b[31mRED\x07 \xe2\x80\xae"
    "21.09";
constexpr std::string_view SHOWN_LABEL = "PAY \\x1B[31mRED\\x07 \\u202E21.09";

std::string hostile_label_statement() {
  const auto& label = relvex::LAYOUT_04[relvex::MOVEMENT_LABEL];
  std::string bytes = STATEMENT;
  std::string field(HOSTILE_LABEL);
  field.resize(static_cast<std::size_t>(label.length), ' ');
  bytes.replace(
      relvex::AFB_RECORD_LENGTH + static_cast<std::size_t>(label.start - 1),
      field.size(), field);
  return bytes;
}

// The csv of that statement, its label as given.
std::string hostile_csv(std::string_view label) {
  return "statement,bank,branch,account,currency,iban,line,operation_date,"
         "value_date,interbank_code,internal_code,label,entry_number,"
         "reference,amount,direction,complements\r\n"
         "1,12345,00011,00012345678,EUR,FR7612345000110001234567834,2,"
         "2024-03-05,2024-03-06,05,0000," +
         std::string(label) +
         ",0000001,,250.00,credit,LIB INVOICE 12 OF 29 FEBRUARY 2024\r\n"
         "1,12345,00011,00012345678,EUR,FR7612345000110001234567834,4,"
         "2024-03-12,2024-03-12,43,0000,TRANSFER ABROAD,0000001,,-750.00,"
         "debit,\r\n";
}

// The tables of that statement, its label escaped: show writes them so
// wherever they go.
std::string hostile_show() {
  return "in.afb: 1 statement, framing raw\n"
         "\n"
         "Statement 1 of 1, lines 1-5\n"
         "Account   bank 12345  branch 00011  account 00012345678  EUR, 2 "
         "decimals\n"
         "Period    2024-03-01 to 2024-03-15\n"
         "Opening balance  2024-03-01                                        "
         "           10000.00\n"
         " Line  Date        Value date  Op  Label                           "
         "             Amount\n"
         "    2  2024-03-05  2024-03-06  05  " +
         std::string(SHOWN_LABEL) +
         "             +250.00\n"
         "                                   LIB INVOICE 12 OF 29 FEBRUARY "
         "2024\n"
         "    4  2024-03-12  2024-03-12  43  TRANSFER ABROAD                 "
         "            -750.00\n"
         "Closing balance  2024-03-15                                        "
         "            9500.00\n"
         "Reconciles: yes (opening 10000.00 + movements -500.00 = 9500.00)\n"
         "\n"
         "0 errors, 1 warning: afb120 check in.afb lists them\n";
}

// The hostile label's statement, run with args (in.afb the input).
Setup hostile_label(std::vector<std::string> args, bool terminal,
                    std::string output = {}, std::string output_text = {}) {
  return [=](const fs::path& dir) {
    write_file(dir / "in.afb", hostile_label_statement());
    Scenario s{args, "in.afb", output};
    s.terminal = terminal;
    s.output_text = output_text;
    return s;
  };
}

const std::string LABEL_WARNING =
    "in.afb:2: warning: label holds 5 bytes outside printable ASCII (first "
    "0x1B at position 53)\n";
const std::string TERMINAL_WARNING =
    "<stdout>: warning: is a terminal: 3 control characters shown escaped; "
    "write to a file or a pipe to keep them\n";

const std::string FINSTA_WARNINGS =
    "in.afb:2: warning: statement 1 holds 2 control characters (first 0x1B at "
    "position 53); written as spaces\n"
    "in.afb:2: warning: statement 1 holds 1 byte outside UNOC (first 0x80 at "
    "position 64); written as they are\n";

// The worked example's interchange with the label of its first movement,
// declared UNOC.
std::string unoc_interchange_with_label(std::string_view label) {
  std::string text = INTERCHANGE;
  const std::string_view charset = "UNB+UNOA:";
  if (text.rfind(charset, 0) != 0) return "(no UNOA in the interchange)";
  text.replace(0, charset.size(), "UNB+UNOC:");
  const std::string_view was = "RFF+ZZZ:PAYMENT INVOICE 12'";
  const std::size_t at = text.find(was);
  if (at == std::string::npos) return "(no such label in the interchange)";
  text.replace(at, was.size(), "RFF+ZZZ:" + std::string(label) + "'");
  return text;
}
// The bundled statement with formulas in the first movement's label and the
// second's, where a spreadsheet would run them, and in a complement's text,
// whose field starts with its qualifier: no formula there. Each field is
// padded with spaces to its length.
std::string formula_statement() {
  std::string bytes = STATEMENT;
  const auto put_field = [&bytes](std::size_t record,
                                  const relvex::FieldDef& field,
                                  std::string_view text) {
    std::string padded(text);
    padded.resize(static_cast<std::size_t>(field.length), ' ');
    bytes.replace(record * relvex::AFB_RECORD_LENGTH +
                      static_cast<std::size_t>(field.start - 1),
                  padded.size(), padded);
  };
  put_field(1, relvex::LAYOUT_04[relvex::MOVEMENT_LABEL],
            "=HYPERLINK(\"http://x.test\")");
  put_field(2, relvex::LAYOUT_05[relvex::COMPLEMENT_TEXT],
            "@SUM(1+1)*cmd|' /C calc'!A0");
  put_field(3, relvex::LAYOUT_04[relvex::MOVEMENT_LABEL], "-2+3");
  return bytes;
}

// csv of formula_statement(): guarded, then as they are.
const std::string CSV_HEADER =
    "statement,bank,branch,account,currency,iban,line,operation_date,"
    "value_date,interbank_code,internal_code,label,entry_number,reference,"
    "amount,direction,complements\r\n";
const std::string CSV_GUARDED =
    CSV_HEADER +
    "1,12345,00011,00012345678,EUR,FR7612345000110001234567834,2,2024-03-05,"
    "2024-03-06,05,0000,\"'=HYPERLINK(\"\"http://x.test\"\")\",0000001,,"
    "250.00,credit,LIB @SUM(1+1)*cmd|' /C calc'!A0\r\n"
    "1,12345,00011,00012345678,EUR,FR7612345000110001234567834,4,2024-03-12,"
    "2024-03-12,43,0000,'-2+3,0000001,,-750.00,debit,\r\n";
const std::string CSV_UNGUARDED =
    CSV_HEADER +
    "1,12345,00011,00012345678,EUR,FR7612345000110001234567834,2,2024-03-05,"
    "2024-03-06,05,0000,\"=HYPERLINK(\"\"http://x.test\"\")\",0000001,,"
    "250.00,credit,LIB @SUM(1+1)*cmd|' /C calc'!A0\r\n"
    "1,12345,00011,00012345678,EUR,FR7612345000110001234567834,4,2024-03-12,"
    "2024-03-12,43,0000,-2+3,0000001,,-750.00,debit,\r\n";

// The bundled statement in UTF-16, little-endian, with its byte-order mark.
std::string utf16_statement() {
  std::string bytes = "\xFF\xFE";
  for (const char c : STATEMENT) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// 250 records of an unknown code in the bundled statement, after its
// opening balance, and what check says of them: the first hundred, then
// their count.
std::string many_unknown_records() {
  std::string bytes = STATEMENT;
  const std::string unknown = "09" + std::string(118, ' ');
  std::string inserted;
  for (int i = 0; i < 250; ++i) inserted += unknown;
  bytes.insert(relvex::AFB_RECORD_LENGTH, inserted);
  return bytes;
}

std::string many_unknown_records_checked() {
  std::string text;
  for (int line = 2; line <= 101; ++line) {
    text += "in.afb:" + std::to_string(line) +
            ": error: unknown record code '09'\n";
  }
  text +=
      "in.afb:102: error: ... and 150 more like this (unknown record code)\n"
      "1 file checked: 250 errors, 0 warnings\n";
  return text;
}

const std::string UTF16_REFUSED =
    "in.afb: error: the file is UTF-16 text (little-endian); AFB 120 files "
    "are one byte a character\n";

const std::string REFUSED_FOR_ONE =
    "in.afb: not converted: 1 error; nothing written (--force writes the "
    "statements that can be written)\n";

std::vector<Case> catalogue() {
  return {
      // The output is the input, however it is named.
      {"FinstaOutputIsTheInput", converting("finsta", "in.afb"), 1,
       "in.afb: error: is the input in.afb itself; nothing written\n",
       Output::INPUT},
      {"Camt053OutputIsTheInput", converting("camt053", "./in.afb"), 1,
       "./in.afb: error: is the input in.afb itself; nothing written\n",
       Output::INPUT},
      {"FinstaOutputIsAHardLinkToTheInput", linked_output("finsta", true), 1,
       "link.afb: error: is the input in.afb itself; nothing written\n",
       Output::INPUT},
      {"Camt053OutputIsASymlinkToTheInput", linked_output("camt053", false), 1,
       "link.afb: error: is the input in.afb itself; nothing written\n",
       Output::INPUT},
      {"OutputIsTheFileOnStandardInput",
       [](const fs::path& dir) {
         stage(dir);
         Scenario s{{"finsta", "-", "-o", "in.afb"}, "in.afb", "in.afb"};
         s.standard_input = (dir / "in.afb").string();
         return s;
       },
       1, "in.afb: error: is the input <stdin> itself; nothing written\n",
       Output::INPUT},

      // An existing good OUT: replaced whole, or left as it was.
      {"FinstaReplacesAGoodOutputKeepingItsMode", over_previous("finsta"), 0,
       "", Output::COMPLETE},
      {"Camt053ReplacesAGoodOutputKeepingItsMode", over_previous("camt053"), 0,
       "", Output::COMPLETE},
      {"FinstaFailingPartWayLeavesTheGoodOutput",
       over_previous("finsta", 0644, 200), 1,
       "out.edi: error: cannot write: File too large; nothing written\n",
       Output::PREVIOUS},
      {"Camt053FailingPartWayLeavesTheGoodOutput",
       over_previous("camt053", 0644, 1000), 1,
       "out.edi: error: cannot write: File too large; nothing written\n",
       Output::PREVIOUS},
      {"FailingPartWayLeavesNoNewOutput",
       [](const fs::path& dir) {
         Scenario s = converting("finsta", "new.edi")(dir);
         s.file_size_limit = 200;
         return s;
       },
       1, "new.edi: error: cannot write: File too large; nothing written\n",
       Output::ABSENT},
      {"ASymlinkedOutputReplacesTheFileItNames",
       [](const fs::path& dir) {
         Scenario s = converting("finsta", "link.edi")(dir);
         fs::create_directory(dir / "kept");
         write_file(dir / "kept" / "real.edi", OLD_CONTENT);
         ::chmod((dir / "kept" / "real.edi").c_str(), 0640);
         fs::create_symlink("kept/real.edi", dir / "link.edi");
         s.output = "kept/real.edi";
         s.mode = 0640;
         s.symlink = "link.edi";
         return s;
       },
       0, "", Output::COMPLETE},

      // Outputs that cannot be written.
      {"FinstaToDevFull", converting("finsta", "/dev/full"), 1,
       "/dev/full: error: cannot write: No space left on device\n",
       Output::NONE},
      {"Camt053ToDevFull", converting("camt053", "/dev/full"), 1,
       "/dev/full: error: cannot write: No space left on device\n",
       Output::NONE},
      {"OutputIsADirectory",
       [](const fs::path& dir) {
         Scenario s = converting("camt053", "folder")(dir);
         fs::create_directory(dir / "folder");
         return s;
       },
       1, "folder: error: cannot create: Is a directory; nothing written\n",
       Output::DIRECTORY},
      {"OutputInAMissingDirectory", converting("finsta", "missing/out.edi"), 1,
       "missing/out.edi: error: cannot create: No such file or directory; "
       "nothing written\n",
       Output::ABSENT},
      {"OutputInAReadOnlyDirectory",
       [](const fs::path& dir) {
         Scenario s = converting("camt053", "locked/out.xml")(dir);
         fs::create_directory(dir / "locked");
         ::chmod((dir / "locked").c_str(), 0555);
         return s;
       },
       1,
       "locked/out.xml: error: cannot create: Permission denied; nothing "
       "written\n",
       Output::ABSENT, "", true},

      {"ReadOnlyOutputIsNotReplaced", over_previous("finsta", 0444), 1,
       "out.edi: error: cannot create: Permission denied; nothing written\n",
       Output::PREVIOUS, "", true},

      // Standard input and output.
      {"CheckReadsStandardInput",
       [](const fs::path& dir) {
         stage(dir);
         Scenario s{{"check", "-"}, "in.afb", ""};
         s.standard_input = (dir / "in.afb").string();
         return s;
       },
       0, "", Output::NONE, "1 file checked: 0 errors, 0 warnings\n"},
      {"FinstaFromStandardInputToAFile",
       [](const fs::path& dir) {
         stage(dir);
         Scenario s{{"finsta", "-", "-o", "out.edi"}, "in.afb", "out.edi"};
         s.standard_input = (dir / "in.afb").string();
         return s;
       },
       0, "", Output::COMPLETE},
      {"FinstaToStandardOutput", converting("finsta", "-"), 0, "", Output::NONE,
       INTERCHANGE},
      {"Camt053ToStandardOutput", converting("camt053", "-"), 0, "",
       Output::NONE, DOCUMENT},

      // Inputs that would exhaust memory.
      {"CheckOfDevZeroBeyondTheLimit",
       [](const fs::path&) {
         return Scenario{{"check", "--max-input-bytes", "1000", "/dev/zero"}};
       },
       1, "", Output::NONE,
       "/dev/zero: error: cannot read: it holds more than 1000 bytes "
       "(--max-input-bytes)\n"
       "1 file checked: 1 error, 0 warnings\n"},
      {"FinstaOfDevZeroOnStandardInput",
       [](const fs::path&) {
         Scenario s{
             {"finsta", "--max-input-bytes", "1KiB", "-", "-o", "out.edi"},
             "",
             "out.edi"};
         s.standard_input = "/dev/zero";
         return s;
       },
       1,
       "<stdin>: error: cannot read: it holds more than 1024 bytes "
       "(--max-input-bytes)\n",
       Output::ABSENT},
      {"SparseFileLargerThanMemory",
       [](const fs::path& dir) {
         write_file(dir / "huge.afb", "");
         // Twice the memory, and at least 64 GiB: no disk is used.
         const auto memory = static_cast<std::uint64_t>(
             ::sysconf(_SC_PHYS_PAGES) * ::sysconf(_SC_PAGE_SIZE));
         const std::uint64_t size =
             std::max<std::uint64_t>(2 * memory, std::uint64_t{64} << 30);
         if (::truncate((dir / "huge.afb").c_str(), static_cast<off_t>(size)) !=
             0) {
           return Scenario{};
         }
         Scenario s{
             {"camt053", "huge.afb", "-o", "out.xml"}, "huge.afb", "out.xml"};
         s.err = "huge.afb: error: cannot read: its " + std::to_string(size) +
                 " bytes do not fit in this machine's memory of " +
                 std::to_string(memory) + " bytes\n";
         return s;
       },
       1, "(set by the staging)", Output::ABSENT},

      // Bytes of the file that must not reach the terminal.
      {"ControlBytesInAQuotedValue",
       [](const fs::path& dir) {
         write_file(dir / "in.afb", hostile_statement());
         return Scenario{
             {"finsta", "in.afb", "-o", "out.edi"}, "in.afb", "out.edi"};
       },
       1,
       "in.afb:2: error: account number '\\x1B[31mACCT\\x07X' differs from "
       "the statement's '00012345678'\n" +
           REFUSED_FOR_ONE,
       Output::ABSENT},
      {"CheckShowsControlBytesEscaped",
       [](const fs::path& dir) {
         write_file(dir / "in.afb", hostile_statement());
         return Scenario{{"check", "in.afb"}, "in.afb"};
       },
       1, "", Output::NONE,
       "in.afb:2: error: account number '\\x1B[31mACCT\\x07X' differs from "
       "the statement's '00012345678'\n"
       "1 file checked: 1 error, 0 warnings\n"},
      // Fields a spreadsheet would read as formulas.
      {"CsvGuardsFormulasInTextButNotInTheAmount",
       [](const fs::path& dir) {
         write_file(dir / "in.afb", formula_statement());
         Scenario s{{"csv", "in.afb", "-o", "out.csv"}, "in.afb", "out.csv"};
         s.complete = CSV_GUARDED;
         return s;
       },
       0, "", Output::COMPLETE},
      {"CsvWithoutTheFormulaGuardWritesTheFieldsAsTheyAre",
       [](const fs::path& dir) {
         write_file(dir / "in.afb", formula_statement());
         return Scenario{{"csv", "--no-formula-guard", "in.afb"}, "in.afb"};
       },
       0, "", Output::NONE, CSV_UNGUARDED},
      // Encodings named, and findings by the hundred.
      {"FinstaReadsPastAUtf8ByteOrderMark",
       [](const fs::path& dir) {
         write_file(dir / "in.afb", "\xEF\xBB\xBF" + STATEMENT);
         return Scenario{
             {"finsta", "in.afb", "-o", "out.edi"}, "in.afb", "out.edi"};
       },
       0,
       "in.afb:1: warning: the file starts with a UTF-8 byte-order mark; AFB "
       "120 files have none\n",
       Output::COMPLETE},
      {"FinstaRefusesUtf16Text",
       [](const fs::path& dir) {
         write_file(dir / "in.afb", utf16_statement());
         return Scenario{
             {"finsta", "in.afb", "-o", "out.edi"}, "in.afb", "out.edi"};
       },
       1, UTF16_REFUSED + REFUSED_FOR_ONE, Output::ABSENT},
      {"CheckNamesUtf16Text",
       [](const fs::path& dir) {
         write_file(dir / "in.afb", utf16_statement());
         return Scenario{{"check", "in.afb"}, "in.afb"};
       },
       1, "", Output::NONE,
       UTF16_REFUSED + "1 file checked: 1 error, 0 warnings\n"},
      {"CheckCountsFindingsPastAHundredOfAKind",
       [](const fs::path& dir) {
         write_file(dir / "in.afb", many_unknown_records());
         return Scenario{{"check", "in.afb"}, "in.afb"};
       },
       1, "", Output::NONE, many_unknown_records_checked()},
      {"Camt053RefusesManyFindingsCountingThem",
       [](const fs::path& dir) {
         write_file(dir / "in.afb", many_unknown_records());
         return Scenario{
             {"camt053", "in.afb", "-o", "out.xml"}, "in.afb", "out.xml"};
       },
       1,
       [] {
         std::string text = many_unknown_records_checked();
         text.erase(text.rfind("1 file checked"));
         return text +
                "in.afb: not converted: 250 errors; nothing written (--force "
                "writes the statements that can be written)\n";
       }(),
       Output::ABSENT},

      {"ControlBytesInAnUnknownSubcommand",
       [](const fs::path& dir) {
         stage(dir);
         return Scenario{{"ch\x1b[2Jeck", "in.afb"}, "in.afb", ""};
       },
       2,
       "afb120: error: unknown subcommand 'ch\\x1B[2Jeck'; see 'afb120 "
       "--help'\n",
       Output::NONE},
      // Text for a terminal: show always escapes what a terminal would act
      // on or that would reorder the line; the other formats keep the
      // decoded text for a file or a pipe, and escape it only for a
      // terminal, with one warning after the output.
      {"ShowEscapesControlsAndABidiOverride",
       hostile_label({"show", "--encoding", "utf8", "in.afb"}, false), 0, "",
       Output::NONE, hostile_show()},
      {"ShowToATerminalIsTheSame",
       hostile_label({"show", "--encoding", "utf8", "in.afb"}, true), 0, "",
       Output::NONE, hostile_show()},
      {"CsvToATerminalEscapesWithOneWarning",
       hostile_label({"csv", "--encoding", "utf8", "in.afb"}, true), 0,
       LABEL_WARNING + TERMINAL_WARNING, Output::NONE,
       hostile_csv(SHOWN_LABEL)},
      {"CsvToAPipeKeepsTheText",
       hostile_label({"csv", "--encoding", "utf8", "in.afb"}, false), 0,
       LABEL_WARNING, Output::NONE, hostile_csv(HOSTILE_LABEL)},
      {"CsvToAFileKeepsTheText",
       hostile_label({"csv", "--encoding", "utf8", "in.afb", "-o", "out.csv"},
                     true, "out.csv", hostile_csv(HOSTILE_LABEL)),
       0, LABEL_WARNING, Output::WRITTEN},
      // finsta writes the label's C0 as spaces itself, and declares UNOC for
      // its bytes past ASCII: only the override is left for the terminal.
      {"FinstaToATerminalEscapesWithOneWarning",
       hostile_label({"finsta", "in.afb", "-o", "-"}, true), 0,
       LABEL_WARNING + FINSTA_WARNINGS +
           "<stdout>: warning: is a terminal: 1 control character shown "
           "escaped; write to a file or a pipe to keep them\n",
       Output::NONE, unoc_interchange_with_label("PAY  [31mRED  \\u202E21.09")},
      {"FinstaToAFileKeepsTheBytes",
       hostile_label({"finsta", "in.afb", "-o", "out.edi"}, true, "out.edi",
                     unoc_interchange_with_label("PAY  [31mRED  \xe2\x80\xae"
                                                 "21.09")),
       0, LABEL_WARNING + FINSTA_WARNINGS, Output::WRITTEN},
      {"UnknownSubcommandGetsTheClosest",
       [](const fs::path& dir) {
         stage(dir);
         return Scenario{{"chek", "in.afb"}, "in.afb", ""};
       },
       2, "afb120: error: unknown subcommand 'chek'; did you mean 'check'?\n",
       Output::NONE},
  };
}

bool present(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The names a failed run might leave: SafeOutput's temporaries are hidden.
std::vector<std::string> hidden_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(
           dir, fs::directory_options::skip_permission_denied)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

class Afb120Catalogue : public ::testing::TestWithParam<Case> {};

TEST_P(Afb120Catalogue, EndsCleanlyAndKeepsTheInput) {
  const Case& c = GetParam();
  if (c.needs_non_root && ::geteuid() == 0) {
    GTEST_SKIP() << "running as root: permissions do not bind root, so a "
                    "read-only directory cannot be staged";
  }
  const TempDir temp;
  ASSERT_TRUE(temp.ok());
  const fs::path& dir = temp.path();
  const Scenario s = c.setup(dir);
  if (s.args.empty()) GTEST_SKIP() << "this file system holds no such file";
  if (std::find(s.args.begin(), s.args.end(), "/dev/full") != s.args.end() &&
      !present("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }

  const fs::path input = dir / s.input;
  struct stat before {};
  const bool input_is_file = !s.input.empty() &&
                             ::stat(input.c_str(), &before) == 0 &&
                             S_ISREG(before.st_mode);
  // A sparse file of many GiB stands by its size and inode alone.
  const bool small_input = input_is_file && before.st_size < (1 << 20);
  const std::string input_bytes = small_input ? read_file(input) : "";

  const bool camt = s.args[0] == "camt053";
  CliOptions options;
  options.file_size_limit = s.file_size_limit;
  options.ignore_file_size_signal = false;  // afb120 must ignore it itself
  options.standard_input = s.standard_input;
  options.standard_output_terminal = s.terminal;
  const CliRun run = run_program(
      AFB120_FIXED_CLOCK, s.args,
      {"RELVEX_TEST_TIME=" + std::string(camt ? CAMT_TIME : FINSTA_TIME)}, dir,
      options);

  EXPECT_EQ(run.status, c.status) << run.wrapper_log;
  EXPECT_EQ(run.err, s.err.value_or(c.err));
  EXPECT_EQ(run.out, c.out);

  const fs::path output = dir / s.output;
  switch (c.state) {
    case Output::NONE: break;
    case Output::ABSENT: EXPECT_FALSE(present(output)); break;
    case Output::PREVIOUS:
      EXPECT_EQ(read_file(output), OLD_CONTENT);
      EXPECT_EQ(fs::status(output).permissions() & fs::perms::mask,
                fs::perms(s.mode));
      break;
    case Output::INPUT: EXPECT_EQ(read_file(output), STATEMENT); break;
    case Output::COMPLETE:
      EXPECT_EQ(read_file(output),
                s.complete.value_or(camt ? DOCUMENT : INTERCHANGE));
      EXPECT_EQ(fs::status(output).permissions() & fs::perms::mask,
                fs::perms(s.mode));
      break;
    case Output::DIRECTORY:
      EXPECT_TRUE(fs::is_directory(output));
      EXPECT_TRUE(fs::is_empty(output));
      break;
    case Output::WRITTEN: EXPECT_EQ(read_file(output), s.output_text); break;
  }
  if (!s.symlink.empty()) {
    EXPECT_TRUE(fs::is_symlink(dir / s.symlink));
  }
  EXPECT_EQ(hidden_files(dir), std::vector<std::string>{})
      << "a temporary file is left";

  if (input_is_file) {
    struct stat after {};
    ASSERT_EQ(::stat(input.c_str(), &after), 0) << "the input is gone";
    EXPECT_EQ(after.st_ino, before.st_ino) << "the input was replaced";
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (small_input) {
      EXPECT_EQ(read_file(input), input_bytes);
    }
  }

  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_directory() && !entry.is_symlink()) {
      fs::permissions(entry.path(), fs::perms::owner_all,
                      fs::perm_options::add);
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Afb120Catalogue,
                         ::testing::ValuesIn(catalogue()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace afb120

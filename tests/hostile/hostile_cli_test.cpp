// SPDX-License-Identifier: MIT
// The hostile-input catalogue: every way a statement can be wrong or the
// surroundings can fail, run through the built program. Each case checks the
// exit status, the one line on standard error, the output file afterwards and
// that the input file is byte for byte what it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/cli_run.h"
#include "support/records.h"
#include "support/worked_example.h"

namespace relvex::hostile {
namespace {

using namespace relvex::testing;

namespace fs = std::filesystem;

constexpr const char* PREVIOUS = "previous content, left alone\n";

enum class Output {
  ABSENT,     // never created
  UNTOUCHED,  // existed with PREVIOUS and still holds it
  EMPTY,      // created or emptied, nothing written
  EXACT,      // holds exactly the case's expected bytes
  DIRECTORY,  // a directory given as output: still one, still empty
  DEVICE,     // a device: nothing to look at afterwards
};

struct Scenario {
  Scenario() = default;
  Scenario(std::string input_path, std::string output_path,
           std::vector<std::string> extra_environment = {},
           bool replaced = false)
      : input(std::move(input_path)),
        output(std::move(output_path)),
        environment(std::move(extra_environment)),
        input_replaced(replaced) {}

  std::string input;  // empty: the case cannot be staged here
  std::string output;
  std::vector<std::string> environment;
  bool input_replaced = false;  // the output is the input file itself
  int held_fd = -1;             // kept open by the test during the run
  long file_size_limit = -1;    // bytes the program may write to any file
  // Run without the memcheck wrapper: a case too large for it, whose code
  // paths a smaller case takes under memcheck.
  bool too_large_for_memcheck = false;
};

using Setup = std::function<Scenario(const std::filesystem::path& dir)>;
using Message = std::function<std::string(const Scenario&)>;

struct Case {
  Case(const char* case_name, Setup case_setup, int exit_status,
       Message message, Output output_state, std::string output = {},
       bool non_root = false)
      : name(case_name),
        setup(std::move(case_setup)),
        status(exit_status),
        err(std::move(message)),
        state(output_state),
        expected_output(std::move(output)),
        needs_non_root(non_root) {}
  // A case whose expected output is large: built only when the case runs.
  Case(const char* case_name, Setup case_setup, int exit_status,
       Message message, std::function<std::string()> output)
      : Case(case_name, std::move(case_setup), exit_status, std::move(message),
             Output::EXACT) {
    expected_output_of = std::move(output);
  }

  const char* name;
  Setup setup;
  int status;
  Message err;  // the whole of standard error
  Output state;
  std::string expected_output;                      // for EXACT
  std::function<std::string()> expected_output_of;  // for EXACT, if set
  bool needs_non_root;  // permissions do not bind root
};

std::string statement_at(const fs::path& path, const std::string& bytes) {
  write_file(path, bytes);
  return path.string();
}

// A statement in dir and an output path that does not exist yet.
std::function<Scenario(const fs::path&)> given(std::string bytes) {
  return [bytes](const fs::path& dir) {
    return Scenario{statement_at(dir / "statement.afb", bytes),
                    (dir / "out.edi").string()};
  };
}

// The same with an output file that already holds PREVIOUS.
std::function<Scenario(const fs::path&)> given_over_existing(
    std::string bytes) {
  return [bytes](const fs::path& dir) {
    write_file(dir / "out.edi", PREVIOUS);
    return Scenario{statement_at(dir / "statement.afb", bytes),
                    (dir / "out.edi").string()};
  };
}

std::function<std::string(const Scenario&)> input_says(std::string text) {
  return [text](const Scenario& s) {
    return "relvex: " + s.input + ": " + text + "\n";
  };
}

std::function<std::string(const Scenario&)> output_says(std::string text) {
  return [text](const Scenario& s) {
    return "relvex: " + s.output + ": " + text + "\n";
  };
}

std::function<std::string(const Scenario&)> says_nothing() {
  return [](const Scenario&) { return std::string(); };
}

// A path of exactly `length` bytes under dir, its folders made, its file not.
std::string path_of_length(const fs::path& dir, std::size_t length) {
  std::string path = dir.string();
  // Each name may hold at most 255 bytes; leave room for a file name.
  // Appended piece by piece: GCC 12 at -O3 with _FORTIFY_SOURCE misreads
  // "/" + std::string(n, c) as an overlapping copy (-Wrestrict).
  while (length - path.size() > 201) {
    path += '/';
    path.append(199, 'd');
    fs::create_directory(path);
  }
  const std::size_t name = length - path.size() - 1;
  path += '/';
  path.append(name - 4, 's');
  path += ".afb";
  return path;
}

std::string header_and(std::initializer_list<std::string_view> groups) {
  std::string text(WORKED_EXAMPLE_HEAD);
  for (std::string_view group : groups) text += group;
  return text;
}

std::string with_record(std::string_view code) {
  return record_with(code, {{BALANCE_DATE, "050324"}});
}

const std::string EXAMPLE = worked_example();
const std::string INTERCHANGE = worked_example_interchange();
const std::string WHOLE_RECORDS_MESSAGE =
    " bytes is not a whole number of 120-byte records";
const std::string AMOUNT_MESSAGE = "is not 13 digits and a sign character";
const std::string LINES_HINT =
    "relvex: hint: it holds line feeds, so it looks like lines of text, which "
    "afb120 reads (afb120 finsta converts them)\n";
std::string raw_hint(std::string_view records, std::string_view trailer) {
  return "relvex: hint: it holds " + std::string(records) +
         " whole records followed only by " + std::string(trailer) +
         ", as some programs export them; afb120 reads it as raw records "
         "(afb120 finsta converts them)\n";
}

// The cause of a refused input, then the hint's line.
std::function<std::string(const Scenario&)> input_says_and_hints(
    std::string cause, std::string hint) {
  return [cause, hint](const Scenario& s) {
    return "relvex: " + s.input + ": " + cause + "\n" + hint;
  };
}

// The worked example's balances around `count` copies of its first movement.
std::string statement_of_movements(std::size_t count) {
  const std::string one = movement();
  std::string text = opening_balance();
  text.reserve((count + 2) * AFB_RECORD_LENGTH);
  for (std::size_t i = 0; i < count; ++i) text += one;
  return text + closing_balance();
}

// A statement of `count` movements in dir, built when the case runs.
Setup given_movements(std::size_t count) {
  return [count](const fs::path& dir) {
    return Scenario{
        statement_at(dir / "statement.afb", statement_of_movements(count)),
        (dir / "out.edi").string()};
  };
}

// Its interchange: the header, one group per movement numbered from 1, and
// UNT counting 11 segments and 6 per movement.
std::string interchange_of_movements(std::size_t count) {
  // The first group without its "SEQ++1'".
  const std::string_view rest = WORKED_EXAMPLE_FIRST_GROUP.substr(7);
  std::string text(WORKED_EXAMPLE_HEAD);
  for (std::size_t i = 1; i <= count; ++i) {
    text += "SEQ++" + std::to_string(i) + "'";
    text += rest;
  }
  return text + "UNT+" + std::to_string(11 + 6 * count) +
         "+1'UNZ+1+STATUS240315'";
}

std::string many_movements_warning(std::size_t count) {
  return "warning: " + std::to_string(count) +
         " movements stand under one LIN, where D.96A allows 9999; strict "
         "readers may refuse the interchange (afb120 finsta splits the "
         "movements into groups)";
}

std::vector<Case> catalogue() {
  return {
      // The load.
      {"MissingInput",
       [](const fs::path& dir) {
         return Scenario{(dir / "absent.afb").string(),
                         (dir / "out.edi").string()};
       },
       24, input_says("cannot read: No such file or directory"),
       Output::ABSENT},
      {"EmptyInput", given_over_existing(""), 1, input_says("holds no record"),
       Output::EMPTY},
      {"InputOf119Bytes", given(EXAMPLE.substr(0, 119)), 24,
       input_says("its size of 119" + WHOLE_RECORDS_MESSAGE), Output::ABSENT},
      {"InputOf121Bytes", given_over_existing(EXAMPLE.substr(0, 121)), 24,
       input_says("its size of 121" + WHOLE_RECORDS_MESSAGE),
       Output::UNTOUCHED},
      {"InputOf241Bytes", given(EXAMPLE.substr(0, 241)), 24,
       input_says("its size of 241" + WHOLE_RECORDS_MESSAGE), Output::ABSENT},
      // A size of no whole records in a file of lines points at afb120.
      {"LinesEndedWithCrLf",
       given(opening_balance() + "\r\n" + closing_balance() + "\r\n"), 24,
       input_says_and_hints("its size of 244" + WHOLE_RECORDS_MESSAGE,
                            LINES_HINT),
       Output::ABSENT},
      {"LinesEndedWithLfOverAGoodOutput",
       given_over_existing(opening_balance() + "\n" + movement() + "\n" +
                           closing_balance()),
       24,
       input_says_and_hints("its size of 362" + WHOLE_RECORDS_MESSAGE,
                            LINES_HINT),
       Output::UNTOUCHED},
      // Raw records that an exporting program ended with line ends or an
      // end-of-file byte, as afb120 reads them; one record and a line feed
      // is a line to afb120, and so to the hint.
      {"RawRecordsFollowedByALineFeed", given(EXAMPLE + "\n"), 24,
       input_says_and_hints(
           "its size of " + std::to_string(EXAMPLE.size() + 1) +
               WHOLE_RECORDS_MESSAGE,
           raw_hint(std::to_string(EXAMPLE.size() / AFB_RECORD_LENGTH),
                    "line ends")),
       Output::ABSENT},
      {"RawRecordsFollowedByCrLfAndAnEndOfFileByte",
       given_over_existing(EXAMPLE + "\r\n\n\x1A"), 24,
       input_says_and_hints(
           "its size of " + std::to_string(EXAMPLE.size() + 4) +
               WHOLE_RECORDS_MESSAGE,
           raw_hint(std::to_string(EXAMPLE.size() / AFB_RECORD_LENGTH),
                    "line ends and an end-of-file byte (0x1A)")),
       Output::UNTOUCHED},
      // 77 records and one LF, as a bank exported them: the end lies
      // beyond the part of the file searched for line feeds.
      {"ARawExportOf77RecordsAndALineFeed",
       given(statement_of_movements(75) + "\n"), 24,
       input_says_and_hints("its size of 9241" + WHOLE_RECORDS_MESSAGE,
                            raw_hint("77", "line ends")),
       Output::ABSENT},
      {"OneRecordAndALineFeedIsALine", given(opening_balance() + "\n"), 24,
       input_says_and_hints("its size of 121" + WHOLE_RECORDS_MESSAGE,
                            LINES_HINT),
       Output::ABSENT},
      {"DirectoryAsInput",
       [](const fs::path& dir) {
         fs::create_directory(dir / "folder.afb");
         write_file(dir / "out.edi", PREVIOUS);
         return Scenario{(dir / "folder.afb").string(),
                         (dir / "out.edi").string()};
       },
       24, input_says("is a directory, not a statement file"),
       Output::UNTOUCHED},
      {"UnreadableInput",
       [](const fs::path& dir) {
         Scenario s = given(EXAMPLE)(dir);
         ::chmod(s.input.c_str(), 0);
         return s;
       },
       24, input_says("cannot read: Permission denied"), Output::ABSENT, "",
       true},
      {"NamedPipeAsInput",
       [](const fs::path& dir) {
         const std::string input = (dir / "pipe.afb").string();
         Scenario s(input, (dir / "out.edi").string());
         // Held open for reading and writing here, the pipe opens at once
         // for relvex, which then cannot find its size.
         if (::mkfifo(input.c_str(), 0600) != 0) return Scenario{};
         s.held_fd = ::open(input.c_str(), O_RDWR | O_NONBLOCK);
         return s;
       },
       24, input_says("cannot read: Illegal seek"), Output::ABSENT},
      {"DeviceAsInput",
       [](const fs::path& dir) {
         write_file(dir / "out.edi", PREVIOUS);
         return Scenario{"/dev/null", (dir / "out.edi").string()};
       },
       1, input_says("holds no record"), Output::EMPTY},
      {"InputPathOf255Bytes",
       [](const fs::path& dir) {
         return Scenario{statement_at(path_of_length(dir, 255), EXAMPLE),
                         (dir / "out.edi").string()};
       },
       0, says_nothing(), Output::EXACT, INTERCHANGE},
      {"InputPathOf256Bytes",
       [](const fs::path& dir) {
         return Scenario{statement_at(path_of_length(dir, 256), EXAMPLE),
                         (dir / "out.edi").string()};
       },
       14, input_says("the path is longer than 255 bytes"), Output::ABSENT},
      {"InputTooLargeForMemory",
       [](const fs::path& dir) {
         // A sparse file: 100 billion records, 12 TB that take no disk.
         const std::string input = (dir / "huge.afb").string();
         write_file(input, "");
         if (::truncate(input.c_str(), 12'000'000'000'000) != 0)
           return Scenario{};
         // A sanitizer build must let the allocation fail as a value; its
         // note of the refusal goes to a file, not to relvex's own stderr.
         return Scenario{input,
                         (dir / "out.edi").string(),
                         {"ASAN_OPTIONS=allocator_may_return_null=1:log_path=" +
                          (dir / "asan.log").string()}};
       },
       11, input_says("not enough memory to load its 12000000000000 bytes"),
       Output::ABSENT},
      {"NoLocalTime",
       [](const fs::path& dir) {
         Scenario s = given_over_existing(EXAMPLE)(dir);
         s.environment.push_back("RELVEX_TEST_TIME=none");
         return s;
       },
       3,
       [](const Scenario&) {
         return std::string(
             "relvex: the clock gives no local time; nothing was read or "
             "written\n");
       },
       Output::UNTOUCHED},

      // The checks before anything is written: the output is emptied.
      {"FirstRecordNotOpening",
       given_over_existing(file_of({movement(), closing_balance()})), 2,
       input_says("record 1: code \"04\" is not an opening balance (\"01\"), "
                  "which must come first"),
       Output::EMPTY},
      {"OnlyAnOpeningBalance", given_over_existing(opening_balance()), 2,
       input_says("no closing balance (code \"07\") follows the opening "
                  "balance"),
       Output::EMPTY},
      {"NoClosingBalanceAfterMovements",
       given(file_of({opening_balance(), movement(), complement()})), 2,
       input_says("no closing balance (code \"07\") follows the opening "
                  "balance"),
       Output::EMPTY},
      {"OpeningDateNotDigits",
       given(file_of(
           {opening_balance({{BALANCE_DATE, "01 324"}}), closing_balance()})),
       2,
       input_says("record 1: the opening balance date is not six digits "
                  "(DDMMYY)"),
       Output::EMPTY},
      {"OpeningAmountWithSpaceDigit",
       given(file_of({opening_balance({{BALANCE_AMOUNT, "000000010 000{"}}),
                      closing_balance()})),
       2, input_says("record 1: the opening balance amount " + AMOUNT_MESSAGE),
       Output::EMPTY},
      {"OpeningAmountWithDigitAsSign",
       given(file_of({opening_balance({{BALANCE_AMOUNT, "00000001000000"}}),
                      closing_balance()})),
       2, input_says("record 1: the opening balance amount " + AMOUNT_MESSAGE),
       Output::EMPTY},
      {"ClosingDateNotDigits",
       given(file_of({opening_balance(), movement(), complement(),
                      second_movement(),
                      closing_balance({{BALANCE_DATE, "15032X"}})})),
       2,
       input_says("record 5: the closing balance date is not six digits "
                  "(DDMMYY)"),
       Output::EMPTY},
      {"ClosingAmountWithLowerCaseSign",
       given(file_of({opening_balance(),
                      closing_balance({{BALANCE_AMOUNT, "0000000095000a"}})})),
       2, input_says("record 2: the closing balance amount " + AMOUNT_MESSAGE),
       Output::EMPTY},

      // The record loop: the output keeps every complete movement group.
      {"CodeNotAllowedAfterAMovement",
       given(file_of({opening_balance(), movement(), complement(),
                      with_record("03"), closing_balance()})),
       2,
       input_says("record 4: code \"03\" is not allowed between the opening "
                  "and the closing balance"),
       Output::EXACT, header_and({WORKED_EXAMPLE_FIRST_GROUP})},
      {"SecondOpeningBalance",
       given(
           file_of({opening_balance(), opening_balance(), closing_balance()})),
       2,
       input_says("record 2: code \"01\" is not allowed between the opening "
                  "and the closing balance"),
       Output::EXACT, header_and({})},
      {"Code08AfterTwoMovements",
       given(
           file_of({opening_balance(), movement(), complement(),
                    second_movement(), with_record("08"), closing_balance()})),
       2,
       input_says("record 5: code \"08\" is not allowed between the opening "
                  "and the closing balance"),
       Output::EXACT,
       header_and({WORKED_EXAMPLE_FIRST_GROUP, WORKED_EXAMPLE_SECOND_GROUP})},
      {"ControlBytesAsCode",
       given(file_of(
           {opening_balance(), with_record("\x1b\x01"), closing_balance()})),
       2,
       input_says("record 2: code \"\\x1B\\x01\" is not allowed between the "
                  "opening and the closing balance"),
       Output::EXACT, header_and({})},
      {"MovementAmountWithDigitAsSign",
       given(file_of({opening_balance(), movement(), complement(),
                      second_movement({{MOVEMENT_AMOUNT, "00000000075000"}}),
                      closing_balance()})),
       2, input_says("record 4: the movement amount " + AMOUNT_MESSAGE),
       Output::EXACT, header_and({WORKED_EXAMPLE_FIRST_GROUP})},
      {"MovementAmountWithControlByte",
       given(file_of({opening_balance(),
                      movement({{MOVEMENT_AMOUNT, std::string("0000000\0"
                                                              "02500{",
                                                              14)}}),
                      closing_balance()})),
       2, input_says("record 2: the movement amount " + AMOUNT_MESSAGE),
       Output::EXACT, header_and({})},
      {"MovementAmountSignOutsideTable",
       given(file_of({opening_balance(),
                      movement({{MOVEMENT_AMOUNT, "0000000002500S"}}),
                      closing_balance()})),
       2, input_says("record 2: the movement amount " + AMOUNT_MESSAGE),
       Output::EXACT, header_and({})},
      {"OperationDateNotDigits",
       given(file_of({opening_balance(),
                      movement({{MOVEMENT_OPERATION_DATE, "5/0324"}}),
                      closing_balance()})),
       2,
       input_says("record 2: the movement's operation date is not six digits "
                  "(DDMMYY)"),
       Output::EXACT, header_and({})},
      {"ValueDateNotDigitsAfterTwoComplements",
       given(file_of({opening_balance(), movement(), complement(), complement(),
                      second_movement({{MOVEMENT_VALUE_DATE, "      "}}),
                      closing_balance()})),
       2,
       input_says("record 5: the movement's value date is not six digits "
                  "(DDMMYY)"),
       Output::EXACT, header_and({WORKED_EXAMPLE_FIRST_GROUP})},

      // The surroundings.
      {"DirectoryAsOutput",
       [](const fs::path& dir) {
         fs::create_directory(dir / "folder.edi");
         return Scenario{statement_at(dir / "statement.afb", EXAMPLE),
                         (dir / "folder.edi").string()};
       },
       2, output_says("cannot open for writing: Is a directory"),
       Output::DIRECTORY},
      {"OutputInMissingDirectory",
       [](const fs::path& dir) {
         return Scenario{statement_at(dir / "statement.afb", EXAMPLE),
                         (dir / "missing" / "out.edi").string()};
       },
       2, output_says("cannot open for writing: No such file or directory"),
       Output::ABSENT},
      {"OutputToDevFull",
       [](const fs::path& dir) {
         return Scenario{statement_at(dir / "statement.afb", EXAMPLE),
                         "/dev/full"};
       },
       2, output_says("cannot write: No space left on device"), Output::DEVICE},
      {"DiskFullPartWay",
       [](const fs::path& dir) {
         Scenario s = given(EXAMPLE)(dir);
         s.file_size_limit = 200;
         return s;
       },
       2, output_says("cannot write: File too large"), Output::EXACT,
       INTERCHANGE.substr(0, 200)},
      // With SIGXFSZ at its default, as a shell's ulimit -f leaves it, the
      // limit does not kill relvex: the write fails and the good output that
      // was there is replaced by the bytes written before the limit, which
      // end inside a segment (the first RFF+ZZZ here).
      {"FileSizeLimitOverAGoodOutput",
       [](const fs::path& dir) {
         Scenario s = given_over_existing(EXAMPLE)(dir);
         // Standard output goes to a file too, and valgrind writes files of
         // its own: the limit must leave room for them.
         s.file_size_limit = 300;
         return s;
       },
       2, output_says("cannot write: File too large"), Output::EXACT,
       INTERCHANGE.substr(0, 300)},
      // Past the writer's 64 KiB buffer: the limit falls in a later write.
      {"FileSizeLimitAfterTheFirstBuffer",
       [](const fs::path& dir) {
         Scenario s = given_movements(1000)(dir);
         s.file_size_limit = 100'000;
         return s;
       },
       2, output_says("cannot write: File too large"),
       [] { return interchange_of_movements(1000).substr(0, 100'000); }},
      {"InputAndOutputTheSameFile",
       [](const fs::path& dir) {
         const std::string path = statement_at(dir / "statement.afb", EXAMPLE);
         return Scenario{path, path, {}, true};
       },
       0, says_nothing(), Output::EXACT, INTERCHANGE},
      {"PathsWithSpacesAndNonAsciiBytes",
       [](const fs::path& dir) {
         return Scenario{
             statement_at(dir / "relev\xC3\xA9 de compte \xFF.afb", EXAMPLE),
             (dir / "sortie \xE9t\xE9.edi").string()};
       },
       0, says_nothing(), Output::EXACT, INTERCHANGE},
      {"MissingInputWithControlByteInPath",
       [](const fs::path& dir) {
         return Scenario{(dir / "bad\x01name.afb").string(),
                         (dir / "out.edi").string()};
       },
       24,
       [](const Scenario& s) {
         std::string shown = s.input;
         shown.replace(shown.find('\x01'), 1, "\\x01");
         return "relvex: " + shown +
                ": cannot read: No such file or directory\n";
       },
       Output::ABSENT},

      // Runs that succeed but pass something over warn and keep result 0.
      {"RecordsAfterTheClosingBalance",
       given(EXAMPLE + file_of({movement(), closing_balance()})), 0,
       input_says("warning: 2 records follow the closing balance at record 5 "
                  "and are not converted"),
       Output::EXACT, INTERCHANGE},
      {"DecimalsOtherThanTwo",
       given(file_of({opening_balance(), movement({{MOVEMENT_DECIMALS, "3"}}),
                      complement(), second_movement(),
                      closing_balance({{BALANCE_DECIMALS, "0"}})})),
       0,
       input_says("record 2: warning: declares \"3\" decimals, but amounts are "
                  "always written with two (2 records declare other than 2)"),
       Output::EXACT, INTERCHANGE},
      {"SecondStatementAfterTheClosingBalance", given(EXAMPLE + EXAMPLE), 0,
       input_says("warning: 5 records follow the closing balance at record 5 "
                  "and are not converted; record 6 opens another statement, "
                  "and afb120 finsta converts every statement of a file"),
       Output::EXACT, INTERCHANGE},
      // A zero byte cuts the label where it stands, as before, with a word.
      {"LabelWithAZeroByte",
       given(file_of({opening_balance(),
                      movement({{MOVEMENT_LABEL, std::string("PAY\0MENT", 8)}}),
                      closing_balance()})),
       0,
       input_says("record 2: warning: the label holds a zero byte and is "
                  "written only up to it"),
       Output::EXACT,
       header_and({"SEQ++1'RFF+ZZZ:PAY'DTM+202:20240305:102'"
                   "DTM+209:20240306:102'BUS+1:ZZZ+DO:'MOA+348:250.00:EUR'",
                   "UNT+17+1'UNZ+1+STATUS240315'"})},
      {"TwoLabelsWithZeroBytes",
       given(file_of({opening_balance(), movement(),
                      put(movement(), 49, std::string(1, '\0')), complement(),
                      put(movement(), 79, std::string(1, '\0')),
                      closing_balance()})),
       0,
       input_says("record 3: warning: the label holds a zero byte and is "
                  "written only up to it (2 labels hold one)"),
       Output::EXACT,
       header_and({WORKED_EXAMPLE_FIRST_GROUP,
                   // The spaces before a zero byte are not trailing ones.
                   "SEQ++2'RFF+ZZZ:'DTM+202:20240305:102'"
                   "DTM+209:20240306:102'BUS+1:ZZZ+DO:'MOA+348:250.00:EUR'",
                   "SEQ++3'RFF+ZZZ:PAYMENT INVOICE 12            '"
                   "DTM+202:20240305:102'"
                   "DTM+209:20240306:102'BUS+1:ZZZ+DO:'MOA+348:250.00:EUR'",
                   "UNT+29+1'UNZ+1+STATUS240315'"})},
      // One LIN still holds every movement; the interchange is complete.
      {"NineThousandNineHundredNinetyNineMovements", given_movements(9999), 0,
       says_nothing(), [] { return interchange_of_movements(9999); }},
      {"TenThousandMovementsUnderOneLin", given_movements(10000), 0,
       input_says(many_movements_warning(10000)),
       [] { return interchange_of_movements(10000); }},
      // 166 665 movements make UNT count 1 000 001 segments.
      {"UntCountPastSixDigits",
       [](const fs::path& dir) {
         Scenario s = given_movements(166'665)(dir);
         s.too_large_for_memcheck = true;  // 20 MB: half a minute there
         return s;
       },
       0,
       [](const Scenario& s) {
         return "relvex: " + s.input + ": " + many_movements_warning(166'665) +
                "\n" + "relvex: " + s.input +
                ": warning: UNT counts 1000001 segments, more than its six "
                "digits hold; strict readers may refuse the interchange\n";
       },
       [] { return interchange_of_movements(166'665); }},
  };
}

// Names the case in a failure message, in place of its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class HostileInput : public ::testing::TestWithParam<Case> {};

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

TEST_P(HostileInput, FailsCleanlyAndKeepsTheInput) {
  const Case& c = GetParam();
  if (c.needs_non_root && ::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind root";
  }
  if (c.state == Output::DEVICE && !exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  const TempDir temp;
  ASSERT_TRUE(temp.ok());
  const fs::path& dir = temp.path();
  const Scenario s = c.setup(dir);
  if (s.input.empty()) GTEST_SKIP() << "this file system holds no such file";
  if (std::string(c.name) == "InputTooLargeForMemory" &&
      read_file("/proc/sys/vm/overcommit_memory").starts_with("1")) {
    GTEST_SKIP() << "memory is overcommitted: the allocation would succeed";
  }
  const bool input_existed = exists(s.input);
  const bool input_was_directory = fs::is_directory(s.input);

  struct stat input_status {};
  const bool input_is_file = ::stat(s.input.c_str(), &input_status) == 0 &&
                             S_ISREG(input_status.st_mode);
  // Reading a sparse 12 TB file would take hours; its size stands for it.
  const bool small_input = input_is_file && input_status.st_size < (1 << 20);
  const std::string input_before = small_input ? read_file(s.input) : "";

  std::vector<std::string> environment = {"RELVEX_TEST_TIME=" +
                                          std::string(WORKED_EXAMPLE_TIME)};
  environment.insert(environment.end(), s.environment.begin(),
                     s.environment.end());
  const CliRun run = run_program(
      RELVEX_FIXED_CLOCK, {"convert", s.input, s.output}, environment, dir,
      !s.too_large_for_memcheck, s.file_size_limit);

  EXPECT_EQ(run.status, c.status) << run.wrapper_log;
  EXPECT_EQ(run.err, c.err(s));
  EXPECT_EQ(run.out,
            "Simple AFB 120 -> KVX/FINSTA  Convertor\n"
            "No REC05 Management- ONE LIN - Simple BUS\n"
            "by ZORBEL, Version 0.0 \n"
            "Conversion result: (" +
                std::to_string(c.status) + ")");

  switch (c.state) {
    case Output::ABSENT: EXPECT_FALSE(exists(s.output)); break;
    case Output::UNTOUCHED: EXPECT_EQ(read_file(s.output), PREVIOUS); break;
    case Output::EMPTY:
      EXPECT_TRUE(fs::is_regular_file(s.output));
      EXPECT_EQ(fs::file_size(s.output), 0u);
      break;
    case Output::EXACT:
      EXPECT_EQ(read_file(s.output), c.expected_output_of
                                         ? c.expected_output_of()
                                         : c.expected_output);
      break;
    case Output::DIRECTORY:
      EXPECT_TRUE(fs::is_directory(s.output));
      EXPECT_TRUE(fs::is_empty(s.output));
      break;
    case Output::DEVICE: break;
  }

  if (input_is_file && !s.input_replaced) {
    struct stat after {};
    ASSERT_EQ(::stat(s.input.c_str(), &after), 0) << "the input is gone";
    EXPECT_EQ(after.st_size, input_status.st_size);
    EXPECT_EQ(after.st_mode, input_status.st_mode);
    if (small_input) {
      EXPECT_EQ(read_file(s.input), input_before);
    }
  }
  // A missing input must not appear; a directory must stay one, empty.
  EXPECT_EQ(exists(s.input), input_existed);
  if (input_was_directory) {
    EXPECT_TRUE(fs::is_empty(s.input));
  }

  if (s.held_fd >= 0) ::close(s.held_fd);

  // The gathering writer leaves exactly what one write per writing step
  // leaves: the same case staged afresh, run with the reference writer.
  if (c.state == Output::EMPTY || c.state == Output::EXACT) {
    const TempDir reference_temp;
    ASSERT_TRUE(reference_temp.ok());
    const fs::path& reference_dir = reference_temp.path();
    const Scenario r = c.setup(reference_dir);
    std::vector<std::string> reference_environment = environment;
    reference_environment.insert(reference_environment.end(),
                                 r.environment.begin(), r.environment.end());
    reference_environment.push_back("RELVEX_TEST_WRITER_CAPACITY=0");
    const CliRun reference = run_program(
        RELVEX_FIXED_CLOCK, {"convert", r.input, r.output},
        reference_environment, reference_dir, false, r.file_size_limit);
    EXPECT_EQ(reference.status, run.status);
    EXPECT_EQ(read_file(r.output), read_file(s.output))
        << "the one-write-per-step reference left other bytes";
    if (r.held_fd >= 0) ::close(r.held_fd);
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, HostileInput,
                         ::testing::ValuesIn(catalogue()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace relvex::hostile

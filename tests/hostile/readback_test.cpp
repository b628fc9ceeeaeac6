// SPDX-License-Identifier: MIT
// Reads what relvex wrote with an independent EDIFACT parser (Perl's
// Business::Edifact::Interchange) and finds every value that went in: the
// service characters of statement values come back unescaped and whole, and
// every segment and count stands where it belongs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/records.h"
#include "support/worked_example.h"

namespace relvex::hostile {
namespace {

using namespace relvex::testing;

namespace fs = std::filesystem;

// The parser's lines made readable: " | " between data elements, " ^ "
// between components.
std::vector<std::string> readable_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    std::string out;
    for (const char c : line) {
      if (c == '\x1d') {
        out += " | ";
      } else if (c == '\x1f') {
        out += " ^ ";
      } else {
        out += c;
      }
    }
    lines.push_back(out);
  }
  return lines;
}

bool parser_available(const fs::path& dir) {
  return run_program("perl", {"-MBusiness::Edifact::Interchange", "-e", "1"},
                     {}, dir, false)
             .status == 0;
}

TEST(ReadBack, AnIndependentParserFindsEveryValueThatWentIn) {
  const TempDir temp;
  ASSERT_TRUE(temp.ok());
  const fs::path& dir = temp.path();
  if (!parser_available(dir)) {
    GTEST_SKIP() << "Perl's Business::Edifact::Interchange is not installed "
                    "(Debian: libbusiness-edifact-interchange-perl)";
  }
  // Every service character in the account fields and labels. This parser
  // finds separators by a look-behind for "?", so it would misread a value
  // that ends with "?" (escaped "??" before a separator); none does here.
  const std::string label = "PAY'S +20% : A?B ''' ?? END";
  write_file(
      dir / "statement.afb",
      file_of({opening_balance({{BALANCE_BANK_CODE, "1?3+5"},
                                {BALANCE_ACCOUNT_NUMBER, "12'45+78:?9"},
                                {BALANCE_CURRENCY, "E'R"}}),
               movement({{MOVEMENT_LABEL, label}, {MOVEMENT_CURRENCY, "U+D"}}),
               complement(),
               second_movement({{MOVEMENT_LABEL, "::++''??X"},
                                {MOVEMENT_OPERATION_CODE, "45"}}),
               closing_balance()}));
  const CliRun conversion = run_program(
      RELVEX_FIXED_CLOCK,
      {"convert", (dir / "statement.afb").string(), (dir / "out.edi").string()},
      {"RELVEX_TEST_TIME=" + std::string(WORKED_EXAMPLE_TIME)}, dir);
  ASSERT_EQ(conversion.status, 0) << conversion.err << conversion.wrapper_log;

  // Only the converter goes through the wrapper; the parser is not on trial.
  const CliRun parsed =
      run_program("perl", {RELVEX_READ_INTERCHANGE, (dir / "out.edi").string()},
                  {}, dir, false);
  ASSERT_EQ(parsed.status, 0) << parsed.err;

  // Perl's split drops empty components at the end of an element, as
  // EDIFACT allows: "BUS+1:ZZZ+DO:" reads as DO.
  const std::vector<std::string> expected = {
      "UNB | UNOA ^ 2 | MYBANK | COMPANY | 240315 ^ 1405 | STATUS240315",
      "UNH | 1 | FINSTA ^ D ^ 96A ^ UN",
      "BGM | 54 | 240315 | 9",
      "DTM | 137 ^ 20240315 ^ 102",
      "LIN | 1",
      "FII | AS | 1?3+50001112'45+78:?9 ^  ^  ^ E'R | 1?3+5 ^ 25 ^ 108 | FR",
      "RFF | ADP ^ 20240315 ^ 1",
      "MOA | 315 ^ 10000.00 ^ E'R",
      "DTM | 171 ^ 20240301 ^ 102",
      "MOA | 315 ^ 9500.00 ^ E'R",
      "DTM | 171 ^ 20240315 ^ 102",
      "SEQ |  | 1",
      "RFF | ZZZ ^ " + label,
      "DTM | 202 ^ 20240305 ^ 102",
      "DTM | 209 ^ 20240306 ^ 102",
      "BUS | 1 ^ ZZZ | DO",
      "MOA | 348 ^ 250.00 ^ U+D",
      "SEQ |  | 2",
      "RFF | ZZZ ^ ::++''??X",
      "DTM | 202 ^ 20240312 ^ 102",
      "DTM | 209 ^ 20240312 ^ 102",
      "BUS | 1 ^ ZZZ | IN",
      "MOA | 348 ^ -750.00 ^ EUR",
      "UNT | 23 | 1",
      "UNZ | 1 | STATUS240315",
      "messages=1",
  };
  const std::vector<std::string> lines = readable_lines(parsed.out);
  EXPECT_EQ(lines, expected);

  // The counts, from what the parser saw: UNT counts UNH to UNT.
  std::size_t unh = 0, unt = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("UNH ")) unh = i;
    if (lines[i].starts_with("UNT ")) unt = i;
  }
  EXPECT_EQ(lines[unt], "UNT | " + std::to_string(unt - unh + 1) + " | 1");
}

}  // namespace
}  // namespace relvex::hostile

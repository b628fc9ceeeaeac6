// SPDX-License-Identifier: MIT
// The record loop and the movement line group.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "convert/conversion.h"
#include "convert/run_data.h"
#include "support/records.h"
#include "support/worked_example.h"

namespace relvex {
namespace {

using namespace relvex::testing;

// Checks how the records between the two balances become groups of six segments: which codes count
// as movements, how groups are numbered, and how label, amount, currency and operation code are
// written. Most tests pass records to movement_segments, which runs a whole conversion in memory
// and cuts off the head and the trailer, and compare the rest with text built by group. Tests that
// need the trailer or other balances take the full output from convert_bytes. One step and two
// helpers, operation_code_value and trimmed_length, are called directly.
constexpr Timestamp AT{"20240315140509"};

std::string convert_bytes(std::string_view input, int* result = nullptr) {
  std::string output;
  const RunReport report = convert_statement_in_memory(input, &output, AT);
  if (result != nullptr) *result = report.result;
  return output;
}

// The movement segments of a statement holding the given records between
// the worked example's balances; fails the test unless the run succeeds.
std::string movement_segments(const std::string& records) {
  int result = -1;
  const std::string output =
      convert_bytes(opening_balance() + records + closing_balance(), &result);
  EXPECT_EQ(result, RESULT_OK);
  // The head includes the closing date and amount, so this helper fits only statements with the
  // default balances.
  const std::string head(WORKED_EXAMPLE_HEAD);
  EXPECT_TRUE(output.starts_with(head)) << output;
  // Searching from the end goes straight to the trailer, which follows the last group; without
  // movements the returned part is empty.
  const std::size_t trailer = output.rfind("UNT+");
  return output.substr(head.size(), trailer - head.size());
}

// label_segment is the complete RFF segment with its terminator. The dates, 5 and 6 March 2024,
// and the currency EUR are fixed, so a record with other values needs its own expected text.
std::string group(std::string_view sequence, std::string_view label_segment,
                  std::string_view bus = "DO",
                  std::string_view amount = "250.00") {
  return "SEQ++" + std::string(sequence) + "'" + std::string(label_segment) +
         "DTM+202:20240305:102'DTM+209:20240306:102'BUS+1:ZZZ+" +
         std::string(bus) + ":'MOA+348:" + std::string(amount) + ":EUR'";
}

TEST(MovementLines, ComplementsAfterAMovementLeaveNoTrace) {
  const std::string expected = group("1", "RFF+ZZZ:PAYMENT INVOICE 12'");
  // Complements change neither the segments nor the sequence number, however many there are and
  // whether or not a movement came first.
  const std::string cases[] = {
      movement(),
      movement() + complement(),
      movement() + complement() + complement(),
      movement() + complement() + complement() + complement(),
      complement() + movement(),       // before any movement: skipped
      record_with("15") + movement(),  // "5" under another first character
  };
  for (const std::string& records : cases) {
    EXPECT_EQ(movement_segments(records), expected)
        << records.size() / 120 << " records";
  }
}

TEST(MovementLines, SecondCharacterAloneMakesAMovement) {
  std::string x4 = movement();
  // The record starts with its two-character code, so this turns 04 into x4.
  x4[0] = 'x';
  EXPECT_EQ(movement_segments(x4), group("1", "RFF+ZZZ:PAYMENT INVOICE 12'"));
}

TEST(MovementLines, ThreeMovementsAreNumberedInOrder) {
  int result = -1;
  // The full output is used to check the trailer as well: 11 segments plus 3 times 6 is 29, and
  // the complements add nothing.
  const std::string output =
      convert_bytes(opening_balance() + movement() + complement() + movement() +
                        movement() + complement() + closing_balance(),
                    &result);
  EXPECT_EQ(result, RESULT_OK);
  const std::string movements = group("1", "RFF+ZZZ:PAYMENT INVOICE 12'") +
                                group("2", "RFF+ZZZ:PAYMENT INVOICE 12'") +
                                group("3", "RFF+ZZZ:PAYMENT INVOICE 12'");
  EXPECT_EQ(output, std::string(WORKED_EXAMPLE_HEAD) + movements +
                        "UNT+29+1'UNZ+1+STATUS240315'");
}

// The sequence number is kept as text and counted up in place: every
// carry, into a new digit or not, gives the next number.
TEST(MovementLines, SequenceNumbersCountThroughEveryCarry) {
  // 1100 movements pass the carries into a new digit after 9, 99 and 999, and those that keep the
  // length, such as 19 to 20 and 1099 to 1100.
  std::string records;
  for (int i = 0; i < 1100; ++i) records += movement();
  const std::string segments = movement_segments(records);
  std::size_t at = 0;
  for (int expected = 1; expected <= 1100; ++expected) {
    at = segments.find("SEQ++", at);
    ASSERT_NE(at, std::string::npos) << expected;
    // Steps over the five characters of SEQ++ to the number, which also keeps the next search from
    // finding the same segment again.
    at += 5;
    const std::size_t end = segments.find('\'', at);
    ASSERT_EQ(segments.substr(at, end - at), std::to_string(expected));
  }
  EXPECT_EQ(segments.find("SEQ++", at), std::string::npos);
}

// Step 21 with no record after the cursor stops the machine. A run never
// gets there (the closing balance ends the loop first); the step is called
// directly on a cursor at the last record.
TEST(MovementLines, NextRecordAfterTheLastStopsTheMachine) {
  // A single record is both the first and the last, so reading it places the cursor where no next
  // record exists.
  const std::string bytes = opening_balance();
  auto run = std::make_unique<RunData>();
  run->records.reset(recfile_create(0, AFB_RECORD_LENGTH));
  ASSERT_EQ(recfile_load_bytes(run->records.get(), bytes.data(), bytes.size()),
            RECFILE_OK);
  std::uint32_t length = 0;
  ASSERT_EQ(
      recfile_first(run->records.get(), &length, run->opening_record.data()),
      RECFILE_OK);
  run->step = STEP_NEXT_RECORD;
  step_next_record(*run);
  EXPECT_EQ(run->step, STEP_STOP);
  EXPECT_GE(run->step, STEP_END);
  // Running out of records leaves no failure code behind; the step only stops the machine.
  EXPECT_EQ(run->result, RESULT_OK);
}

TEST(MovementLines, CodeSeventeenEndsTheLoop) {
  int result = -1;
  // Record 17 stops the conversion of movements, so the one after it is missing, yet it does not
  // supply the closing figures: these come from the closing balance further on, 0.10 on 16 March
  // 2024. They stand ahead of the groups in the output, so they must be known before the first
  // group is written.
  const std::string output = convert_bytes(
      opening_balance() + movement() + record_with("17") + movement() +
          closing_balance(
              {{BALANCE_DATE, "160324"}, {BALANCE_AMOUNT, "0000000000001{"}}),
      &result);
  EXPECT_EQ(result, RESULT_OK);
  // The head is spelled out because the closing figures change it. The trailer counts 11 plus 6
  // segments for the one movement.
  EXPECT_EQ(output,
            "UNB+UNOA:2+MYBANK+COMPANY+240315:1405+STATUS240316'"
            "UNH+1+FINSTA:D:96A:UN'BGM+54+240316+9'DTM+137:20240315:102'"
            "LIN+1'FII+AS+123450001100012345678:::EUR+12345:25:108+FR'"
            "RFF+ADP:20240315:1'MOA+315:10000.00:EUR'DTM+171:20240301:102'"
            "MOA+315:0.10:EUR'DTM+171:20240316:102'" +
                group("1", "RFF+ZZZ:PAYMENT INVOICE 12'") +
                "UNT+17+1'UNZ+1+STATUS240316'");
}

TEST(MovementLines, LabelIsTrimmedAtTheEndOnlyAndEscaped) {
  struct Case {
    std::string label;  // the 31 characters of the field
    std::string segment;
  };
  const Case cases[] = {
      {std::string(31, ' '), "RFF+ZZZ:'"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
       "RFF+ZZZ:ABCDEFGHIJKLMNOPQRSTUVWXYZ01234'"},
      {"   LEADING  INSIDE", "RFF+ZZZ:   LEADING  INSIDE'"},
      {"O'NEIL", "RFF+ZZZ:O?'NEIL'"},
      {"A+B", "RFF+ZZZ:A?+B'"},
      {"REF:12", "RFF+ZZZ:REF?:12'"},
      {"WHY?",
       "RFF+ZZZ:WHY?"
       "?'"},
      {"LINE ONE\nTWO", "RFF+ZZZ:LINE ONE\r\nTWO'"},
      {"\n", "RFF+ZZZ:\r\n'"},
      {"A\n\nB'C\n", "RFF+ZZZ:A\r\n\r\nB?'C\r\n'"},
      {"?\n:\n", "RFF+ZZZ:??\r\n?:\r\n'"},
      {"TAB\tKEPT   \t", "RFF+ZZZ:TAB\tKEPT   \t'"},  // only spaces are cut
  };
  for (const Case& c : cases) {
    std::string label = c.label;
    // The padding supplies the trailing spaces that the conversion must cut; a label that already
    // has 31 characters is unchanged.
    label.resize(31, ' ');
    const std::string record = record_with("04", {{5, "EUR"},
                                                  {9, "05"},
                                                  {10, "050324"},
                                                  {12, "060324"},
                                                  {13, label},
                                                  {18, "0000000002500{"}});
    EXPECT_EQ(movement_segments(record), group("1", c.segment)) << c.label;
  }
}

TEST(MovementLines, ThirtyOneCharactersBecomeSixtyTwo) {
  struct Case {
    char character;
    std::string_view written;
  };
  // Both characters take two in the output, so a full field gives the longest label, 62
  // characters. Nothing is trimmed, as neither is a space.
  constexpr Case cases[] = {{'\'', "?'"}, {'\n', "\r\n"}};
  for (const Case& c : cases) {
    const std::string record =
        record_with("04", {{5, "EUR"},
                           {9, "05"},
                           {10, "050324"},
                           {12, "060324"},
                           {13, std::string(31, c.character)},
                           {18, "0000000002500{"}});
    std::string escaped;
    for (int i = 0; i < 31; ++i) escaped += c.written;
    // The character is printed as a number because a line feed would not be visible in the
    // message.
    EXPECT_EQ(movement_segments(record), group("1", "RFF+ZZZ:" + escaped + "'"))
        << int{c.character};
  }
}

// Each line feed reaches the output as CR LF once, whether it stands in the
// label, the currency or both.
TEST(MovementLines, LineFeedsOfLabelAndCurrencyBecomeCrLfOnce) {
  struct Case {
    std::string label, currency, label_segment, amount_segment;
  };
  // A second translation would turn a line feed into CR CR LF. The three-character currency can
  // double too: a line feed, a colon and a question mark give six characters.
  const Case cases[] = {
      {"PLAIN", "E\nR", "RFF+ZZZ:PLAIN'", "MOA+348:250.00:E\r\nR'"},
      {"X\nY", "EUR", "RFF+ZZZ:X\r\nY'", "MOA+348:250.00:EUR'"},
      {"X\nY", "\n\n\n", "RFF+ZZZ:X\r\nY'", "MOA+348:250.00:\r\n\r\n\r\n'"},
      {"X\nY'", "\n:?", "RFF+ZZZ:X\r\nY?''",
       "MOA+348:250.00:\r\n?:?"
       "?'"},
  };
  for (const Case& c : cases) {
    std::string label = c.label;
    label.resize(31, ' ');
    const std::string output =
        movement_segments(record_with("04", {{5, c.currency},
                                             {9, "05"},
                                             {10, "050324"},
                                             {12, "060324"},
                                             {13, label},
                                             {18, "0000000002500{"}}));
    EXPECT_EQ(output, "SEQ++1'" + c.label_segment +
                          "DTM+202:20240305:102'DTM+209:20240306:102'"
                          "BUS+1:ZZZ+DO:'" +
                          c.amount_segment)
        << c.label << " / " << c.currency;
  }
}

TEST(MovementLines, BusinessCodeFromTheOperationCode) {
  struct Case {
    std::string_view code, bus;
  };
  // The pairs 40 and 41, 49 and 50, 67 and 68, 69 and 70 show where the result changes. Other
  // codes go by the number they start with: 4A and a 4 followed by a space both read as 4, which
  // gives DO.
  constexpr Case cases[] = {
      {"40", "DO"}, {"41", "IN"}, {"45", "IN"}, {"49", "IN"}, {"50", "DO"},
      {"67", "DO"}, {"68", "IN"}, {"69", "IN"}, {"70", "DO"}, {"AB", "DO"},
      {"  ", "DO"}, {"4 ", "DO"}, {" 4", "DO"}, {"05", "DO"}, {"+4", "DO"},
      {"-4", "DO"}, {"4A", "DO"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(movement_segments(
                  movement({{MOVEMENT_OPERATION_CODE, std::string(c.code)}})),
              group("1", "RFF+ZZZ:PAYMENT INVOICE 12'", c.bus))
        << "code '" << c.code << "'";
  }
}

TEST(MovementLines, OperationCodeReadsLikeStrtol) {
  struct Case {
    std::string_view code;
    int value;
  };
  // As with strtol, leading white space and one sign are accepted, reading stops at the first
  // character that is not a digit, and no digits at all give 0.
  constexpr Case cases[] = {{"41", 41}, {"4 ", 4},  {" 4", 4}, {"  ", 0},
                            {"AB", 0},  {"-4", -4}, {"+9", 9}, {"\t7", 7},
                            {"7X", 7},  {"-", 0}};
  for (const Case& c : cases) {
    // A string_view promises no terminating zero and the function takes a plain C string, so a
    // copy is made.
    const std::string code(c.code);
    EXPECT_EQ(operation_code_value(code.c_str()), c.value) << c.code;
  }
}

TEST(MovementLines, TrimmedLengthCutsOnlyTrailingSpaces) {
  EXPECT_EQ(trimmed_length("AB  ", 4), 2);
  EXPECT_EQ(trimmed_length("    ", 4), 0);
  EXPECT_EQ(trimmed_length(" A B", 4), 4);
  // Within the first 3 characters only the space is trailing; counting the X and Y beyond them
  // would give 6.
  EXPECT_EQ(trimmed_length("AB  XY", 3), 2);  // never looks past n
  EXPECT_EQ(trimmed_length("AB", 0), 0);
  EXPECT_EQ(trimmed_length("AB", -3), 0);
  EXPECT_EQ(trimmed_length("A\t", 2), 2);
}

TEST(MovementLines, AmountAndCurrencyAreTheMovementsOwn) {
  // The last character holds the final digit and the sign: } is 0 with a minus, so 75000
  // hundredths become -750.00. In the next amount A is 1 with a plus, which gives 0.01.
  EXPECT_EQ(movement_segments(movement({{MOVEMENT_AMOUNT, "0000000007500}"}})),
            group("1", "RFF+ZZZ:PAYMENT INVOICE 12'", "DO", "-750.00"));
  const std::string output = movement_segments(movement(
      {{MOVEMENT_AMOUNT, "0000000000000A"}, {MOVEMENT_CURRENCY, "USD"}}));
  EXPECT_TRUE(output.ends_with("MOA+348:0.01:USD'")) << output;
}

}  // namespace
}  // namespace relvex

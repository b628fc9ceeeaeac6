// SPDX-License-Identifier: MIT
// Continuity between statements, movements outside their period, complement
// headers, and repeated findings folded into one warning.
#include "toolkit/statement_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace afb120 {
namespace {

// Checks the warnings drawn from statements already read: balances and dates that do not continue,
// movements outside their period, complement headers that differ, and repeated findings folded
// into one. Amounts are integers in minor units and days are integers such as 20111231, with 0 for
// an unknown day. texts joins line and message, so one comparison of lists covers the order, the
// lines and the wording of the warnings.
std::vector<std::string> texts(const std::vector<CheckWarning>& warnings) {
  std::vector<std::string> lines;
  for (const CheckWarning& warning : warnings) {
    lines.push_back(std::to_string(warning.line) + ": " + warning.message);
  }
  return lines;
}

// Fills the fields by position, with both balances marked as known and 2 decimals. A test that
// needs another state changes the field afterwards. If the order of the fields in StatementBounds
// changes, this list must change with it.
StatementBounds bounds(std::string_view account, DayKey opening_date,
                       std::int64_t opening, DayKey closing_date,
                       std::int64_t closing, std::uint64_t line) {
  return {account, opening_date, true, opening, closing_date,
          true,    closing,      2,    line};
}

TEST(DayText, WritesIsoDays) {
  EXPECT_EQ(day_text(day_key(2024, 3, 1)), "2024-03-01");
  EXPECT_EQ(day_text(20111231), "2011-12-31");
  // 0 is no date, so it is shown as "?" and not as a day made of zeros.
  EXPECT_EQ(day_text(0), "?");
}

TEST(CheckContinuity, ReportsStatementsThatDoNotContinueTheirAccount) {
  struct Case {
    std::string_view name;
    std::vector<StatementBounds> statements;
    std::vector<std::string> warnings;
  };
  StatementBounds unknown_closing = bounds("A", 20200401, 100, 0, 0, 1);
  // 0 is also a valid balance, so the flag and not the amount says that the closing is missing.
  // Without it, 0 against the next opening of 1148.47 would give a warning.
  unknown_closing.closing_known = false;
  StatementBounds unknown_opening = bounds("A", 20200416, 0, 20200430, 0, 9);
  unknown_opening.opening_known = false;
  StatementBounds three_decimals =
      bounds("A", 20200416, 114847, 20200430, 114847, 9);
  // The same integer 114847 means 114.847 here and 1148.47 in the statement before, so the two
  // cannot be compared as they stand.
  three_decimals.decimals = 3;
  const Case cases[] = {
      {"consecutive statements continue",
       {bounds("A", 20200401, 5000, 20200415, 114847, 1),
        bounds("A", 20200415, 114847, 20200430, 200000, 9)},
       {}},
      {"opening differs from the previous closing",
       {bounds("A", 20200401, 5000, 20200415, 114847, 1),
        bounds("A", 20200423, 5843530, 20200430, 5843530, 9)},
       {"9: opening balance 58435.30 on 2020-04-23 does not continue the "
        "previous statement of this account (line 1), which closed at "
        "1148.47 on 2020-04-15 (difference 57286.83)"}},
      {"dates go backwards",
       {bounds("A", 20200401, 5000, 20200415, 114847, 1),
        bounds("A", 20200410, 114847, 20200420, 0, 9)},
       {"9: the statement opens on 2020-04-10, before the previous statement "
        "of this account (line 1) closes on 2020-04-15"}},
      {"both at once",
       {bounds("A", 20200401, 5000, 20200415, 114847, 1),
        bounds("A", 20200410, 100, 20200420, 0, 9)},
       {"9: the statement opens on 2020-04-10, before the previous statement "
        "of this account (line 1) closes on 2020-04-15",
        "9: opening balance 1.00 on 2020-04-10 does not continue the previous "
        "statement of this account (line 1), which closed at 1148.47 on "
        "2020-04-15 (difference -1147.47)"}},
      {"a statement that closes before it opens",
       {bounds("A", 20200415, 5000, 20200401, 5000, 1)},
       {"1: the statement closes on 2020-04-01, before it opens on "
        "2020-04-15"}},
      {"other accounts between",
       {bounds("A", 20200401, 5000, 20200415, 114847, 1),
        bounds("B", 20200401, 0, 20200430, 777, 5),
        bounds("A", 20200415, 114847, 20200430, 0, 9),
        bounds("B", 20200430, 778, 20200515, 0, 13)},
       {"13: opening balance 7.78 on 2020-04-30 does not continue the "
        "previous statement of this account (line 5), which closed at 7.77 "
        "on 2020-04-30 (difference 0.01)"}},
      {"compared with the account's latest statement only",
       {bounds("A", 20200401, 5000, 20200415, 100, 1),
        bounds("A", 20200415, 100, 20200430, 200, 5),
        bounds("A", 20200430, 200, 20200515, 300, 9)},
       {}},
      {"a closing that did not decode is not compared",
       {unknown_closing, bounds("A", 20200416, 114847, 20200430, 0, 9)},
       {}},
      {"an opening that did not decode is not compared",
       {bounds("A", 20200401, 5000, 20200415, 114847, 1), unknown_opening},
       {}},
      {"other decimals are not compared",
       {bounds("A", 20200401, 5000, 20200415, 114847, 1), three_decimals},
       {}},
      {"first statement alone", {bounds("A", 20200401, 5000, 0, 0, 1)}, {}},
  };
  for (const Case& c : cases) {
    // Comparing whole lists makes a surplus warning fail, which matters most for the cases that
    // expect none.
    EXPECT_EQ(texts(check_continuity(c.statements)), c.warnings) << c.name;
  }
}

TEST(CountOutsidePeriod, CountsMovementsOutsideTheDaysIncluded) {
  struct Case {
    std::string_view name;
    DayKey opening, closing;
    std::vector<DatedLine> movements;
    std::size_t outside;
    std::uint64_t first_line;
    DayKey first_date;
  };
  const Case cases[] = {
      {"inside, both ends included",
       20110901,
       20110916,
       {{20110901, 2}, {20110910, 3}, {20110916, 4}},
       0,
       0,
       0},
      {"before and after",
       20110901,
       20110916,
       {{20110901, 2}, {20110821, 3}, {20110917, 5}, {20110821, 6}},
       3,
       3,
       20110821},
      {"undecoded movement date skipped",
       20110901,
       20110916,
       {{0, 2}, {20111001, 4}},
       1,
       4,
       20111001},
      {"unknown closing date", 20110901, 0, {{20110821, 2}}, 0, 0, 0},
      {"period backwards", 20110916, 20110901, {{20110821, 2}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const PeriodCount count =
        count_outside_period(c.opening, c.closing, c.movements);
    EXPECT_EQ(count.outside, c.outside) << c.name;
    EXPECT_EQ(count.first_line, c.first_line) << c.name;
    EXPECT_EQ(count.first_date, c.first_date) << c.name;
  }
}

TEST(PeriodWarning, OneWarningPerStatementWithCountAndFirstLine) {
  const std::vector<DatedLine> four = {{20110821, 3},
                                       {20110821, 4},
                                       {20110916, 5},
                                       {20110821, 7},
                                       {20110821, 8}};
  const auto warning = period_warning(20110916, 20110916, four);
  // Stops the test when there is no warning, because reading through an empty optional is
  // undefined.
  ASSERT_TRUE(warning.has_value());
  EXPECT_EQ(warning->line, 3u);
  EXPECT_EQ(warning->message,
            "4 movements have an operation date outside the statement's "
            "period from 2011-09-16 to 2011-09-16 (first at line 3: "
            "2011-08-21)");

  const std::vector<DatedLine> one = {{20110916, 3}, {20110917, 4}};
  const auto single = period_warning(20110901, 20110916, one);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->line, 4u);
  EXPECT_EQ(single->message,
            "operation date 2011-09-17 lies outside the statement's period "
            "from 2011-09-01 to 2011-09-16");

  const std::vector<DatedLine> inside = {{20110910, 3}};
  EXPECT_FALSE(period_warning(20110901, 20110916, inside));
}

TEST(ComplementHeaderDifference, NamesEachDifferingField) {
  // The values stand in the order in which the messages name them: operation date, bank code,
  // branch code, account number, interbank code.
  const RepeatedHeader movement{"050324", "15589", "00011", "00012345678",
                                "05"};
  struct Case {
    RepeatedHeader complement;
    std::optional<std::string> message;
  };
  // Equal headers give no message. One differing field takes "differs" and several take "differ",
  // with the movement's values in brackets in the same order. A blank date is a difference like
  // any other and is quoted with its six spaces.
  const Case cases[] = {
      {movement, std::nullopt},
      {{"060324", "15589", "00011", "00012345678", "05"},
       "complement's operation date '060324' differs from its movement's "
       "('050324')"},
      {{"060324", "15489", "00011", "00012345678", "05"},
       "complement's operation date '060324', bank code '15489' differ from "
       "its movement's ('050324', '15589')"},
      {{"050324", "15589", "00099", "00087654321", "B1"},
       "complement's branch code '00099', account number '00087654321', "
       "interbank code 'B1' differ from its movement's ('00011', "
       "'00012345678', '05')"},
      {{"      ", "15589", "00011", "00012345678", "05"},
       "complement's operation date '      ' differs from its movement's "
       "('050324')"},
  };
  for (const Case& c : cases) {
    // The movement comes first and the complement second; swapped, the two would trade places in
    // the message.
    EXPECT_EQ(complement_header_difference(movement, c.complement), c.message)
        << c.complement.operation_date << c.complement.branch_code;
  }
}

// Bank code, branch code and complement findings are folded per statement, blank lines over the
// whole file. The second argument is the statement's index, the third the line.
TEST(FindingAggregator, FoldsRepeatedFindingsPerStatementAndBlankLinesPerFile) {
  FindingAggregator findings;
  const std::string bank =
      "bank code '15489' differs from the statement's "
      "'15589'";
  findings.add(RepeatedKind::blank_line, 0, 4, "blank line skipped");
  findings.add(RepeatedKind::bank_code, 0, 3, bank);
  findings.add(RepeatedKind::bank_code, 0, 5,
               "bank code '15490' differs from the statement's '15589'");
  findings.add(RepeatedKind::bank_code, 0, 6, bank);
  findings.add(RepeatedKind::branch_code, 0, 6,
               "branch code '00012' differs from the statement's '00011'");
  findings.add(RepeatedKind::blank_line, 1, 12, "blank line skipped");
  // The same message in statement 1 starts a warning of its own. As it stays alone there, it gets
  // no count.
  findings.add(RepeatedKind::bank_code, 1, 13, bank);
  findings.add(RepeatedKind::blank_line, 2, 20, "blank line skipped");
  findings.add(RepeatedKind::complement_header, 1, 15,
               "complement's operation date '060324' differs from its "
               "movement's ('050324')");
  findings.add(RepeatedKind::complement_header, 1, 14,
               "complement's operation date '070324' differs from its "
               "movement's ('050324')");
  EXPECT_EQ(
      texts(findings.warnings()),
      (std::vector<std::string>{
          "3: bank code '15489' differs from the statement's '15589' (3 "
          "records with a differing bank code in this statement, first at "
          "line 3)",
          "4: blank line skipped (3 blank lines in the file, first at line 4)",
          "6: branch code '00012' differs from the statement's '00011'",
          "13: bank code '15489' differs from the statement's '15589'",
          "14: complement's operation date '070324' differs from its "
          "movement's ('050324') (2 complements whose header differs from "
          "their movement's in this statement, first at line 14)",
      }));
}

// add_again lets a caller count a repeat without building its message. It returns false when the
// message is needed, and the caller must then use add.
TEST(FindingAggregator, AddAgainCountsOnlyWhatAlreadyCame) {
  FindingAggregator findings;
  // Nothing has been added yet, so there is no warning to count towards.
  EXPECT_FALSE(findings.add_again(RepeatedKind::bank_code, 0, 2));
  findings.add(RepeatedKind::bank_code, 0, 2, "bank code differs");
  EXPECT_TRUE(findings.add_again(RepeatedKind::bank_code, 0, 3));
  EXPECT_TRUE(findings.add_again(RepeatedKind::bank_code, 0, 4));
  // Another statement, and a line before the first, need their message.
  EXPECT_FALSE(findings.add_again(RepeatedKind::bank_code, 1, 9));
  EXPECT_FALSE(findings.add_again(RepeatedKind::bank_code, 0, 1));
  // Blank lines are of the file: any statement index counts them.
  findings.add(RepeatedKind::blank_line, 0, 5, "blank line skipped");
  EXPECT_TRUE(findings.add_again(RepeatedKind::blank_line, 7, 8));
  EXPECT_EQ(texts(findings.warnings()),
            (std::vector<std::string>{
                "2: bank code differs (3 records with a differing bank code "
                "in this statement, first at line 2)",
                "5: blank line skipped (2 blank lines in the file, first at "
                "line 5)"}));
}

TEST(FindingAggregator, NoFindingsNoWarnings) {
  EXPECT_TRUE(FindingAggregator().warnings().empty());
}

}  // namespace
}  // namespace afb120

namespace afb120 {
namespace {

TEST(CheckContinuity, WordsOnlyTheFirstOfEachKindAskedFor) {
  // Each statement opens at 10000.00 after one that closed at 20000.00.
  std::vector<StatementBounds> statements;
  for (std::uint64_t i = 0; i < 4; ++i) {
    statements.push_back(
        bounds("A", day_key(2024, 3, 1 + static_cast<int>(i)), 1000000,
               day_key(2024, 3, 2 + static_cast<int>(i)), 2000000, 1 + 3 * i));
  }
  // The 2 limits how many warnings of a kind get their text, not how many are returned: all three
  // joins are still in the list.
  const std::vector<CheckWarning> warnings = check_continuity(statements, 2);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].kind, FindingKind::opening_not_continued);
  EXPECT_EQ(warnings[0].line, 4u);
  // rfind with position 0 can match only at the start, so a result of 0 means that the message
  // begins with this text.
  EXPECT_EQ(warnings[0].message.rfind("opening balance 10000.00 on ", 0), 0u);
  EXPECT_FALSE(warnings[1].message.empty());
  EXPECT_EQ(warnings[2].line, 10u);
  EXPECT_EQ(warnings[2].kind, FindingKind::opening_not_continued);
  // Past the limit a warning keeps its kind and line, so it can still be counted and placed, but
  // its message is empty.
  EXPECT_EQ(warnings[2].message, "");
}

}  // namespace
}  // namespace afb120

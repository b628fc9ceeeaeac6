// SPDX-License-Identifier: MIT
// The reader: statements split out of a file, and every finding it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/statement_files.h"
#include "toolkit/finding_kind.h"
#include "toolkit/reconcile.h"
#include "toolkit/statement.h"

namespace afb120 {
namespace {

using testing::account_record;
using testing::closing;
using testing::complement;
using testing::every_qualifier_records;
using testing::file_of;
using testing::movement;
using testing::opening;
using testing::put;
using testing::several_accounts_lines;

// "LINE: error: message" for each finding, in order.
std::vector<std::string> findings_of(const StatementFile& file) {
  // Any severity other than Error prints as a warning. Finding::count is not printed, so a test
  // that cares about it has to read the field or match the message text.
  std::vector<std::string> out;
  for (const Finding& f : file.findings) {
    out.push_back(
        std::to_string(f.line) +
        (f.severity == Severity::Error ? ": error: " : ": warning: ") +
        f.message);
  }
  return out;
}

// Equal balances: a statement from OPEN to CLOSE reconciles whenever its movements sum to zero, so
// a case shows only the finding it provokes. The last character of an amount holds both its final
// digit and its sign, '{' being +0: 0000000100000{ is 1000000 minor units, or 10000.00 with two
// decimals. The messages below show the default dates: 2024-03-01 for the opening, 2024-03-15 for
// the closing.
const std::string OPEN = opening("0000000100000{");   // 10000.00
const std::string CLOSE = closing("0000000100000{");  // 10000.00
// Its amount is zero and its default date, 5 March 2024, falls within the period of OPEN and
// CLOSE, so it can be added to a statement without causing a finding or moving the balance.
const std::string ZERO_MOVE = movement("0000000000000{");

// The records are joined without line ends, so the reader cuts them every 120 bytes and the "line"
// of a finding is the ordinal of its record. The whole list is compared, so a follow-on finding
// fails a case just as a missing one does.
TEST(ReadStatementFile, ReportsEachFindingAtItsLine) {
  struct Case {
    // Streamed into a failed expectation, since the cases share one loop and the message would not
    // tell them apart.
    std::string_view name;
    std::vector<std::string> records;
    std::vector<std::string> findings;
  };
  // put() overwrites from a position counted from 1, as the messages count them. A differing
  // account, currency or number of decimals is an error; a differing bank or branch code is a
  // warning. When an amount cannot be read, only that is reported, with no reconciliation error on
  // top: in "malformed amount" the opening is unreadable and the closing raises nothing. With 'X'
  // as decimals in both balances each is reported, but they agree, so no "differs" follows. The
  // difference is closing minus computed: 9500.00 - 10250.00 = -750.00.
  const Case cases[] = {
      {"unknown record code",
       {OPEN, account_record("03"), CLOSE},
       {"2: error: unknown record code '03'"}},
      {"complement right after the opening balance",
       {OPEN, complement("LIB", "X"), CLOSE},
       {"2: error: complement (05) with no movement (04) before it"}},
      {"complement after the closing balance",
       {OPEN, CLOSE, complement("LIB", "X")},
       {"3: error: complement (05) with no movement (04) before it"}},
      {"movement before any opening balance",
       {ZERO_MOVE, OPEN, CLOSE},
       {"1: error: movement (04) outside a statement: no opening balance "
        "(01) before it"}},
      {"closing balance outside a statement",
       {OPEN, CLOSE, CLOSE},
       {"3: error: closing balance (07) outside a statement: no opening "
        "balance (01) before it"}},
      {"opening balance inside a statement",
       {OPEN, ZERO_MOVE, OPEN, CLOSE},
       {"3: error: opening balance (01) inside a statement: the statement "
        "opened at line 1 has no closing balance (07)"}},
      {"file ends inside a statement",
       {OPEN, ZERO_MOVE},
       {"1: error: the statement opened here has no closing balance (07) "
        "before the end of the file"}},
      {"account number differs",
       {OPEN, put(ZERO_MOVE, 22, "99999999999"), CLOSE},
       {"2: error: account number '99999999999' differs from the "
        "statement's '00012345678'"}},
      {"currency differs",
       {OPEN, put(CLOSE, 17, "USD")},
       {"2: error: currency 'USD' differs from the statement's 'EUR'"}},
      {"number of decimals differs",
       {OPEN, put(CLOSE, 20, "3")},
       {"2: error: number of decimals '3' differs from the statement's "
        "'2'"}},
      {"complement's decimals field says nothing",
       {OPEN, ZERO_MOVE, put(complement("LIB", "X"), 20, " "), CLOSE},
       {}},
      {"malformed amount",
       {opening("0000000100 00{"), CLOSE},
       {"1: error: malformed amount '0000000100 00{'"}},
      {"amount without its sign character",
       {OPEN, movement("00000000000001"), CLOSE},
       {"2: error: malformed amount '00000000000001'"}},
      {"operation date not in the calendar",
       {OPEN, put(ZERO_MOVE, 35, "300224"), CLOSE},
       {"2: error: operation date '300224' is not a calendar date "
        "(DDMMYY)"}},
      {"value date not six digits",
       {OPEN, put(ZERO_MOVE, 43, "3202 4"), CLOSE},
       {"2: error: value date '3202 4' is not a calendar date (DDMMYY)"}},
      {"balance date not in the calendar",
       {OPEN, closing("0000000100000{", "311124")},
       {"2: error: balance date '311124' is not a calendar date (DDMMYY)"}},
      {"decimals not a digit",
       {put(OPEN, 20, "X"), put(CLOSE, 20, "X")},
       {"1: error: number of decimals 'X' is not a digit",
        "2: error: number of decimals 'X' is not a digit"}},
      {"statement does not reconcile",
       {OPEN, movement("0000000002500{"), closing("0000000095000{")},
       {"3: error: statement does not reconcile: opening 10000.00 plus "
        "movements 250.00 makes 10250.00, closing balance is 9500.00 "
        "(difference -750.00)"}},
      {"bank code differs",
       {OPEN, put(ZERO_MOVE, 3, "99999"), CLOSE},
       {"2: warning: bank code '99999' differs from the statement's "
        "'12345'"}},
      {"branch code differs",
       {OPEN, ZERO_MOVE, put(complement("LIB", "X"), 12, "00099"), CLOSE},
       {"3: warning: branch code '00099' differs from the statement's "
        "'00011'"}},
      {"byte outside printable ASCII in a label",
       {OPEN, put(ZERO_MOVE, 52, "\xE9"), CLOSE},
       {"2: warning: label holds 1 byte outside printable ASCII (first 0xE9 "
        "at position 52)"}},
      {"bytes outside printable ASCII in a complement",
       {OPEN, ZERO_MOVE,
        put(put(complement("LIB", "X"), 60, "\t"), 100, "\x01"), CLOSE},
       {"3: warning: complement holds 2 bytes outside printable ASCII (first "
        "0x09 at position 60)"}},
      {"qualifier outside the CFONB list",
       {OPEN, ZERO_MOVE, complement("XYZ", "TEXT"), CLOSE},
       {"3: warning: complement qualifier 'XYZ' is not a CFONB qualifier"}},
      {"blank qualifier",
       {OPEN, ZERO_MOVE, complement("   ", "TEXT"), CLOSE},
       {"3: warning: complement qualifier '   ' is not a CFONB qualifier"}},
  };
  for (const Case& c : cases) {
    // The file is kept in a variable, not passed on as a temporary, and the check is an EXPECT, so
    // one failing case does not hide those after it.
    const StatementFile file = read_statement_file(file_of(c.records));
    EXPECT_EQ(findings_of(file), c.findings) << c.name;
  }
}

TEST(ReadStatementFile, FindingsComeInLineOrder) {
  // The missing closing balance is found at the end but belongs to line 1.
  const std::string bytes =
      file_of({OPEN, account_record("09"), put(ZERO_MOVE, 3, "99999")}, "\n") +
      "\n";
  // The order is by line and not by discovery: the missing closing balance is known only once the
  // input runs out, yet it has to come first, at the line of the opening it belongs to.
  EXPECT_EQ(findings_of(read_statement_file(bytes)),
            (std::vector<std::string>{
                "1: error: the statement opened here has no closing balance "
                "(07) before the end of the file",
                "2: error: unknown record code '09'",
                "3: warning: bank code '99999' differs from the statement's "
                "'12345'",
                "4: warning: blank line skipped"}));
}

// Guards the list of known qualifiers from the other side: the table above shows that an unknown
// one warns, this shows that no listed one does.
TEST(ReadStatementFile, EveryCfonbQualifierPassesWithoutFinding) {
  const StatementFile file =
      read_statement_file(file_of(every_qualifier_records(), "\n"));
  // The streamed part is evaluated only when the expectation fails, that is when there is at least
  // one finding, so indexing [0] is in range.
  EXPECT_TRUE(file.findings.empty()) << findings_of(file)[0];
  // ASSERT and not EXPECT here and below: the next lines index into the list, so the test must
  // stop if the size is wrong.
  ASSERT_EQ(file.statements.size(), 1u);
  ASSERT_EQ(file.statements[0].movements.size(), 1u);
  const ComplementList complements =
      file.statements[0].movements[0].complements();
  ASSERT_EQ(complements.size(), 18u);
  EXPECT_EQ(complements[17].qualifier(), "RUM");
  EXPECT_EQ(complements[17].line(), 20u);
  // Text comes back at its full width of 70 characters with its padding: 11 for "TEXT OF RUM" and
  // 59 spaces. Callers that want it without padding trim it themselves.
  EXPECT_EQ(complements[17].text(), "TEXT OF RUM" + std::string(59, ' '));
}

TEST(ReadStatementFile, FileWithoutStatementIsAnError) {
  EXPECT_EQ(
      findings_of(read_statement_file("\n\n")),
      (std::vector<std::string>{
          "0: error: no statement (01 ... 07) in the file",
          "1: warning: blank line skipped (2 blank lines in the file, first "
          "at line 1)"}));
  // An empty input has no blank line to report, so the error stands alone. The input of 119 spaces
  // further down is one byte short of a record and has no line end, so it cannot be framed.
  EXPECT_EQ(findings_of(read_statement_file("")),
            (std::vector<std::string>{
                "0: error: no statement (01 ... 07) in the file"}));
  // A framing error says it all: no second error on top of it.
  EXPECT_EQ(read_statement_file(std::string(119, ' ')).findings.size(), 1u);
}

TEST(ReadStatementFile, SplitsStatementsOfSeveralAccountsAndDays) {
  // Two days of one account, then a JPY account (no decimals) and a TND
  // account (three), with blank lines between statements.
  const std::vector<std::string> lines = several_accounts_lines();
  const StatementFile file = read_statement_file(file_of(lines, "\r\n"));
  // The framing is worked out from the bytes; the caller does not pass it in.
  EXPECT_EQ(file.framing, Framing::CrLf);
  EXPECT_EQ(
      findings_of(file),
      (std::vector<std::string>{
          "2: warning: operation date 2024-03-05 lies outside the "
          "statement's period from 2024-03-01 to 2024-03-02",
          "6: warning: blank line skipped (2 blank lines in the file, first "
          "at line 6)",
          "15: error: statement does not reconcile: opening 12.345 plus "
          "movements 0.011 makes 12.356, closing balance is 12.346 "
          "(difference -0.010)"}));
  // One statement for each opening and closing pair, not one for each account: the first account
  // has two days and so two statements. The size must hold before the four are indexed.
  ASSERT_EQ(file.statements.size(), 4u);

  const Statement& first = file.statements[0];
  EXPECT_TRUE(first.closed);
  EXPECT_EQ(first.opening.line(), 1u);
  EXPECT_EQ(first.closing.line(), 5u);
  // The movement dated outside the period is still part of the statement. A warning does not leave
  // a record out.
  ASSERT_EQ(first.movements.size(), 1u);
  // The label field is 31 characters wide and is returned with its padding: 7 for "PAYMENT" and 24
  // spaces.
  EXPECT_EQ(first.movements[0].label(), "PAYMENT" + std::string(24, ' '));
  ASSERT_EQ(first.movements[0].complements().size(), 2u);
  EXPECT_EQ(first.movements[0].complements()[0].qualifier(), "NPY");
  EXPECT_EQ(first.movements[0].complements()[1].line(), 4u);
  // Balanced although its movement is dated after the closing: reconciliation looks at the
  // amounts, and the period is a separate check.
  EXPECT_TRUE(reconcile(first).balanced);

  const Statement& second = file.statements[1];
  // Without movements a statement balances only if its closing amount equals its opening amount.
  EXPECT_TRUE(second.movements.empty());
  EXPECT_EQ(second.opening.line(), 7u);
  EXPECT_EQ(iso_date_text(second.closing.date()), "2024-03-03");
  EXPECT_TRUE(reconcile(second).balanced);

  const Statement& jpy = file.statements[2];
  // The number of decimals belongs to the record, so the same digits print differently by
  // currency: with none, 15000 minor units print as "15000" without a point, and 15000 - 500 =
  // 14500.
  EXPECT_EQ(jpy.opening.currency(), "JPY");
  EXPECT_EQ(amount_text(jpy.opening.amount()), "15000");
  EXPECT_EQ(amount_text(jpy.movements[0].amount()), "-500");
  EXPECT_EQ(amount_text(jpy.closing.amount()), "14500");
  EXPECT_TRUE(reconcile(jpy).balanced)
      << amount_text(reconcile(jpy).difference);

  const Statement& tnd_statement = file.statements[3];
  // With three decimals 12345 minor units are 12.345. A reader that assumed two would print
  // 123.45, which the next check would catch.
  EXPECT_EQ(tnd_statement.opening.amount().minor, 12345);
  EXPECT_EQ(amount_text(tnd_statement.opening.amount()), "12.345");
  EXPECT_EQ(amount_text(tnd_statement.movements[0].amount()), "0.011");
  EXPECT_EQ(amount_text(tnd_statement.closing.amount()), "12.346");
  // computable says that the amounts could be added up at all, balanced that they agree. Here they
  // add up and disagree: 12.345 + 0.011 = 12.356 against a closing of 12.346, so closing minus
  // computed is -0.010.
  const Reconciliation off = reconcile(tnd_statement);
  ASSERT_TRUE(off.computable);
  EXPECT_FALSE(off.balanced);
  EXPECT_EQ(amount_text(off.difference), "-0.010");
}

// The expected values are tied to positions in the record, so a layout that slipped by one would
// fail here even if the builders used by other tests slipped with it.
TEST(ReadStatementFile, MovementFieldsComeFromTheirPositions) {
  // Written by position, not through the layouts that the reader uses.
  std::string record = account_record("04");
  // Positions count from 1. The fields touch in places, which makes a wrong width visible: the
  // value date takes 43 to 48 and the label starts at 49; the amount takes 91 to 104 and the
  // reference 105 to 120, the last position of the record.
  const std::pair<std::size_t, std::string_view> fields[] = {
      {33, "B1"},
      {35, "070420"},
      {43, "080420"},
      {49, "PRLV SEPA ONLINE SAS"},
      {82, "0001692"},
      {91, "0000000000227R"},
      {105, "REF-16-CHARS-XYZ"}};
  for (const auto& [position, text] : fields) {
    // put() returns the changed record, so the result has to be assigned back for the fields to
    // accumulate.
    record = put(record, position, text);
  }
  // The balances are chosen to leave no finding: 10000.00 - 22.79 = 9977.21, which is
  // 0000000099772A with 'A' as +1, and the operation date of 7 April 2020 lies between 1 and 30
  // April.
  const StatementFile file =
      read_statement_file(file_of({opening("0000000100000{", "010420"), record,
                                   closing("0000000099772A", "300420")}));
  EXPECT_TRUE(file.findings.empty()) << findings_of(file)[0];
  ASSERT_EQ(file.statements.size(), 1u);
  ASSERT_EQ(file.statements[0].movements.size(), 1u);
  const Movement m = file.statements[0].movements[0];
  EXPECT_EQ(m.line(), 2u);
  EXPECT_EQ(m.code(), "04");
  // The bank code, branch code, currency, decimals and account number come from account_record(),
  // whose defaults the whole document's records share; a changed default shows up here.
  EXPECT_EQ(m.bank_code(), "12345");
  EXPECT_EQ(m.branch_code(), "00011");
  EXPECT_EQ(m.currency(), "EUR");
  EXPECT_EQ(m.decimals_field(), '2');
  EXPECT_EQ(m.account_number(), "00012345678");
  EXPECT_EQ(m.operation_code(), "B1");
  // Dates are written DDMMYY, so 070420 is 7 April. The two-digit year 20 is read as 2020.
  EXPECT_EQ(iso_date_text(m.operation_date()), "2020-04-07");
  EXPECT_EQ(iso_date_text(m.value_date()), "2020-04-08");
  EXPECT_EQ(trim_trailing_spaces(m.label()), "PRLV SEPA ONLINE SAS");
  EXPECT_EQ(m.entry_number(), "0001692");
  EXPECT_EQ(m.reference(), "REF-16-CHARS-XYZ");
  // A final 'R' is the digit 9 with a minus sign, so 0000000000227R is -2279 minor units, or
  // -22.79 with two decimals.
  EXPECT_EQ(m.amount().minor, -2279);
  EXPECT_EQ(amount_text(m.amount()), "-22.79");
}

}  // namespace
}  // namespace afb120

namespace afb120 {
namespace {

// Positions 17-20: the currency and the number of decimals, left blank.
std::string without_currency(const std::string& record) {
  // Three spaces for the currency and one for the number of decimals. The rest of the record,
  // including the amount, stays as it was.
  return put(record, 17, "    ");
}

// A blank field is either an error that names the option which supplies it, or, once supplied, a
// warning that says what was assumed. It is not passed over in silence.
TEST(ReadStatementFile, BlankCurrencyOrDecimalsIsOneErrorOrSupplied) {
  struct Case {
    std::string_view name;
    std::vector<std::string> records;
    // What ReadOptions gets; kept apart, since GCC 12 at -O3 takes a
    // string member of a table's element for uninitialized.
    std::string_view currency;
    // -1 means that no number was supplied. Zero cannot mean that, since it is a real number of
    // decimals, as for JPY.
    int decimals;
    std::vector<std::string> findings;
  };
  // The balances leave currency and decimals blank, the movement does not,
  // and the statement does not reconcile: the fault hidden behind them.
  const std::vector<std::string> blank_balances{without_currency(OPEN),
                                                movement("0000000002500{"),
                                                without_currency(CLOSE)};
  // Without decimals the balances have no amount, so the reconciliation is not attempted and its
  // fault stays hidden; with both values supplied it appears, 10000.00 - 10250.00 = -250.00. A
  // record lacking both fields gives one error, not two. Warnings about supplied values are folded
  // per statement, at the first record concerned. A supplied currency becomes the statement's own,
  // so a movement in USD differs from 'EUR'. Options fill blanks and do not override: JPY with 0
  // decimals changes nothing where the records say EUR and 2.
  const Case cases[] = {
      {"balances without currency and decimals",
       blank_balances,
       "",
       -1,
       {"1: error: currency and number of decimals are blank (--currency "
        "CODE and --decimals N supply them)",
        "3: error: currency and number of decimals are blank (--currency "
        "CODE and --decimals N supply them)"}},
      {"both supplied",
       blank_balances,
       "EUR",
       2,
       {"1: warning: blank currency taken as 'EUR' (--currency) (2 records "
        "with a blank currency in this statement, first at line 1)",
        "1: warning: blank number of decimals taken as 2 (--decimals) (2 "
        "records with a blank number of decimals in this statement, first "
        "at line 1)",
        "3: error: statement does not reconcile: opening 10000.00 plus "
        "movements 250.00 makes 10250.00, closing balance is 10000.00 "
        "(difference -250.00)"}},
      {"the currency supplied, not the decimals",
       blank_balances,
       "EUR",
       -1,
       {"1: error: number of decimals is blank (--decimals N supplies it)",
        "1: warning: blank currency taken as 'EUR' (--currency) (2 records "
        "with a blank currency in this statement, first at line 1)",
        "3: error: number of decimals is blank (--decimals N supplies it)"}},
      {"a movement without its currency",
       {OPEN, put(ZERO_MOVE, 17, "   "), CLOSE},
       "",
       -1,
       {"2: error: currency is blank (--currency CODE supplies it)"}},
      {"a complement's currency supplied once",
       {OPEN, ZERO_MOVE, put(complement("LIB", "X"), 17, "   "), CLOSE},
       "EUR",
       2,
       {"3: warning: blank currency taken as 'EUR' (--currency)"}},
      {"a supplied currency differs from a record's own",
       {without_currency(OPEN), put(ZERO_MOVE, 17, "USD"),
        without_currency(CLOSE)},
       "EUR",
       2,
       {"1: warning: blank currency taken as 'EUR' (--currency) (2 records "
        "with a blank currency in this statement, first at line 1)",
        "1: warning: blank number of decimals taken as 2 (--decimals) (2 "
        "records with a blank number of decimals in this statement, first "
        "at line 1)",
        "2: error: currency 'USD' differs from the statement's 'EUR'"}},
      {"options unused where no field is blank",
       {OPEN, ZERO_MOVE, CLOSE},
       "JPY",
       0,
       {}},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that no value supplied in one case carries over to the next.
    ReadOptions options;
    options.currency = c.currency;
    options.decimals = c.decimals;
    const StatementFile file = read_statement_file(file_of(c.records), options);
    std::vector<std::string> findings = findings_of(file);
    EXPECT_EQ(findings, c.findings) << c.name;
  }
}

// A supplied value has to reach the decoded amounts as well as the currency accessor, while the
// record as written stays available beside it.
TEST(ReadStatementFile, SuppliedValuesAreWhatTheAccessorsGive) {
  const StatementFile file = read_statement_file(
      file_of({without_currency(OPEN), movement("0000000002500{"),
               without_currency(closing("0000000102500{"))}),
      {"EUR", 2});
  ASSERT_EQ(file.statements.size(), 1u);
  const Statement& statement = file.statements[0];
  EXPECT_EQ(statement.opening.currency(), "EUR");
  // The pair matters to code that shows the record itself: currency() gives the value in use,
  // currency_as_written() the three spaces that are in the file. The decimals accessors below
  // follow the same split.
  EXPECT_EQ(statement.opening.currency_as_written(), "   ");
  EXPECT_EQ(statement.opening.decimals_field(), '2');
  EXPECT_EQ(statement.opening.decimals_as_written(), ' ');
  EXPECT_EQ(amount_text(statement.opening.amount()), "10000.00");
  EXPECT_EQ(amount_text(statement.closing.amount()), "10250.00");
  // With two decimals from the options, 10000.00 + 250.00 = 10250.00, the closing balance.
  EXPECT_TRUE(reconcile(statement).balanced);
  // Without them the balances do not decode.
  const StatementFile plain = read_statement_file(
      file_of({without_currency(OPEN), movement("0000000002500{"),
               without_currency(closing("0000000102500{"))}));
  // The statement is still in the list when its balances cannot be decoded. Code that reads an
  // amount has to look at valid first, and code that reads a reconciliation has to look at
  // computable.
  EXPECT_FALSE(plain.statements[0].opening.amount().valid);
  EXPECT_FALSE(reconcile(plain.statements[0]).computable);
}

// These checks compare a record with another one: a statement with the previous one of the same
// account, a movement with the period, a complement with its movement, a record with its opening.
// The count is added to the message only when there is more than one occurrence.
TEST(ReadStatementFile, ChecksAcrossRecordsWarnOncePerStatement) {
  struct Case {
    std::string_view name;
    std::vector<std::string> records;
    std::vector<std::string> findings;
  };
  // A zero amount, so that a case can hold any number of them and still reconcile.
  const std::string MOVE = movement("0000000000000{");
  // Opening on the day the previous statement closed is in order, so the first case warns of the
  // amount alone: 20000.00 - 10000.00 = 10000.00. The second keeps the amount and opens on 1
  // March, before the closing of 15 March, so only the date is told. In "several movements" one
  // date is after the period and two are before it; the three share one warning, at the earliest
  // line. The last case shows that folding restarts with each statement: two records in the first,
  // one without a count in the second.
  const Case cases[] = {
      {"opening balance that does not continue the previous closing",
       {OPEN, CLOSE, opening("0000000200000{", "150324"),
        closing("0000000200000{", "160324")},
       {"3: warning: opening balance 20000.00 on 2024-03-15 does not continue "
        "the previous statement of this account (line 1), which closed at "
        "10000.00 on 2024-03-15 (difference 10000.00)"}},
      {"statement that opens before the previous one closes",
       {OPEN, CLOSE, OPEN, closing("0000000100000{", "160324")},
       {"3: warning: the statement opens on 2024-03-01, before the previous "
        "statement of this account (line 1) closes on 2024-03-15"}},
      {"another account continues nothing",
       {OPEN, CLOSE, put(opening("0000000200000{"), 22, "99999999999"),
        put(closing("0000000200000{"), 22, "99999999999")},
       {}},
      {"statement that closes before it opens",
       {opening("0000000100000{", "150324"),
        closing("0000000100000{", "010324")},
       {"1: warning: the statement closes on 2024-03-01, before it opens on "
        "2024-03-15"}},
      {"one movement outside the period",
       {OPEN, movement("0000000000000{", "OLD", "05", "210811"), CLOSE},
       {"2: warning: operation date 2011-08-21 lies outside the statement's "
        "period from 2024-03-01 to 2024-03-15"}},
      {"several movements outside the period",
       {OPEN, MOVE, movement("0000000000000{", "OLD", "05", "210811"),
        movement("0000000000000{", "NEW", "05", "160324"),
        movement("0000000000000{", "OLD", "05", "210811"), CLOSE},
       {"3: warning: 3 movements have an operation date outside the "
        "statement's period from 2024-03-01 to 2024-03-15 (first at line 3: "
        "2011-08-21)"}},
      {"complement of another date",
       {OPEN, MOVE, put(complement("LIB", "X"), 35, "060324"), CLOSE},
       {"3: warning: complement's operation date '060324' differs from its "
        "movement's ('050324')"}},
      {"complements of another interbank code, told once",
       {OPEN, MOVE, put(complement("LIB", "X"), 33, "B1"),
        put(complement("LIB", "Y"), 33, "B1"), CLOSE},
       {"3: warning: complement's interbank code 'B1' differs from its "
        "movement's ('05') (2 complements whose header differs from their "
        "movement's in this statement, first at line 3)"}},
      {"a complement's blank date repeats nothing",
       {OPEN, MOVE, put(complement("LIB", "X"), 35, "      "), CLOSE},
       {}},
      {"bank code of every record differs, told once",
       {OPEN, put(MOVE, 3, "15489"), put(complement("LIB", "X"), 3, "15489"),
        put(CLOSE, 3, "15489")},
       {"2: warning: bank code '15489' differs from the statement's '12345' "
        "(3 records with a differing bank code in this statement, first at "
        "line 2)"}},
      {"branch codes told once per statement",
       {OPEN, put(MOVE, 12, "00099"), put(CLOSE, 12, "00099"),
        opening("0000000100000{", "150324"),
        put(movement("0000000000000{", "PAYMENT", "05", "150324"), 12, "00099"),
        closing("0000000100000{", "160324")},
       {"2: warning: branch code '00099' differs from the statement's '00011' "
        "(2 records with a differing branch code in this statement, first at "
        "line 2)",
        "5: warning: branch code '00099' differs from the statement's "
        "'00011'"}},
  };
  for (const Case& c : cases) {
    const StatementFile file = read_statement_file(file_of(c.records));
    EXPECT_EQ(findings_of(file), c.findings) << c.name;
  }
}

// Blank lines belong to the file, not to a statement, so they are folded across everything read,
// both outside a statement and between its records.
TEST(ReadStatementFile, BlankLinesAreToldOncePerFile) {
  // Appended piece by piece: GCC 12 at -O3 sees a false overlap in a chain
  // of + (-Wrestrict).
  std::string bytes = "\n";
  bytes.append(file_of({OPEN, ZERO_MOVE}, "\n"));
  bytes.append("\n  \n");
  bytes.append(CLOSE);
  bytes.append("\n\n");
  const StatementFile file = read_statement_file(bytes);
  EXPECT_EQ(findings_of(file),
            (std::vector<std::string>{
                "1: warning: blank line skipped (4 blank lines in the file, "
                "first at line 1)"}));
  ASSERT_EQ(file.statements.size(), 1u);
  EXPECT_EQ(file.statements[0].closing.line(), 6u);
}

TEST(ReadStatementFile, RecordsLeftOutAreListedWithTheirReason) {
  const StatementFile file = read_statement_file(file_of(
      {ZERO_MOVE, OPEN, account_record("09"), ZERO_MOVE + "X", CLOSE, CLOSE},
      "\n"));
  // Stops the test before the loop, which runs over left_out and indexes expected by the same
  // number.
  ASSERT_EQ(file.left_out.size(), 4u);
  const std::pair<std::uint64_t, std::string_view> expected[] = {
      {1,
       "movement (04) outside a statement: no opening balance (01) before "
       "it"},
      {3, "unknown record code '09'"},
      {4, "line of 121 characters is longer than 120"},
      {6,
       "closing balance (07) outside a statement: no opening balance (01) "
       "before it"},
  };
  // The reasons are the messages of the findings without line and severity, so both lists tell a
  // reader the same thing.
  for (std::size_t i = 0; i < file.left_out.size(); ++i) {
    EXPECT_EQ(file.left_out[i].line, expected[i].first) << i;
    EXPECT_EQ(file.left_out[i].reason, expected[i].second) << i;
  }
}

}  // namespace
}  // namespace afb120

namespace afb120 {
namespace {

TEST(ReadStatementFile, PeriodIsCountedOverAStatementOfAnySize) {
  // Dates before the opening alone are counted as the movements come; one
  // past the closing date has them walked again, more than the reader
  // counts at once.
  struct Case {
    std::vector<std::size_t> outside;  // movement indexes, from 0
    // Has to be a subset of outside: an index that is only in this list gets an ordinary movement.
    std::vector<std::size_t> late;     // of those, the ones dated past it
    std::string finding;
  };
  const Case cases[] = {
      {{4100, 4500},
       {},
       "4102: warning: 2 movements have an operation date outside the "
       "statement's period from 2024-03-01 to 2024-03-15 (first at line "
       "4102: 2011-08-21)"},
      {{10, 4500, 9000},
       {},
       "12: warning: 3 movements have an operation date outside the "
       "statement's period from 2024-03-01 to 2024-03-15 (first at line 12: "
       "2011-08-21)"},
      {{4100, 4500},
       {4100, 4500},
       "4102: warning: 2 movements have an operation date outside the "
       "statement's period from 2024-03-01 to 2024-03-15 (first at line "
       "4102: 2024-03-16)"},
      {{10, 4500, 9000},
       {4500},
       "12: warning: 3 movements have an operation date outside the "
       "statement's period from 2024-03-01 to 2024-03-15 (first at line 12: "
       "2011-08-21)"},
      {{4500, 9000},
       {4500},
       "4502: warning: 2 movements have an operation date outside the "
       "statement's period from 2024-03-01 to 2024-03-15 (first at line "
       "4502: 2024-03-16)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> records{OPEN};
    auto among = [](const std::vector<std::size_t>& list, std::size_t i) {
      return std::find(list.begin(), list.end(), i) != list.end();
    };
    for (std::size_t i = 0; i < 9500; ++i) {
      const bool out = among(c.outside, i);
      const char* date = among(c.late, i) ? "160324" : "210811";
      // Zero amounts in both branches keep the statement reconciled, leaving the period warning as
      // the only finding.
      records.push_back(out ? movement("0000000000000{", "OLD", "05", date)
                            : ZERO_MOVE);
    }
    records.push_back(CLOSE);
    EXPECT_EQ(findings_of(read_statement_file(file_of(records))),
              std::vector<std::string>{c.finding})
        << c.finding;
  }
}

}  // namespace
}  // namespace afb120

namespace afb120 {
namespace {

// The records, each repeated count times between an opening and a closing
// balance that it leaves reconciled.
std::string statement_of(std::size_t count,
                         const std::vector<std::string>& records) {
  std::vector<std::string> all{OPEN};
  for (std::size_t i = 0; i < count; ++i) {
    all.insert(all.end(), records.begin(), records.end());
  }
  all.push_back(CLOSE);
  return file_of(all, "\n");
}

// Folded findings keep a count and the text of the first one. Building a message for each repeat
// would give the same output, so only the counter of composed messages can tell the difference.
TEST(ReadStatementFile, RepeatedFindingsAreCountedWithoutComposingThem) {
  struct Case {
    std::string_view name;
    std::string bytes;
    // How far the counter may rise while the file is read: 1 for 250 repeats.
    std::size_t composed;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"every complement's interbank code differs",
       statement_of(250, {ZERO_MOVE, put(complement("LIB", "X"), 33, "B1")}),
       1,
       {"3: warning: complement's interbank code 'B1' differs from its "
        "movement's ('05') (250 complements whose header differs from their "
        "movement's in this statement, first at line 3)"}},
      {"every movement's bank code differs",
       statement_of(250, {put(ZERO_MOVE, 3, "15489")}),
       1,
       {"2: warning: bank code '15489' differs from the statement's '12345' "
        "(250 records with a differing bank code in this statement, first at "
        "line 2)"}},
      {"blank lines",
       statement_of(250, {ZERO_MOVE, std::string(120, ' ')}),
       1,
       {"3: warning: blank line skipped (250 blank lines in the file, first "
        "at line 3)"}},
  };
  for (const Case& c : cases) {
    // The counter runs on from earlier reads, so only the difference around this one read means
    // anything.
    const std::size_t before = finding_messages_composed();
    const StatementFile file = read_statement_file(c.bytes);
    EXPECT_EQ(finding_messages_composed() - before, c.composed) << c.name;
    EXPECT_EQ(findings_of(file), c.findings) << c.name;
  }
}

// Kinds are capped one by one: the 100 malformed amounts kept take nothing from the 100 label
// warnings.
TEST(ReadStatementFile, EachKindIsKeptAHundredTimesThenCounted) {
  // 250 movements of a malformed amount, every other one with a label byte
  // outside printable ASCII as well.
  std::vector<std::string> records{OPEN};
  // Movement i is at line i + 2. All 250 have the bad amount; the 125 even ones also have the bad
  // byte, at position 49, the first of the label.
  for (std::size_t i = 0; i < 250; ++i) {
    const std::string bad = movement("0000000000000X");
    records.push_back(i % 2 == 0 ? put(bad, 49, "\x01") : bad);
  }
  records.push_back(CLOSE);
  const std::size_t before = finding_messages_composed();
  const StatementFile file = read_statement_file(file_of(records));
  // 100 messages for each of the two kinds. Composing all would take 250 + 125 = 375.
  EXPECT_EQ(finding_messages_composed() - before, 200u);
  const std::vector<std::string> all = findings_of(file);
  // 100 kept and one counting line for each of the two kinds. There is no reconciliation error
  // among them, since the amounts cannot be read.
  ASSERT_EQ(all.size(), 202u);
  // Gives the index of the finding, or all.size() if it is absent.
  const auto found = [&](std::string_view finding) {
    return std::find(all.begin(), all.end(), finding) - all.begin();
  };
  // The counting line comes at the first one not kept, after the last kept.
  const auto last_kept = found("101: error: malformed amount '0000000000000X'");
  const auto counting =
      found("102: error: ... and 150 more like this (malformed amount)");
  EXPECT_LT(last_kept, counting);
  // Needed beside the check above it: an absent counting line would get the index all.size(),
  // which is past the last kept one and would satisfy the order alone.
  EXPECT_LT(counting, static_cast<std::ptrdiff_t>(all.size()));
  const std::vector<std::string> last(all.end() - 2, all.end());
  EXPECT_EQ(last, (std::vector<std::string>{
                      "200: warning: label holds 1 byte outside printable "
                      "ASCII (first 0x01 at position 49)",
                      "202: warning: ... and 25 more like this (label "
                      "outside printable ASCII)"}));
  std::size_t errors = 0;
  std::size_t warnings = 0;
  // Totals have to be summed from count, not taken from the number of findings: the errors are 100
  // kept with one each and a counting line that stands for 150.
  for (const Finding& f : file.findings) {
    (f.severity == Severity::Error ? errors : warnings) += f.count;
  }
  EXPECT_EQ(errors, 250u);
  EXPECT_EQ(warnings, 125u);
}

TEST(ReadStatementFile, RecordsLeftOutAreMarkedAHundredTimesThenCounted) {
  std::vector<std::string> records{OPEN};
  for (std::size_t i = 0; i < 250; ++i) records.push_back(account_record("03"));
  records.push_back(CLOSE);
  const StatementFile file = read_statement_file(file_of(records));
  ASSERT_EQ(file.left_out.size(), 101u);
  EXPECT_EQ(file.left_out[99].line, 101u);
  EXPECT_EQ(file.left_out[99].reason, "unknown record code '03'");
  EXPECT_EQ(file.left_out[100].line, 102u);
  EXPECT_EQ(file.left_out[100].reason,
            "... and 150 more like this (unknown record code)");
  ASSERT_EQ(file.findings.size(), 101u);
  // The findings are capped in step with the marks: the last entry of each list covers the same
  // 150 records.
  EXPECT_EQ(file.findings[100].count, 150u);
  ASSERT_EQ(file.statements.size(), 1u);
  // Leaving records out does not end the statement or shift its lines: 1 opening, 250 unknown
  // records, then the closing at 252.
  EXPECT_EQ(file.statements[0].closing.line(), 252u);
}

// Folding gives one warning a statement, and the cap of a hundred then applies across the
// statements of the file.
TEST(ReadStatementFile, FoldedWarningsAreKeptForAHundredStatements) {
  // Each statement opens before the one before it closes, too: a second
  // kind, kept a hundred times on its own.
  std::vector<std::string> records;
  for (std::size_t i = 0; i < 130; ++i) {
    records.push_back(OPEN);
    records.push_back(put(ZERO_MOVE, 3, "15489"));
    records.push_back(CLOSE);
  }
  const std::size_t before = finding_messages_composed();
  const StatementFile file = read_statement_file(file_of(records));
  // Lower than the 200 warnings that are kept, so the counter does not rise for each kind of
  // finding. A change to where messages are composed would show here.
  EXPECT_EQ(finding_messages_composed() - before, 100u);
  const std::vector<std::string> all = findings_of(file);
  ASSERT_EQ(all.size(), 202u);
  // Tells whether a finding is in the list, whether a kept one or a counting line.
  const auto counting = [&](std::string_view message) {
    return std::find(all.begin(), all.end(), message) != all.end();
  };
  // The 100th bank code warning is for statement 99, at 3 * 99 + 2 = 299; statement 100, at 302,
  // starts the count of the 30 left.
  EXPECT_TRUE(counting(
      "299: warning: bank code '15489' differs from the statement's '12345'"));
  EXPECT_TRUE(counting(
      "302: warning: ... and 30 more like this (differing bank code)"));
  // This kind starts with statement 1, so statement 100 is its 100th and statement 101, at 3 * 101
  // + 1 = 304, is the first not kept: 129 - 100 = 29.
  EXPECT_TRUE(
      counting("304: warning: ... and 29 more like this (statement "
               "that opens before the previous one closes)"));
}

// A short line has to be copied to be padded to 120 characters. Doing so for lines that are then
// left out would let a file full of junk take up memory for nothing.
TEST(ReadStatementFile, ShortLinesLeftOutKeepNoStorage) {
  std::string bytes = file_of({OPEN, ZERO_MOVE}, "\n");
  for (std::size_t i = 0; i < 300; ++i) bytes += "09 short\n";
  bytes += "04 also short\n";
  // The last line has no line feed and is read all the same.
  bytes += CLOSE;
  const StatementFile file = read_statement_file(bytes);
  // Only the one short line that was taken into the statement is held.
  EXPECT_EQ(file.records->padded.size(), 1u);
  ASSERT_EQ(file.statements.size(), 1u);
  EXPECT_EQ(file.statements[0].movements.size(), 2u);
  EXPECT_EQ(file.statements[0].movements[1].line(), 303u);
  // 100 marks and the counting one; the cap holds for short records too.
  EXPECT_EQ(file.left_out.size(), 101u);
}

// The mark is three bytes ahead of the first record. If it were not stepped over, each record cut
// from the raw file would start three bytes early, and the first line of the others would be 123
// characters long.
TEST(ReadStatementFile, AUtf8ByteOrderMarkIsNamedAndReadPast) {
  const std::string BOM = "\xEF\xBB\xBF";
  const std::vector<std::string> records{OPEN, ZERO_MOVE, CLOSE};
  struct Case {
    std::string_view name;
    std::string bytes;
    Framing framing;
  };
  const Case cases[] = {
      {"lf", BOM + file_of(records, "\n"), Framing::Lf},
      {"crlf", BOM + file_of(records, "\r\n"), Framing::CrLf},
      {"raw", BOM + file_of(records), Framing::Raw},
  };
  for (const Case& c : cases) {
    const StatementFile file = read_statement_file(c.bytes);
    EXPECT_EQ(file.framing, c.framing) << c.name;
    EXPECT_EQ(findings_of(file),
              std::vector<std::string>{
                  "1: warning: the file starts with a UTF-8 byte-order mark; "
                  "AFB 120 files have none"})
        << c.name;
    ASSERT_EQ(file.statements.size(), 1u) << c.name;
    // Compared with the whole record, which shows that the mark is neither part of it nor has
    // pushed its end off.
    EXPECT_EQ(file.statements[0].opening.record(), OPEN) << c.name;
    EXPECT_EQ(file.statements[0].closing.line(), 3u) << c.name;
  }
}

// text in UTF-16, each character one byte with a zero byte beside it.
std::string utf16(std::string_view text, bool little_endian) {
  // Enough for the ASCII records used here, whose UTF-16 code unit is the same number as the byte:
  // '0' becomes 30 00 in little-endian order and 00 30 in big-endian order.
  std::string bytes;
  for (const char c : text) {
    if (!little_endian) bytes += '\0';
    bytes += c;
    if (little_endian) bytes += '\0';
  }
  return bytes;
}

// The file is refused as a whole, with no attempt to convert it, and the one finding replaces the
// flood of unknown records it would otherwise give.
TEST(ReadStatementFile, Utf16TextIsNamedAndRefused) {
  const std::string text = file_of({OPEN, ZERO_MOVE, CLOSE}, "\r\n");
  const std::string LITTLE =
      "0: error: the file is UTF-16 text (little-endian); AFB 120 files are "
      "one byte a character";
  const std::string BIG =
      "0: error: the file is UTF-16 text (big-endian); AFB 120 files are one "
      "byte a character";
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string finding;
  };
  // The byte order is found with or without the mark, FF FE or FE FF. Without it, only the side on
  // which the zeros stand can tell.
  const Case cases[] = {
      {"little-endian with its mark", "\xFF\xFE" + utf16(text, true), LITTLE},
      {"big-endian with its mark", "\xFE\xFF" + utf16(text, false), BIG},
      {"little-endian", utf16(text, true), LITTLE},
      {"big-endian", utf16(text, false), BIG},
      {"the mark alone", "\xFF\xFE", LITTLE},
  };
  for (const Case& c : cases) {
    const StatementFile file = read_statement_file(c.bytes);
    EXPECT_EQ(file.framing, Framing::Unknown) << c.name;
    EXPECT_TRUE(file.statements.empty()) << c.name;
    EXPECT_EQ(findings_of(file), std::vector<std::string>{c.finding}) << c.name;
  }
  // Zeros are no text: whole records of them are unknown records.
  const StatementFile zeros = read_statement_file(std::string(240, '\0'));
  // 240 bytes make two whole records, so the framing succeeds. Many zero bytes alone must not be
  // enough for the file to be called UTF-16.
  EXPECT_EQ(zeros.framing, Framing::Raw);
  EXPECT_EQ(findings_of(zeros).front(),
            "0: error: no statement (01 ... 07) in the file");
}

}  // namespace
}  // namespace afb120

namespace afb120 {
namespace {

std::string trimmed(std::string record) {
  // For a record of spaces only, find_last_not_of() returns npos, and npos + 1 wraps to 0, so
  // everything is erased and the result is empty.
  record.erase(record.find_last_not_of(' ') + 1);
  return record;
}

// By line: 1 opening, 2 FIRST, 3 blank, 4 complement X, 5 unknown, 6 complement Y cut short, 7 too
// long, 8 SECOND cut short, 9 complement Z, 10 closing. The walk has to pass over 3, 5 and 7 and
// still give Y to FIRST and Z to SECOND.
TEST(StatementModel, MovementsAndComplementsAreWalkedPastWhatWasSkipped) {
  const std::string bytes = file_of(
      {OPEN, movement("0000000000000{", "FIRST"), "", complement("LIB", "X"),
       account_record("09"), trimmed(complement("LIB", "Y")), ZERO_MOVE + "X",
       trimmed(movement("0000000000000{", "SECOND")), complement("LIB", "Z"),
       CLOSE},
      "\n");
  for (const std::string_view end : {"\n", "\r\n"}) {
    std::string text;
    // Swaps every line feed for the line end under test, so both rounds have the same lines and
    // must give the same results.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      if (bytes[at] == '\n') {
        text += end;
      } else {
        text += bytes[at];
      }
    }
    const StatementFile file = read_statement_file(text);
    ASSERT_EQ(file.statements.size(), 1u) << end.size();
    const MovementList& movements = file.statements[0].movements;
    ASSERT_EQ(movements.size(), 2u);
    // "LINE TEXT" for each complement, so one comparison covers which complements belong to a
    // movement, their order and their line numbers.
    const auto lines = [](const ComplementList& list) {
      std::vector<std::string> out;
      for (const Complement c : list) {
        out.push_back(std::to_string(c.line()) + " " +
                      std::string(trim_trailing_spaces(c.text())));
      }
      return out;
    };
    EXPECT_EQ(movements[0].line(), 2u);
    EXPECT_EQ(trim_trailing_spaces(movements[0].label()), "FIRST");
    EXPECT_EQ(lines(movements[0].complements()),
              (std::vector<std::string>{"4 X", "6 Y"}));
    EXPECT_EQ(movements[1].line(), 8u);
    EXPECT_EQ(trim_trailing_spaces(movements[1].label()), "SECOND");
    EXPECT_EQ(lines(movements[1].complements()),
              std::vector<std::string>{"9 Z"});
    EXPECT_EQ(movements.back().complements().back().line(), 9u);
    EXPECT_EQ(file.statements[0].closing.line(), 10u);
  }
}

// Two short lines whose lengths and line end make 121 bytes look like one
// whole record and its line end, from the first: the walk must cut them
// where the framer did, at the first line feed.
TEST(StatementModel, ShortLinesThatSpanARecordAreWalkedAsTheirLines) {
  const std::string move = movement("0000000000000{", "FIRST");
  const std::string note = complement("LIB", "NOTE");
  for (const std::string_view end : {"\n", "\r\n"}) {
    const std::size_t first = 60;
    // 59 with LF and 58 with CR LF. The first line, its line end and the second line then make
    // exactly 120 bytes, with a line end right after: 60 + 1 + 59 or 60 + 2 + 58.
    const std::size_t second = 120 - first - end.size();
    std::string text = OPEN;
    text += end;
    text += move.substr(0, first);
    text += end;
    text += note.substr(0, second);
    text += end;
    text += CLOSE;
    text += end;
    const StatementFile file = read_statement_file(text);
    ASSERT_EQ(file.statements.size(), 1u) << end.size();
    const MovementList& movements = file.statements[0].movements;
    // The cut takes away the movement's amount, at positions 91 to 104, so the test looks at how
    // the lines are split and not at the findings.
    ASSERT_EQ(movements.size(), 1u) << end.size();
    std::string padded = move.substr(0, first);
    padded.resize(120, ' ');
    // The record must end in padding after its 60 characters. If it were taken as 120 bytes in one
    // piece, it would hold the line end and the complement.
    EXPECT_EQ(movements[0].record(), padded) << end.size();
    const ComplementList complements = movements[0].complements();
    ASSERT_EQ(complements.size(), 1u) << end.size();
    EXPECT_EQ(complements[0].line(), 3u) << end.size();
    EXPECT_EQ(complements[0].record().substr(0, second), note.substr(0, second))
        << end.size();
  }
}

// The position of movement i cannot be computed from i, as the number of complements before it
// varies. Every lookup is checked against lines noted while the file was built.
TEST(StatementModel, AnyMovementIsReachedInAnyOrder) {
  // Two statements: 30 movements, then 200, movement i of the second with
  // i % 3 complements; the labels say which.
  struct Expected {
    std::uint64_t line;
    std::size_t complements;
  };
  std::vector<std::string> records{OPEN};
  for (int i = 0; i < 30; ++i) records.push_back(ZERO_MOVE);
  records.push_back(CLOSE);
  // Opens on the day the first statement closes and with the same balance, so that the two follow
  // on without a warning.
  records.push_back(opening("0000000100000{", "150324"));
  std::vector<Expected> expected;
  for (std::size_t i = 0; i < 200; ++i) {
    // Appended, not concatenated: GCC 12 at -O3 misreads a concatenation
    // with a literal as an overlapping copy (-Wrestrict).
    std::string label = "M";
    label += std::to_string(i);
    records.push_back(movement("0000000000000{", label, "05", "150324"));
    // Taken right after the push, so the size is the record's line number counted from 1. The
    // first movement of this statement is at 34: 32 records of the first statement, then the
    // second opening.
    expected.push_back({records.size(), i % 3});
    for (std::size_t c = 0; c < i % 3; ++c) {
      std::string text = std::to_string(i);
      text += '/';
      text += std::to_string(c);
      // The date has to repeat the movement's, or the complement would be reported as differing
      // from it and upset the number of findings.
      records.push_back(put(complement("LIB", text), 35, "150324"));
    }
  }
  records.push_back(closing("0000000100000{", "160324"));
  struct Case {
    std::string_view name;
    std::string bytes;
    std::size_t findings;  // the byte-order mark's warning
  };
  // One line cut short (and padded back) ends the run of whole lines that
  // the walk steps over by their stride: what lies past it is walked line
  // by line, and a movement whose complements straddle it must not be
  // taken as knowing them.
  const auto with_short_line = [&records](std::size_t at,
                                          std::string_view end) {
    std::vector<std::string> lines = records;
    lines[at] = trimmed(lines[at]);
    return file_of(lines, end);
  };
  // A line counted from 1 used as an index counted from 0 points at the record after it. Movement
  // 100 has 100 % 3 = 1 complement, so that record is its only one.
  const std::size_t halfway = expected[100].line;   // movement 100's complement
  const std::size_t second = expected[0].line - 1;  // the second opening
  const Case cases[] = {
      {"raw", file_of(records), 0},
      {"lf", file_of(records, "\n"), 0},
      {"crlf", file_of(records, "\r\n"), 0},
      {"lf with a short complement halfway", with_short_line(halfway, "\n"), 1},
      {"crlf with a short complement halfway", with_short_line(halfway, "\r\n"),
       1},
      {"lf with a short opening", with_short_line(second, "\n"), 1},
      {"raw after a byte-order mark", "\xEF\xBB\xBF" + file_of(records), 1},
      {"raw with a trailer", file_of(records) + "\r\n\x1A", 0},
  };
  for (const Case& c : cases) {
    const StatementFile file = read_statement_file(c.bytes);
    ASSERT_EQ(file.statements.size(), 2u) << c.name;
    EXPECT_EQ(file.statements[0].movements.size(), 30u) << c.name;
    const MovementList& movements = file.statements[1].movements;
    ASSERT_EQ(movements.size(), 200u) << c.name;
    // Jumps back and forth, including both ends and neighbours such as 64 and 63, so a lookup
    // cannot lean on the one before it having stopped just ahead.
    for (const std::size_t i :
         {std::size_t{199}, std::size_t{150}, std::size_t{3}, std::size_t{64},
          std::size_t{63}, std::size_t{0}, std::size_t{1}, std::size_t{128},
          std::size_t{127}, std::size_t{198}}) {
      const Movement m = movements[i];
      EXPECT_EQ(m.line(), expected[i].line) << c.name << " " << i;
      EXPECT_EQ(trim_trailing_spaces(m.label()),
                std::string("M").append(std::to_string(i)))
          << c.name;
      const ComplementList complements = m.complements();
      ASSERT_EQ(complements.size(), expected[i].complements) << c.name;
      // A movement whose index divides by 3 has no complement, and back() and [0] need one.
      // Otherwise the last text is "i/k" with k one less than the count: 128 % 3 = 2, so "128/1".
      if (!complements.empty()) {
        EXPECT_EQ(trim_trailing_spaces(complements.back().text()),
                  std::to_string(i) + "/" +
                      std::to_string(expected[i].complements - 1))
            << c.name;
        EXPECT_EQ(complements[0].line(), expected[i].line + 1) << c.name;
      }
    }
    std::size_t i = 0;
    // Runs after the lookups on the same list, so whatever those left behind must not disturb a
    // walk from start to end.
    for (const Movement m : movements) {
      EXPECT_EQ(m.line(), expected[i].line) << c.name << " " << i;
      const ComplementList complements = m.complements();
      EXPECT_EQ(complements.size(), expected[i].complements) << c.name << i;
      for (std::size_t k = 0; k < complements.size(); ++k) {
        EXPECT_EQ(complements[k].line(), expected[i].line + 1 + k) << c.name;
      }
      ++i;
    }
    // Catches a walk that stops early, which the checks inside the loop would let through.
    EXPECT_EQ(i, 200u);
    EXPECT_EQ(movements.front().line(), expected[0].line);
    EXPECT_EQ(file.findings.size(), c.findings) << c.name;
  }
}

}  // namespace
}  // namespace afb120

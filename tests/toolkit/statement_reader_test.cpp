// The reader: statements split out of a file, and every finding it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/records.h"
#include "support/statement_files.h"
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
  std::vector<std::string> out;
  for (const Finding& f : file.findings) {
    out.push_back(
        std::to_string(f.line) +
        (f.severity == Severity::Error ? ": error: " : ": warning: ") +
        f.message);
  }
  return out;
}

const std::string OPEN = opening("0000000100000{");   // 10000.00
const std::string CLOSE = closing("0000000100000{");  // 10000.00
const std::string ZERO_MOVE = movement("0000000000000{");

TEST(ReadStatementFile, ReportsEachFindingAtItsLine) {
  struct Case {
    std::string_view name;
    std::vector<std::string> records;
    std::vector<std::string> findings;
  };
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
    const StatementFile file = read_statement_file(file_of(c.records));
    EXPECT_EQ(findings_of(file), c.findings) << c.name;
  }
}

TEST(ReadStatementFile, FindingsComeInLineOrder) {
  // The missing closing balance is found at the end but belongs to line 1.
  const std::string bytes =
      file_of({OPEN, account_record("09"), put(ZERO_MOVE, 3, "99999")}, "\n") +
      "\n";
  EXPECT_EQ(findings_of(read_statement_file(bytes)),
            (std::vector<std::string>{
                "1: error: the statement opened here has no closing balance "
                "(07) before the end of the file",
                "2: error: unknown record code '09'",
                "3: warning: bank code '99999' differs from the statement's "
                "'12345'",
                "4: warning: blank line skipped"}));
}

TEST(ReadStatementFile, EveryCfonbQualifierPassesWithoutFinding) {
  const StatementFile file =
      read_statement_file(file_of(every_qualifier_records(), "\n"));
  EXPECT_TRUE(file.findings.empty()) << findings_of(file)[0];
  ASSERT_EQ(file.statements.size(), 1u);
  ASSERT_EQ(file.statements[0].movements.size(), 1u);
  const ComplementList complements =
      file.statements[0].movements[0].complements();
  ASSERT_EQ(complements.size(), 18u);
  EXPECT_EQ(complements[17].qualifier(), "RUM");
  EXPECT_EQ(complements[17].line(), 20u);
  EXPECT_EQ(complements[17].text(), "TEXT OF RUM" + std::string(59, ' '));
}

TEST(ReadStatementFile, FileWithoutStatementIsAnError) {
  EXPECT_EQ(
      findings_of(read_statement_file("\n\n")),
      (std::vector<std::string>{
          "0: error: no statement (01 ... 07) in the file",
          "1: warning: blank line skipped (2 blank lines in the file, first "
          "at line 1)"}));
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
  ASSERT_EQ(file.statements.size(), 4u);

  const Statement& first = file.statements[0];
  EXPECT_TRUE(first.closed);
  EXPECT_EQ(first.opening.line(), 1u);
  EXPECT_EQ(first.closing.line(), 5u);
  ASSERT_EQ(first.movements.size(), 1u);
  EXPECT_EQ(first.movements[0].label(), "PAYMENT" + std::string(24, ' '));
  ASSERT_EQ(first.movements[0].complements().size(), 2u);
  EXPECT_EQ(first.movements[0].complements()[0].qualifier(), "NPY");
  EXPECT_EQ(first.movements[0].complements()[1].line(), 4u);
  EXPECT_TRUE(reconcile(first).balanced);

  const Statement& second = file.statements[1];
  EXPECT_TRUE(second.movements.empty());
  EXPECT_EQ(second.opening.line(), 7u);
  EXPECT_EQ(iso_date_text(second.closing.date()), "2024-03-03");
  EXPECT_TRUE(reconcile(second).balanced);

  const Statement& jpy = file.statements[2];
  EXPECT_EQ(jpy.opening.currency(), "JPY");
  EXPECT_EQ(amount_text(jpy.opening.amount()), "15000");
  EXPECT_EQ(amount_text(jpy.movements[0].amount()), "-500");
  EXPECT_EQ(amount_text(jpy.closing.amount()), "14500");
  EXPECT_TRUE(reconcile(jpy).balanced)
      << amount_text(reconcile(jpy).difference);

  const Statement& tnd_statement = file.statements[3];
  EXPECT_EQ(tnd_statement.opening.amount().minor, 12345);
  EXPECT_EQ(amount_text(tnd_statement.opening.amount()), "12.345");
  EXPECT_EQ(amount_text(tnd_statement.movements[0].amount()), "0.011");
  EXPECT_EQ(amount_text(tnd_statement.closing.amount()), "12.346");
  const Reconciliation off = reconcile(tnd_statement);
  ASSERT_TRUE(off.computable);
  EXPECT_FALSE(off.balanced);
  EXPECT_EQ(amount_text(off.difference), "-0.010");
}

TEST(ReadStatementFile, MovementFieldsComeFromTheirPositions) {
  // Written by position, not through the layouts that the reader uses.
  std::string record = account_record("04");
  const std::pair<std::size_t, std::string_view> fields[] = {
      {33, "B1"},
      {35, "070420"},
      {43, "080420"},
      {49, "PRLV SEPA ONLINE SAS"},
      {82, "0001692"},
      {91, "0000000000227R"},
      {105, "REF-16-CHARS-XYZ"}};
  for (const auto& [position, text] : fields) {
    record = put(record, position, text);
  }
  const StatementFile file =
      read_statement_file(file_of({opening("0000000100000{", "010420"), record,
                                   closing("0000000099772A", "300420")}));
  EXPECT_TRUE(file.findings.empty()) << findings_of(file)[0];
  ASSERT_EQ(file.statements.size(), 1u);
  ASSERT_EQ(file.statements[0].movements.size(), 1u);
  const Movement m = file.statements[0].movements[0];
  EXPECT_EQ(m.line(), 2u);
  EXPECT_EQ(m.code(), "04");
  EXPECT_EQ(m.bank_code(), "12345");
  EXPECT_EQ(m.branch_code(), "00011");
  EXPECT_EQ(m.currency(), "EUR");
  EXPECT_EQ(m.decimals_field(), '2');
  EXPECT_EQ(m.account_number(), "00012345678");
  EXPECT_EQ(m.operation_code(), "B1");
  EXPECT_EQ(iso_date_text(m.operation_date()), "2020-04-07");
  EXPECT_EQ(iso_date_text(m.value_date()), "2020-04-08");
  EXPECT_EQ(trim_trailing_spaces(m.label()), "PRLV SEPA ONLINE SAS");
  EXPECT_EQ(m.entry_number(), "0001692");
  EXPECT_EQ(m.reference(), "REF-16-CHARS-XYZ");
  EXPECT_EQ(m.amount().minor, -2279);
  EXPECT_EQ(amount_text(m.amount()), "-22.79");
}

}  // namespace
}  // namespace afb120

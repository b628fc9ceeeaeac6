// SPDX-License-Identifier: MIT
// The camt.053 reader itself: what each part of a Stmt becomes in the
// records it writes, and each finding at the line of its element.
#include "toolkit/camt_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace afb120 {
namespace {

constexpr std::string_view FRENCH_IBAN = "FR7630004008230001234567819";

std::string account(std::string_view iban) {
  return "<Acct><Id><IBAN>" + std::string(iban) +
         "</IBAN></Id><Ccy>EUR</Ccy></Acct>\n";
}

std::string balance(std::string_view type, std::string_view amount,
                    std::string_view date = "2024-03-01") {
  return "<Bal><Tp><CdOrPrtry><Cd>" + std::string(type) +
         "</Cd></CdOrPrtry></Tp>\n<Amt Ccy=\"EUR\">" + std::string(amount) +
         "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>" + std::string(date) +
         "</Dt></Dt></Bal>\n";
}

// An entry of amount and sign, booked on 2024-03-05, with what follows its
// dates (BkTxCd, NtryDtls, AddtlNtryInf...) as inner.
std::string entry(std::string_view amount, std::string_view sign,
                  std::string_view inner = "") {
  return "<Ntry>\n<Amt Ccy=\"EUR\">" + std::string(amount) +
         "</Amt>\n<CdtDbtInd>" + std::string(sign) +
         "</CdtDbtInd>\n<BookgDt><Dt>2024-03-05</Dt></BookgDt>\n" +
         std::string(inner) + "</Ntry>\n";
}

// A camt.053.001.08 document of one Stmt, whose content is body.
std::string document(std::string_view body,
                     std::string_view message = "camt.053.001.08") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:" +
         std::string(message) + "\">\n<BkToCstmrStmt>\n<Stmt>\n" +
         std::string(body) + "</Stmt>\n</BkToCstmrStmt>\n</Document>\n";
}

// A statement of FRENCH_IBAN opening at 1000.00 with entries, closing at
// closing.
std::string statement(std::string_view entries, std::string_view closing) {
  return document(account(FRENCH_IBAN) + balance("OPBD", "1000.00") +
                  balance("CLBD", closing, "2024-03-15") +
                  std::string(entries));
}

// The line of the first occurrence of needle in text.
std::uint64_t line_of(std::string_view text, std::string_view needle) {
  const std::size_t at = text.find(needle);
  EXPECT_NE(at, std::string_view::npos) << needle;
  return 1 + static_cast<std::uint64_t>(std::count(
                 text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at),
                 '\n'));
}

// The value kept aside under key for record, or "(none)".
std::string side_value(const StatementFile& file, const Record& record,
                       std::string_view key) {
  if (file.camt == nullptr) return "(no side table)";
  const std::vector<CamtValue>* values = file.camt->find(record);
  if (values == nullptr) return "(none)";
  for (const CamtValue& v : *values) {
    if (v.key == key) return v.value;
  }
  return "(none)";
}

// "QQQ text" of each complement of movement, the text's trailing spaces cut.
std::vector<std::string> complements_of(const Movement& movement) {
  std::vector<std::string> out;
  for (const Complement c : movement.complements()) {
    std::string text(c.text());
    text.erase(text.find_last_not_of(' ') + 1);
    out.push_back(std::string(c.qualifier()) + " " + text);
  }
  return out;
}

bool has_error(const StatementFile& file) {
  return std::any_of(
      file.findings.begin(), file.findings.end(),
      [](const Finding& f) { return f.severity == Severity::Error; });
}

std::string findings_text(const StatementFile& file) {
  std::string out;
  for (const Finding& f : file.findings) {
    out += std::to_string(f.line) + ": " + f.message + "\n";
  }
  return out;
}

TEST(CamtReader, AccountGivesTheRibOfAFrenchIbanAndKeepsAnyOtherWhole) {
  struct Case {
    std::string_view name;
    std::string account;
    std::string_view bank, branch, number;
    std::string_view kept;        // the side table's "account"
    std::string_view not_french;  // its "account_not_french"
  };
  const Case cases[] = {
      {"FR IBAN", account(FRENCH_IBAN), "30004", "00823", "00012345678",
       FRENCH_IBAN, "(none)"},
      {"MC IBAN", account("MC5811222000010123456789030"), "11222", "00001",
       "01234567890", "MC5811222000010123456789030", "(none)"},
      {"German IBAN: its parts as far as the zones go",
       account("DE89370400440532013000"), "37040", "04405", "32013000",
       "DE89370400440532013000", "true"},
      {"Othr/Id",
       "<Acct><Id><Othr><Id>ACCOUNT-42</Id></Othr></Id><Ccy>EUR</Ccy>"
       "</Acct>\n",
       "ACCOU", "NT-42", "", "ACCOUNT-42", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatementFile file = read_camt053_file(document(
        c.account + balance("OPBD", "10.00") + balance("CLBD", "10.00")));
    ASSERT_EQ(file.statements.size(), 1u) << findings_text(file);
    EXPECT_FALSE(has_error(file)) << findings_text(file);
    const Balance& opening = file.statements[0].opening;
    EXPECT_EQ(opening.bank_code(), c.bank);
    EXPECT_EQ(opening.branch_code(), c.branch);
    std::string number(opening.account_number());
    number.erase(number.find_last_not_of(' ') + 1);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(side_value(file, opening, "account"), c.kept);
    EXPECT_EQ(side_value(file, opening, "account_not_french"), c.not_french);
  }
}

TEST(CamtReader, OpeningBalanceIsOpbdElsePrcd) {
  // OPBD wins over a PRCD written before it.
  const std::string both =
      document(account(FRENCH_IBAN) + balance("PRCD", "5.00", "2024-02-29") +
               balance("OPBD", "7.00", "2024-03-01") + balance("CLBD", "7.00"));
  const StatementFile file = read_camt053_file(both);
  ASSERT_EQ(file.statements.size(), 1u) << findings_text(file);
  EXPECT_EQ(file.statements[0].opening.amount().minor, 700);
  EXPECT_EQ(file.statements[0].opening.date_field(), "010324");
  EXPECT_EQ(file.statements[0].opening.line(), line_of(both, "OPBD"));

  const std::string previous =
      document(account(FRENCH_IBAN) + balance("PRCD", "5.00", "2024-02-29") +
               balance("CLBD", "5.00"));
  const StatementFile read = read_camt053_file(previous);
  ASSERT_EQ(read.statements.size(), 1u) << findings_text(read);
  EXPECT_FALSE(has_error(read)) << findings_text(read);
  EXPECT_EQ(read.statements[0].opening.amount().minor, 500);
  EXPECT_EQ(read.statements[0].opening.date_field(), "290224");
}

TEST(CamtReader, BatchIsOneMovementPerTxDtlsOnlyWhenTheyAddUp) {
  const std::string split = statement(
      entry("200.00", "CRDT",
            "<NtryDtls>\n"
            "<TxDtls><Amt Ccy=\"EUR\">150.00</Amt>"
            "<RltdPties><Dbtr><Pty><Nm>ACME</Nm></Pty></Dbtr></RltdPties>"
            "</TxDtls>\n"
            "<TxDtls><Amt Ccy=\"EUR\">50.00</Amt>"
            "<RltdPties><Dbtr><Pty><Nm>OTHER CO</Nm></Pty></Dbtr>"
            "</RltdPties></TxDtls>\n"
            "</NtryDtls>\n"),
      "1200.00");
  const StatementFile file = read_camt053_file(split);
  ASSERT_EQ(file.statements.size(), 1u);
  EXPECT_FALSE(has_error(file)) << findings_text(file);
  const MovementList& movements = file.statements[0].movements;
  ASSERT_EQ(movements.size(), 2u);
  EXPECT_EQ(movements[0].amount().minor, 15000);
  EXPECT_EQ(movements[1].amount().minor, 5000);
  EXPECT_EQ(complements_of(movements[0]), std::vector<std::string>{"NPY ACME"});
  EXPECT_EQ(complements_of(movements[1]),
            std::vector<std::string>{"NPY OTHER CO"});
  // Each movement is shown on the line of its own TxDtls.
  EXPECT_EQ(file.records->shown_line(movements[1].line()),
            line_of(split, "<TxDtls><Amt Ccy=\"EUR\">50.00"));

  std::string apart = split;
  apart.replace(apart.find("50.00</Amt>"), 5, "40.00");
  const StatementFile whole = read_camt053_file(apart);
  ASSERT_EQ(whole.statements.size(), 1u);
  ASSERT_EQ(whole.statements[0].movements.size(), 1u);
  EXPECT_EQ(whole.statements[0].movements[0].amount().minor, 20000);
  EXPECT_NE(findings_text(whole).find(
                std::to_string(line_of(apart, "<Ntry>")) +
                ": the 2 TxDtls of this batch do not add up to its Amt"),
            std::string::npos)
      << findings_text(whole);
}

TEST(CamtReader, DatesComeFromDtOrDtTm) {
  const std::string text = statement(
      "<Ntry>\n<Amt Ccy=\"EUR\">1.00</Amt>\n<CdtDbtInd>CRDT</CdtDbtInd>\n"
      "<BookgDt><DtTm>2024-03-05T10:00:00+01:00</DtTm></BookgDt>\n"
      "<ValDt><Dt>2024-03-06</Dt></ValDt>\n</Ntry>\n"
      "<Ntry>\n<Amt Ccy=\"EUR\">1.00</Amt>\n<CdtDbtInd>CRDT</CdtDbtInd>\n"
      "<BookgDt><Dt>2024-03-07</Dt></BookgDt>\n</Ntry>\n",
      "1002.00");
  const StatementFile file = read_camt053_file(text);
  ASSERT_EQ(file.statements.size(), 1u);
  EXPECT_FALSE(has_error(file)) << findings_text(file);
  const MovementList& movements = file.statements[0].movements;
  ASSERT_EQ(movements.size(), 2u);
  EXPECT_EQ(movements[0].operation_date_field(), "050324");
  EXPECT_EQ(movements[0].value_date_field(), "060324");
  // No ValDt: the booking date stands for it.
  EXPECT_EQ(movements[1].operation_date_field(), "070324");
  EXPECT_EQ(movements[1].value_date_field(), "070324");
}

TEST(CamtReader, BankTransactionCodeGoesBackToTheCfonbCode) {
  struct Case {
    std::string_view name;
    std::string_view sign;
    std::string bktxcd;
    std::string_view code;
  };
  auto domain = [](std::string_view family, std::string_view sub) {
    return "<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>" + std::string(family) +
           "</Cd><SubFmlyCd>" + std::string(sub) +
           "</SubFmlyCd></Fmly></Domn></BkTxCd>\n";
  };
  const Case cases[] = {
      {"SEPA direct debit paid", "DBIT", domain("RDDT", "ESDD"), "B1"},
      {"SEPA transfer sent", "DBIT", domain("ICDT", "ESCT"), "06"},
      {"SEPA transfer received", "CRDT", domain("RCDT", "ESCT"), "05"},
      {"known family, unknown sub-family: the family's first code", "DBIT",
       domain("ICDT", "ZZZZ"), "06"},
      {"CFONB Prtry wins over Domn", "CRDT",
       "<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RCDT</Cd><SubFmlyCd>ESCT"
       "</SubFmlyCd></Fmly></Domn><Prtry><Cd>18</Cd><Issr>CFONB</Issr>"
       "</Prtry></BkTxCd>\n",
       "18"},
      {"unknown domain: blank", "CRDT",
       "<BkTxCd><Domn><Cd>XTND</Cd><Fmly><Cd>NTAV</Cd><SubFmlyCd>NTAV"
       "</SubFmlyCd></Fmly></Domn></BkTxCd>\n",
       "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool credit = c.sign == "CRDT";
    const StatementFile file = read_camt053_file(statement(
        entry("1.00", c.sign, c.bktxcd), credit ? "1001.00" : "999.00"));
    ASSERT_EQ(file.statements.size(), 1u);
    ASSERT_EQ(file.statements[0].movements.size(), 1u);
    EXPECT_EQ(file.statements[0].movements[0].operation_code(), c.code)
        << findings_text(file);
  }
}

TEST(CamtReader, PartiesReferencesMandateAndExchangeGoToTheirComplements) {
  const std::string text = statement(
      entry("80.00", "DBIT",
            "<NtryDtls><TxDtls>\n"
            "<Refs><EndToEndId>E2E-77</EndToEndId><MndtId>RUM-2024-1</MndtId>"
            "</Refs>\n"
            "<AmtDtls><InstdAmt><Amt Ccy=\"USD\">86.40</Amt>"
            "<CcyXchg><SrcCcy>USD</SrcCcy><TrgtCcy>EUR</TrgtCcy>"
            "<XchgRate>0.9259</XchgRate></CcyXchg></InstdAmt></AmtDtls>\n"
            "<RltdPties>\n"
            "<Dbtr><Pty><Nm>SOCIETE DUPONT</Nm></Pty></Dbtr>\n"
            "<Cdtr><Pty><Nm>EDF</Nm><Id><PrvtId><Othr><Id>FR72ZZZ123456</Id>"
            "<SchmeNm><Prtry>SEPA</Prtry></SchmeNm></Othr></PrvtId></Id>"
            "</Pty></Cdtr>\n"
            "<CdtrAcct><Id><IBAN>" +
                std::string(FRENCH_IBAN) +
                "</IBAN></Id></CdtrAcct>\n"
                "</RltdPties>\n"
                "</TxDtls></NtryDtls>\n"
                "<AddtlNtryInf>PRLV SEPA EDF</AddtlNtryInf>\n"),
      "920.00");
  const StatementFile file = read_camt053_file(text);
  ASSERT_EQ(file.statements.size(), 1u);
  EXPECT_FALSE(has_error(file)) << findings_text(file);
  ASSERT_EQ(file.statements[0].movements.size(), 1u);
  const Movement m = file.statements[0].movements[0];
  std::string label(m.label());
  label.erase(label.find_last_not_of(' ') + 1);
  EXPECT_EQ(label, "PRLV SEPA EDF");
  EXPECT_EQ(m.amount().minor, -8000);
  const std::string half(35 - 6, ' ');
  EXPECT_EQ(complements_of(m),
            (std::vector<std::string>{
                "RCN E2E-77",
                "RUM RUM-2024-1",
                "NPY SOCIETE DUPONT",
                "NBE EDF",
                "IBE FR72ZZZ123456" + std::string(35 - 13, ' ') + "SEPA",
                "CBE " + std::string(FRENCH_IBAN),
                // Currency, its decimals, 14 digits, the rate's decimals
                // and 11 digits.
                "MMO USD200000000008640"
                "04"
                "00000009259",
            }));
  // Each complement is shown on the line of the element it came from.
  const std::uint64_t expected[] = {
      line_of(text, "<Refs>"),   line_of(text, "<Refs>"),
      line_of(text, "<Dbtr>"),   line_of(text, "<Cdtr>"),
      line_of(text, "<Cdtr>"),   line_of(text, "<CdtrAcct>"),
      line_of(text, "<AmtDtls>")};
  std::size_t i = 0;
  for (const Complement c : m.complements()) {
    ASSERT_LT(i, std::size(expected));
    EXPECT_EQ(file.records->shown_line(c.line()), expected[i]) << c.qualifier();
    ++i;
  }
}

// Each finding, with the line of the element it names.
TEST(CamtReader, EachFindingNamesItsElementsLine) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view at;       // the fixture's text on the finding's line
    std::string_view message;  // the finding's message begins so
  };
  const std::string ok_balances =
      balance("OPBD", "1000.00") + balance("CLBD", "1000.00");
  const Case cases[] = {
      {"no account", document("<Acct><Ccy>EUR</Ccy></Acct>\n" + ok_balances),
       "<Acct>", "Stmt has no account"},
      {"no closing balance",
       document(account(FRENCH_IBAN) + balance("OPBD", "1000.00")), "<Stmt>",
       "Stmt has no closing balance"},
      {"no opening balance",
       document(account(FRENCH_IBAN) + balance("CLBD", "1000.00")), "<Stmt>",
       "Stmt has no opening balance"},
      {"entry without Amt",
       statement("<Ntry>\n<CdtDbtInd>CRDT</CdtDbtInd>\n"
                 "<BookgDt><Dt>2024-03-05</Dt></BookgDt>\n</Ntry>\n",
                 "1000.00"),
       "<Ntry>", "Ntry has no Amt"},
      {"entry without CdtDbtInd",
       statement("<Ntry>\n<Amt Ccy=\"EUR\">0.00</Amt>\n"
                 "<BookgDt><Dt>2024-03-05</Dt></BookgDt>\n</Ntry>\n",
                 "1000.00"),
       "<Ntry>", "Ntry has no CdtDbtInd"},
      {"entry without a booking date",
       statement("<Ntry>\n<Amt Ccy=\"EUR\">0.00</Amt>\n"
                 "<CdtDbtInd>CRDT</CdtDbtInd>\n</Ntry>\n",
                 "1000.00"),
       "<Ntry>", "Ntry has no BookgDt"},
      {"a date that is none",
       statement("<Ntry>\n<Amt Ccy=\"EUR\">0.00</Amt>\n"
                 "<CdtDbtInd>CRDT</CdtDbtInd>\n"
                 "<BookgDt>\n<Dt>05/03/2024</Dt></BookgDt>\n</Ntry>\n",
                 "1000.00"),
       "<Dt>05/03/2024", "date '05/03/2024' is not a date"},
      {"more decimals than the currency has",
       statement(entry("0.001", "CRDT"), "1000.00"), "0.001",
       "Amt '0.001' has 3 decimals; EUR has 2"},
      {"another currency without CcyXchg",
       statement("<Ntry>\n<Amt Ccy=\"USD\">0.00</Amt>\n"
                 "<CdtDbtInd>CRDT</CdtDbtInd>\n"
                 "<BookgDt><Dt>2024-03-05</Dt></BookgDt>\n</Ntry>\n",
                 "1000.00"),
       "Ccy=\"USD\"", "Amt in USD on an account in EUR, with no CcyXchg"},
      {"not XML", "<?xml version=\"1.0\"?>\n<Document>\n<Stmt>\n</Document>\n",
       "</Document>", "not XML: "},
      {"another ISO 20022 message",
       document(account(FRENCH_IBAN) + ok_balances, "camt.052.001.08"),
       "<Document", "an ISO 20022 camt.052.001.08 message, not a camt.053"},
      {"XML of no ISO 20022 message", "<?xml version=\"1.0\"?>\n\n<html/>\n",
       "<html/>", "XML, not a camt.053 document: its root element is <html>"},
      {"TxsSummry counting other entries",
       statement("<TxsSummry>\n<TtlNtries>\n<NbOfNtries>3</NbOfNtries>"
                 "<Sum>1.00</Sum></TtlNtries></TxsSummry>\n" +
                     entry("1.00", "CRDT"),
                 "1001.00"),
       "<NbOfNtries>",
       "TxsSummry/TtlNtries/NbOfNtries says '3', the "
       "statement has 1 entries"},
      {"TxsSummry summing otherwise",
       statement("<TxsSummry>\n<TtlNtries><NbOfNtries>1</NbOfNtries>\n"
                 "<Sum>2.00</Sum></TtlNtries></TxsSummry>\n" +
                     entry("1.00", "CRDT"),
                 "1001.00"),
       "<Sum>", "TxsSummry/TtlNtries/Sum says '2.00', the entries add up to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatementFile file = read_camt053_file(c.text);
    const std::uint64_t line = line_of(c.text, c.at);
    const bool found = std::any_of(
        file.findings.begin(), file.findings.end(), [&](const Finding& f) {
          return f.line == line && std::string_view(f.message).substr(
                                       0, c.message.size()) == c.message;
        });
    EXPECT_TRUE(found) << "expected at line " << line << ": " << c.message
                       << "\nfound:\n"
                       << findings_text(file);
  }
}

TEST(CamtReader, AWellFormedStatementHasNoFinding) {
  // The cases above fail for their fault alone: their base reads clean.
  const StatementFile file =
      read_camt053_file(statement(entry("1.00", "CRDT"), "1001.00"));
  EXPECT_TRUE(file.findings.empty()) << findings_text(file);
  ASSERT_EQ(file.statements.size(), 1u);
  EXPECT_EQ(file.statements[0].closing.amount().minor, 100100);
  EXPECT_EQ(file.camt->message, "camt.053.001.08");
}

}  // namespace
}  // namespace afb120

// SPDX-License-Identifier: MIT
// The camt.053 document: identifiers, balances, amounts, entries, codes,
// complements and totals, read back with XPath.
#include "export/camt053.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/camt053_checks.h"
#include "support/statement_builders.h"
#include "toolkit/bank_transaction_codes.h"

namespace afb120 {
namespace {

using testing::complement;
using testing::movement;
using testing::MovementRecords;
using testing::statement;
using testing::StatementRecords;

// Has write_camt053 turn statements built in memory into XML and compares what XPath reads back
// with values written out by hand. Document tests pass through write_and_parse, which fills a
// Parsed, and then query it with at() and count(). A fatal assertion in that helper ends the
// helper but not the test, so callers assert loaded before they query. The fixed creation time
// keeps identifiers comparable between runs. Refusals and failed writes are tested by calling the
// writer directly, and the BIC check and the table of bank transaction codes have tests of their
// own.
constexpr CreationTime CREATED{2026, 1, 17, 6, 30, 5};

// The country decides the IBAN's prefix and check digits; the bank details in the records stay the
// same.
Camt053Options options_for(Camt053Version version,
                           IbanCountry country = IbanCountry::Fr) {
  Camt053Options options;
  options.version = version;
  options.country = country;
  options.created = CREATED;
  return options;
}

// Owned by the test and filled through a pointer, because a pugi::xml_document cannot be copied.
// The written text is kept beside the tree for checks that need the raw bytes.
struct Parsed {
  Camt053Document document;
  pugi::xml_document xml;
  // Set last, after both assertions in write_and_parse have passed.
  bool loaded = false;
};

// Writes and parses back; a document that does not parse fails the test.
void write_and_parse(const std::vector<Statement>& statements,
                     const Camt053Options& options, Parsed* parsed) {
  parsed->document = write_camt053(statements, options);
  // ASSERT returns from the enclosing function, which must therefore be void; this is why the
  // outcome is passed on through loaded.
  ASSERT_EQ(parsed->document.status, Status::ok) << parsed->document.error;
  // load_string reads up to the first NUL, so a NUL byte left in the document would cut it short
  // and make the parse fail.
  const pugi::xml_parse_result result =
      parsed->xml.load_string(parsed->document.xml.c_str());
  ASSERT_TRUE(result) << result.description();
  parsed->loaded = true;
}

// The text of an element or the value of an attribute; "<none>" when absent.
std::string at(const pugi::xml_document& xml, const std::string& path) {
  // When several nodes match, this gives the first in document order; paths that mean another one
  // carry an index.
  const pugi::xpath_node found = xml.select_node(path.c_str());
  if (!found) return "<none>";
  // Tested before the node, because for an attribute match node() is empty and its text would read
  // as "".
  if (found.attribute()) return found.attribute().value();
  return found.node().text().get();
}

std::size_t count(const pugi::xml_document& xml, const std::string& path) {
  return xml.select_nodes(path.c_str()).size();
}

TEST(CamtAmountText, UnsignedWithTheRecordsOwnDecimals) {
  // The expected text has no sign, since the message carries the direction in CdtDbtInd. The whole
  // part has at least one digit, so 5 at 3 decimals is "0.005"; trailing zeros stay, so 1000 at 3
  // is "1.000"; at 0 decimals there is no point.
  struct Case {
    std::int64_t minor;
    int decimals;
    std::string_view text;
  };
  constexpr Case cases[] = {
      {123450, 2, "1234.50"},
      {-123450, 2, "1234.50"},
      {0, 2, "0.00"},
      {-1, 2, "0.01"},
      {7, 0, "7"},
      {-1500, 0, "1500"},
      {5, 3, "0.005"},
      {-12345, 3, "12.345"},
      {1000, 3, "1.000"},
      {99999, 5, "0.99999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camt_amount_text({c.minor, c.decimals, true}), c.text)
        << c.minor << " at " << c.decimals;
  }
}

TEST(CamtDocument, GroupHeaderStatementAndAccount) {
  Parsed p;
  write_and_parse({statement(150000, {movement(2, "05", 2500, "VIR")}, 152500)},
                  options_for(Camt053Version::V02), &p);
  ASSERT_TRUE(p.loaded);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // declaration comes first.
  EXPECT_EQ(
      p.document.xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0),
      0u);
  EXPECT_STREQ(p.xml.child("Document").attribute("xmlns").value(),
               "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02");
  const std::string message_id =
      at(p.xml, "/Document/BkToCstmrStmt/GrpHdr/MsgId");
  // The 22 characters are "AFB120-", the 14 digits of the creation time and a hyphen. The eight
  // that follow depend on the records.
  EXPECT_EQ(message_id.substr(0, 22), "AFB120-20260117063005-");
  EXPECT_EQ(message_id.size(), 30u);
  EXPECT_EQ(at(p.xml, "//GrpHdr/CreDtTm"), "2026-01-17T06:30:05");
  // The 27 characters of the IBAN, the closing day as 260131 and the ordinal 01 make 35, the
  // longest identifier the schema takes.
  EXPECT_EQ(at(p.xml, "//Stmt/Id"), "FR763000400823000123456781926013101");
  EXPECT_EQ(at(p.xml, "//Stmt/CreDtTm"), "2026-01-17T06:30:05");
  EXPECT_EQ(at(p.xml, "//Stmt/Acct/Id/IBAN"), "FR7630004008230001234567819");
  EXPECT_EQ(at(p.xml, "//Stmt/Acct/Ccy"), "EUR");
  EXPECT_EQ(at(p.xml, "//Stmt/Bal[1]/Tp/CdOrPrtry/Cd"), "OPBD");
  EXPECT_EQ(at(p.xml, "//Stmt/Bal[1]/Amt"), "1500.00");
  EXPECT_EQ(at(p.xml, "//Stmt/Bal[1]/Amt/@Ccy"), "EUR");
  EXPECT_EQ(at(p.xml, "//Stmt/Bal[1]/CdtDbtInd"), "CRDT");
  EXPECT_EQ(at(p.xml, "//Stmt/Bal[1]/Dt/Dt"), "2025-12-31");
  EXPECT_EQ(at(p.xml, "//Stmt/Bal[2]/Tp/CdOrPrtry/Cd"), "CLBD");
  EXPECT_EQ(at(p.xml, "//Stmt/Bal[2]/Amt"), "1525.00");
  EXPECT_EQ(at(p.xml, "//Stmt/Bal[2]/Dt/Dt"), "2026-01-31");
}

// The identifier must depend on the input and the creation time alone, so that writing the same
// file again gives the same message.
TEST(CamtDocument, MessageIdIsRepeatableAndFollowsTheRecords) {
  const Camt053Options options = options_for(Camt053Version::V02);
  const StatementRecords first =
      statement(100, {movement(2, "05", 1, "A")}, 101);
  StatementRecords changed = first;
  // Only the raw record changes, none of the parsed fields, so a different identifier shows that
  // it is derived from the record's bytes.
  changed.movements[0].header.record[88] = 'B';  // one byte of the record
  const Camt053Document a = write_camt053({first}, options);
  const Camt053Document again = write_camt053({first}, options);
  const Camt053Document b = write_camt053({changed}, options);
  pugi::xml_document xa, xagain, xb;
  ASSERT_TRUE(xa.load_string(a.xml.c_str()));
  ASSERT_TRUE(xagain.load_string(again.xml.c_str()));
  ASSERT_TRUE(xb.load_string(b.xml.c_str()));
  // The whole documents are compared, which rules out a clock reading or other per-run value
  // anywhere in them.
  EXPECT_EQ(a.xml, again.xml);
  EXPECT_NE(at(xa, "//MsgId"), at(xb, "//MsgId"));
  // The creation time is the same in both, so the identifiers part only after their first 22
  // characters.
  EXPECT_EQ(at(xa, "//MsgId").substr(0, 22), at(xb, "//MsgId").substr(0, 22));
}

TEST(CamtDocument, StatementsInFileOrderWithUniqueIds) {
  // With no movements the closing balance has to equal the opening one.
  StatementRecords second = statement(50000, {}, 50000);
  // This account number holds a letter. In the RIB key M counts as 4, and with the bank and branch
  // codes below the key comes to 06.
  second.opening.header.account_number = "0500013M026";
  second.opening.header.bank_code = "20041";
  second.opening.header.branch_code = "01005";
  // Same account and closing day as the first statement, with another account's statement between
  // them.
  const Statement same_day_again = statement(152500, {}, 152500);
  Parsed p;
  write_and_parse({statement(150000, {movement(2, "05", 2500, "VIR")}, 152500),
                   second, same_day_again},
                  options_for(Camt053Version::V02), &p);
  ASSERT_TRUE(p.loaded);
  ASSERT_EQ(count(p.xml, "//Stmt"), 3u);
  EXPECT_EQ(at(p.xml, "//Stmt[1]/Id"), "FR763000400823000123456781926013101");
  // A different account starts its own count at 01.
  EXPECT_EQ(at(p.xml, "//Stmt[2]/Id"), "FR1420041010050500013M0260626013101");
  EXPECT_EQ(at(p.xml, "//Stmt[2]/Acct/Id/IBAN"), "FR1420041010050500013M02606");
  // The ordinal goes up to 02 although the two statements are not neighbours, so the count is kept
  // by account and day and not by position.
  EXPECT_EQ(at(p.xml, "//Stmt[3]/Id"), "FR763000400823000123456781926013102");
  EXPECT_EQ(at(p.xml, "//Stmt[1]/Bal[1]/Amt"), "1500.00");
  EXPECT_EQ(at(p.xml, "//Stmt[3]/Bal[1]/Amt"), "1525.00");
}

TEST(CamtDocument, MonacoAndAccountsWithoutRib) {
  Parsed monaco;
  write_and_parse({statement(0, {}, 0)},
                  options_for(Camt053Version::V02, IbanCountry::Mc), &monaco);
  ASSERT_TRUE(monaco.loaded);
  // The same bank, branch, account and RIB key as the French IBAN; with the country letters MC the
  // check digits become 58 instead of 76.
  EXPECT_EQ(at(monaco.xml, "//Acct/Id/IBAN"), "MC5830004008230001234567819");

  // Lower-case letters have no RIB digit: the account goes as it is.
  StatementRecords odd = statement(0, {}, 0);
  odd.opening.header.account_number = "0001234567x";
  Parsed other;
  write_and_parse({odd}, options_for(Camt053Version::V02), &other);
  ASSERT_TRUE(other.loaded);
  EXPECT_EQ(at(other.xml, "//Acct/Id/IBAN"), "<none>");
  // Without a RIB key there is no IBAN, so bank code, branch code and account number are joined as
  // they stand and written under Othr.
  EXPECT_EQ(at(other.xml, "//Acct/Id/Othr/Id"), "30004008230001234567x");
  // The statement's identifier uses the same 21 characters in place of the IBAN, followed by the
  // day 260131 and the ordinal 01.
  EXPECT_EQ(at(other.xml, "//Stmt/Id"), "30004008230001234567x26013101");
}

TEST(CamtDocument, PeriodRunsFromTheOpeningDayToTheClosingDay) {
  // Without a closing balance there is no closing day, so the period of this statement is the
  // opening day alone, from its first second to its last.
  StatementRecords unclosed = statement(0, {}, 0);
  unclosed.closed = false;  // a file forced through
  for (Camt053Version version : {Camt053Version::V02, Camt053Version::V08}) {
    Parsed p;
    write_and_parse({statement(0, {}, 0), unclosed}, options_for(version), &p);
    ASSERT_TRUE(p.loaded);
    // The start is the date of the opening balance itself, not the day after it.
    EXPECT_EQ(at(p.xml, "//Stmt[1]/FrToDt/FrDtTm"), "2025-12-31T00:00:00");
    EXPECT_EQ(at(p.xml, "//Stmt[1]/FrToDt/ToDtTm"), "2026-01-31T23:59:59");
    EXPECT_EQ(at(p.xml, "//Stmt[2]/FrToDt/ToDtTm"), "2025-12-31T23:59:59");
  }
}

TEST(CamtDocument, ServicerIsTheBicGivenOrTheBankCode) {
  // The path is part of the case because the element for a BIC is named BIC in version 02 and
  // BICFI in version 08.
  struct Case {
    Camt053Version version;
    std::string bic;
    std::string path, value;
  };
  const Case cases[] = {
      {Camt053Version::V02, "", "//Acct/Svcr/FinInstnId/Othr/Id", "30004"},
      {Camt053Version::V08, "", "//Acct/Svcr/FinInstnId/Othr/Id", "30004"},
      {Camt053Version::V02, "BNPAFRPPXXX", "//Acct/Svcr/FinInstnId/BIC",
       "BNPAFRPPXXX"},
      {Camt053Version::V08, "AGRIFRPP", "//Acct/Svcr/FinInstnId/BICFI",
       "AGRIFRPP"},
  };
  for (const Case& c : cases) {
    Camt053Options options = options_for(c.version);
    options.bic = c.bic;
    Parsed p;
    write_and_parse({statement(0, {}, 0)}, options, &p);
    ASSERT_TRUE(p.loaded);
    EXPECT_EQ(at(p.xml, c.path), c.value) << c.bic;
    // Exactly one child: a given BIC replaces the bank code and is not written beside it.
    EXPECT_EQ(count(p.xml, "//Acct/Svcr/FinInstnId/*"), 1u) << c.bic;
  }
}

// One rule serves both versions, so a BIC is accepted only if either schema would take it.
TEST(Camt053Bic, BothVersionsPatterns) {
  // Eight or eleven characters; digits may stand in the branch part and, as in AGRIFRP2, in the
  // eighth place.
  for (std::string_view bic :
       {"BNPAFRPP", "BNPAFRPPXXX", "SOGEFRPP123", "AGRIFRP2"}) {
    EXPECT_TRUE(is_camt053_bic(bic)) << bic;
  }
  // Among these are wrong lengths, lower case, digits where the country letters belong, a 1 in the
  // seventh place, the letter O in the eighth and a hyphen in the branch.
  for (std::string_view bic :
       {"", "BNPAFRP", "BNPAFRPPXX", "bnpafrpp", "BNPA12PP", "BNPAFR1P",
        "BNPAFRPO", "BNPAFRPP-XX", "BNPAFRPPXXXX"}) {
    EXPECT_FALSE(is_camt053_bic(bic)) << bic;
  }
}

TEST(CamtDocument, SignAndDecimalsOfBalancesAndEntries) {
  struct Case {
    int decimals;
    std::string_view currency;
    std::int64_t opening, entry;
    std::string_view opening_text, opening_sign, entry_text, entry_sign;
  };
  // Zero counts as a credit and still shows its decimals. Five decimals is the most the message
  // takes, and the last amount needs more than 32 bits.
  constexpr Case cases[] = {
      {0, "XPF", -1500, 1200, "1500", "DBIT", "1200", "CRDT"},
      {2, "EUR", 0, -1, "0.00", "CRDT", "0.01", "DBIT"},
      {3, "TND", 12345, -10, "12.345", "CRDT", "0.010", "DBIT"},
      {5, "EUR", 100000, 7, "1.00000", "CRDT", "0.00007", "CRDT"},
      {0, "XPF", 0, 0, "0", "CRDT", "0", "CRDT"},
      {2, "EUR", 0, 9999999999999, "0.00", "CRDT", "99999999999.99", "CRDT"},
  };
  for (const Case& c : cases) {
    Parsed p;
    // The closing balance is computed from the case, so the statement adds up whatever amounts are
    // put in the table.
    write_and_parse(
        {statement(c.opening,
                   {movement(2, "18", c.entry, "X", c.decimals, c.currency)},
                   c.opening + c.entry, c.decimals, c.currency)},
        options_for(Camt053Version::V02), &p);
    ASSERT_TRUE(p.loaded) << c.currency;
    EXPECT_EQ(at(p.xml, "//Bal[1]/Amt"), c.opening_text) << c.currency;
    EXPECT_EQ(at(p.xml, "//Bal[1]/Amt/@Ccy"), c.currency);
    EXPECT_EQ(at(p.xml, "//Bal[1]/CdtDbtInd"), c.opening_sign) << c.currency;
    EXPECT_EQ(at(p.xml, "//Ntry/Amt"), c.entry_text) << c.currency;
    EXPECT_EQ(at(p.xml, "//Ntry/Amt/@Ccy"), c.currency);
    EXPECT_EQ(at(p.xml, "//Ntry/CdtDbtInd"), c.entry_sign) << c.currency;
  }
}

// An entry written in its opening balance's currency takes the one checked
// with the opening; one in another keeps its own, and between them the
// writer switches both ways.
TEST(CamtDocument, EntryCurrencyIsItsOwnWhereItDiffersFromTheOpenings) {
  Parsed p;
  // The closing 6 is the plain sum 1 + 2 + 3; the builder's minor units are added here without
  // regard to currency.
  write_and_parse({statement(0,
                             {movement(2, "05", 1, "A", 2, "EUR"),
                              movement(3, "05", 2, "B", 2, "USD"),
                              movement(4, "05", 3, "C", 2, "EUR")},
                             6)},
                  options_for(Camt053Version::V08), &p);
  ASSERT_TRUE(p.loaded);
  EXPECT_EQ(at(p.xml, "//Bal[1]/Amt/@Ccy"), "EUR");
  EXPECT_EQ(at(p.xml, "//Ntry[1]/Amt/@Ccy"), "EUR");
  EXPECT_EQ(at(p.xml, "//Ntry[2]/Amt/@Ccy"), "USD");
  // In version 08 the transaction details repeat the amount, and the currency has to switch there
  // too.
  EXPECT_EQ(at(p.xml, "//Ntry[2]//TxDtls/Amt/@Ccy"), "USD");
  EXPECT_EQ(at(p.xml, "//Ntry[3]/Amt/@Ccy"), "EUR");
}

// Decimal text to minor units at a known number of decimals, written out
// here so that the check does not lean on the writer's own formatting.
std::int64_t minor_of(const std::string& text, int decimals) {
  std::int64_t value = 0;
  int seen = -1;
  for (char c : text) {
    if (c == '.') {
      seen = 0;
      continue;
    }
    value = value * 10 + (c - '0');
    if (seen >= 0) ++seen;
  }
  // Fills up the decimals that the text does not write: "12.5" at 3 gives 125, then 1250, then
  // 12500. Without a point the count is taken as 0, so "7" at 2 gives 700.
  for (int i = std::max(seen, 0); i < decimals; ++i) value *= 10;
  return value;
}

// Takes the path of an element with Amt and CdtDbtInd as children, such as a Bal or an Ntry, and
// puts back the sign that the amount's text leaves out.
std::int64_t signed_at(const pugi::xml_document& xml, const std::string& node,
                       int decimals) {
  const std::int64_t value = minor_of(at(xml, node + "/Amt"), decimals);
  return at(xml, node + "/CdtDbtInd") == "DBIT" ? -value : value;
}

// Credits are 250.00 + 1 234.56 = 1 484.56 and debits 45.10 + 0.90 = 46.00. Both the literal
// totals and their agreement with the balances in the document are checked.
TEST(CamtDocument, SummaryCountsAndSumsAgreeWithTheBalances) {
  // 1 000.00 + 250.00 - 45.10 - 0.90 + 1 234.56 = 2 438.56
  Parsed p;
  write_and_parse(
      {statement(
          100000,
          {movement(2, "05", 25000, "IN A"), movement(3, "B1", -4510, "OUT B"),
           movement(4, "62", -90, "FEE"), movement(5, "05", 123456, "IN C")},
          243856)},
      options_for(Camt053Version::V02), &p);
  ASSERT_TRUE(p.loaded);
  EXPECT_EQ(at(p.xml, "//TxsSummry/TtlNtries/NbOfNtries"), "4");
  // Sum adds the amounts without their signs: 1 484.56 + 46.00.
  EXPECT_EQ(at(p.xml, "//TxsSummry/TtlNtries/Sum"), "1530.56");
  // The net is 1 484.56 - 46.00; its direction stands apart in CdtDbtInd.
  EXPECT_EQ(at(p.xml, "//TxsSummry/TtlNtries/TtlNetNtryAmt"), "1438.56");
  EXPECT_EQ(at(p.xml, "//TxsSummry/TtlNtries/CdtDbtInd"), "CRDT");
  EXPECT_EQ(at(p.xml, "//TxsSummry/TtlCdtNtries/NbOfNtries"), "2");
  EXPECT_EQ(at(p.xml, "//TxsSummry/TtlCdtNtries/Sum"), "1484.56");
  EXPECT_EQ(at(p.xml, "//TxsSummry/TtlDbtNtries/NbOfNtries"), "2");
  EXPECT_EQ(at(p.xml, "//TxsSummry/TtlDbtNtries/Sum"), "46.00");

  // Within the document: opening + entries = closing, and the totals say so.
  std::int64_t entries = 0;
  // XPath counts from 1. The index is a place within the parent, which is enough here because
  // there is one statement.
  for (int i = 1; i <= 4; ++i) {
    entries += signed_at(p.xml, "//Ntry[" + std::to_string(i) + "]", 2);
  }
  const std::int64_t opening = signed_at(p.xml, "//Bal[1]", 2);
  const std::int64_t closing = signed_at(p.xml, "//Bal[2]", 2);
  EXPECT_EQ(opening + entries, closing);
  // The summary's totals must lead to the same closing balance as the entries did, 2 438.56.
  EXPECT_EQ(opening + minor_of(at(p.xml, "//TtlCdtNtries/Sum"), 2) -
                minor_of(at(p.xml, "//TtlDbtNtries/Sum"), 2),
            closing);
}

// A zero is a credit, even written "-0": the entry says so as the summary
// counts it.
TEST(CamtDocument, ZeroEntriesAreCreditsAsTheSummaryCountsThem) {
  MovementRecords negative_zero = movement(3, "05", 0, "MINUS ZERO");
  // An integer has no minus zero, so the sign is set by hand after building.
  negative_zero.amount.negative = true;
  for (Camt053Version version : {Camt053Version::V02, Camt053Version::V08}) {
    Parsed p;
    write_and_parse({statement(100,
                               {movement(2, "05", 0, "ZERO"), negative_zero,
                                movement(4, "06", -100, "OUT")},
                               0)},
                    options_for(version), &p);
    ASSERT_TRUE(p.loaded);
    EXPECT_EQ(at(p.xml, "//Ntry[1]/CdtDbtInd"), "CRDT");
    EXPECT_EQ(at(p.xml, "//Ntry[2]/CdtDbtInd"), "CRDT");
    // Both zeros count as credits, and the entry of -100 is the one debit.
    EXPECT_EQ(at(p.xml, "//TxsSummry/TtlCdtNtries/NbOfNtries"), "2");
    // An empty result means that the helper found no disagreement between entries, summary and
    // balances.
    EXPECT_EQ(testing::statement_sums_problem(p.document.xml), "");
  }
}

// Version 08 puts the net amount and its direction inside TtlNetNtry, where version 02 has them
// directly under TtlNtries.
TEST(CamtDocument, SummaryInVersion08AndForNoEntries) {
  Parsed p;
  // 10.00 - 30.00 leaves -20.00, so the closing balance is a debit as well. The second statement
  // has no movements and 3 decimals.
  write_and_parse({statement(1000, {movement(2, "06", -3000, "OUT")}, -2000),
                   statement(0, {}, 0, 3, "TND", 10)},
                  options_for(Camt053Version::V08), &p);
  ASSERT_TRUE(p.loaded);
  EXPECT_EQ(at(p.xml, "//Stmt[1]/TxsSummry/TtlNtries/TtlNetNtry/Amt"), "30.00");
  EXPECT_EQ(at(p.xml, "//Stmt[1]/TxsSummry/TtlNtries/TtlNetNtry/CdtDbtInd"),
            "DBIT");
  EXPECT_EQ(at(p.xml, "//Stmt[1]/Bal[2]/CdtDbtInd"), "DBIT");
  // A statement without entries still gets its summary, with a count of zero and a sum in its own
  // decimals.
  EXPECT_EQ(at(p.xml, "//Stmt[2]/TxsSummry/TtlNtries/NbOfNtries"), "0");
  EXPECT_EQ(at(p.xml, "//Stmt[2]/TxsSummry/TtlNtries/Sum"), "0.000");
  EXPECT_EQ(count(p.xml, "//Stmt[2]/Ntry"), 0u);
}

// Covers fields that are left out when the record gives nothing usable, and those that fall back
// on something else.
TEST(CamtEntry, DatesStatusReferencesAndLabel) {
  MovementRecords m = movement(2, "05", 2500, "VIREMENT RECU CLIENT ACME");
  // The field is 16 characters wide and padded with blanks, which must not reach the document.
  m.reference = "REF1234         ";
  m.entry_number = "0001234";
  m.value_date.valid = false;  // a file forced through
  for (Camt053Version version : {Camt053Version::V02, Camt053Version::V08}) {
    Parsed p;
    write_and_parse({statement(0, {m}, 2500)}, options_for(version), &p);
    ASSERT_TRUE(p.loaded);
    EXPECT_EQ(at(p.xml, "//Ntry/NtryRef"), "0001234");
    EXPECT_EQ(at(p.xml, "//Ntry/BookgDt/Dt"), "2026-01-05");
    // An invalid value date is left out and does not make the writer refuse the statement, unlike
    // an invalid balance date.
    EXPECT_EQ(at(p.xml, "//Ntry/ValDt"), "<none>");
    EXPECT_EQ(at(p.xml, "//Ntry/AcctSvcrRef"), "REF1234");
    EXPECT_EQ(at(p.xml, "//Ntry/AddtlNtryInf"), "VIREMENT RECU CLIENT ACME");
    // Without remittance complements the label is the remittance text too.
    EXPECT_EQ(at(p.xml, "//Ntry/NtryDtls/TxDtls/RmtInf/Ustrd"),
              "VIREMENT RECU CLIENT ACME");
    // The status is plain text in version 02 and sits in a Cd child in version 08.
    if (version == Camt053Version::V02) {
      EXPECT_EQ(at(p.xml, "//Ntry/Sts"), "BOOK");
    } else {
      EXPECT_EQ(at(p.xml, "//Ntry/Sts/Cd"), "BOOK");
    }
  }
  // The builder's defaults are an entry number of zeros and a blank reference.
  MovementRecords plain = movement(2, "05", 1, "X");
  Parsed p;
  write_and_parse({statement(0, {plain}, 1)}, options_for(Camt053Version::V02),
                  &p);
  ASSERT_TRUE(p.loaded);
  EXPECT_EQ(at(p.xml, "//Ntry/NtryRef"), "<none>");  // all zeros
  // Blank: branch, account, closing date, ordinal of the day, place.
  EXPECT_EQ(at(p.xml, "//Ntry/AcctSvcrRef"), "008230001234567826013101000001");
  EXPECT_EQ(at(p.xml, "//Ntry/ValDt/Dt"), "2026-01-06");
}

// Every entry has an AcctSvcrRef: the bank's own when the record has one,
// otherwise one made of the branch, the account, the statement's closing
// day and ordinal, and the entry's place; unique in the document and the
// same in every run.
TEST(CamtEntry, EveryEntryHasAStableReference) {
  // Placed between two movements without a reference, to show whether it takes up a place in the
  // numbering.
  MovementRecords own = movement(3, "05", 100, "OWN");
  own.reference = "BANKREF-77      ";
  const std::vector<Statement> statements = {
      statement(0,
                {movement(2, "05", 100, "A"), own, movement(4, "05", 100, "C")},
                300),
      statement(300, {movement(7, "06", -100, "D")}, 200)};  // same day again
  std::vector<std::vector<std::string>> runs;
  // Two creation times a few seconds apart stand for two runs; the message identifier changes with
  // them, the references must not.
  for (const int second : {5, 59}) {
    Camt053Options options = options_for(Camt053Version::V02);
    options.created.second = second;
    Parsed p;
    write_and_parse(statements, options, &p);
    ASSERT_TRUE(p.loaded);
    // Fatal, since the lists compared below make sense only for the four entries built above.
    ASSERT_EQ(count(p.xml, "//Ntry"), 4u);
    std::vector<std::string> references;
    for (const pugi::xpath_node& node : p.xml.select_nodes("//Ntry")) {
      references.push_back(node.node().child_value("AcctSvcrRef"));
    }
    runs.push_back(references);
  }
  // The made reference is 00823, 00012345678, 260131, the ordinal 01 and the place in six digits.
  // The third entry is 000003, so one with its own reference is counted too. The second statement
  // of the day has ordinal 02 and starts again at 000001.
  const std::vector<std::string> expected = {
      "008230001234567826013101000001", "BANKREF-77",
      "008230001234567826013101000003", "008230001234567826013102000001"};
  EXPECT_EQ(runs[0], expected);
  EXPECT_EQ(runs[1], runs[0]);
}

// Readers take an entry's description from RmtInf/Ustrd: the label (and
// its LIB lines) goes there unless LCC, LC2 or LCS give remittance
// information.
TEST(CamtEntry, LabelIsTheRemittanceTextWhenNoComplementGivesOne) {
  // The expected Ustrd elements are given as a full list, so an extra one fails as surely as an
  // absent one; an empty list means none at all.
  struct Case {
    std::string name;
    std::string label;
    std::vector<testing::ComplementRecord> complements;
    std::vector<std::string> ustrd;
    std::string reference;  // RmtInf/Strd's, "<none>" when absent
  };
  // LCS fills the structured part, and the label is then not written as free text. A name such as
  // NPY is no remittance information, so the label stays. The last literal is split because a hex
  // escape takes in any hex digit after it: "\x01A" would be one byte.
  const Case cases[] = {
      {"label alone", "PRLV EDF", {}, {"PRLV EDF"}, "<none>"},
      {"label and LIB",
       "PRLV EDF",
       {complement(3, "LIB", "ECHEANCE 01")},
       {"PRLV EDF ECHEANCE 01"},
       "<none>"},
      {"LCC",
       "PRLV EDF",
       {complement(3, "LCC", "FACTURE 42")},
       {"FACTURE 42"},
       "<none>"},
      {"LCS",
       "PRLV EDF",
       {complement(3, "LCS", "RF18539007547034")},
       {},
       "RF18539007547034"},
      {"names only",
       "VIR ACME",
       {complement(3, "NPY", "ACME SA")},
       {"VIR ACME"},
       "<none>"},
      {"control bytes",
       "VIR\x01"
       "A\x1A"
       "B",
       {},
       {"VIR A B"},
       "<none>"},
  };
  for (const Case& c : cases) {
    MovementRecords m = movement(2, "05", 100, c.label);
    m.complements = c.complements;
    for (Camt053Version version : {Camt053Version::V02, Camt053Version::V08}) {
      Parsed p;
      write_and_parse({statement(0, {m}, 100)}, options_for(version), &p);
      ASSERT_TRUE(p.loaded) << c.name;
      // Collected through the node list because at() would show the first Ustrd alone.
      std::vector<std::string> ustrd;
      for (const pugi::xpath_node& node :
           p.xml.select_nodes("//Ntry/NtryDtls/TxDtls/RmtInf/Ustrd")) {
        ustrd.push_back(node.node().child_value());
      }
      EXPECT_EQ(ustrd, c.ustrd) << c.name;
      EXPECT_EQ(at(p.xml, "//RmtInf/Strd/CdtrRefInf/Ref"), c.reference)
          << c.name;
    }
  }
  // No label and nothing else: no transaction details at all.
  Parsed p;
  // An empty label gives no remittance text, and with no complements there would be nothing to put
  // in the details.
  write_and_parse({statement(0, {movement(2, "05", 100, "")}, 100)},
                  options_for(Camt053Version::V02), &p);
  ASSERT_TRUE(p.loaded);
  EXPECT_EQ(count(p.xml, "//Ntry/NtryDtls"), 0u);
}

// The triple depends on the sign as well as on the code: 10 is IDDT as a debit and RDDT as a
// credit, while 11 is the same for both.
TEST(CamtEntry, BankTransactionCodeByCodeAndSign) {
  struct Case {
    std::string_view code;
    std::int64_t minor;
    std::string_view domain, family, sub_family;
  };
  // A sign that does not suit its code falls back to NTAV within the domain. A code outside the
  // CFONB list has no Domn at all.
  constexpr Case cases[] = {
      {"05", 100, "PMNT", "RCDT", "ESCT"},
      {"05", -100, "PMNT", "NTAV", "NTAV"},  // a debit under a credit code
      {"10", -100, "PMNT", "IDDT", "UPDD"},
      {"10", 100, "PMNT", "RDDT", "UPDD"},
      {"11", -100, "PMNT", "CCRD", "POSD"},
      {"11", 100, "PMNT", "CCRD", "POSD"},
      {"62", -100, "ACMT", "MDOP", "CHRG"},
      {"B1", -100, "PMNT", "RDDT", "ESDD"},
      {"C5", 100, "PMNT", "IRCT", "RRTN"},
      {"92", -100, "CAMT", "ACCB", "SWEP"},
      {"47", 100, "PMNT", "NTAV", "NTAV"},        // securities: no ISO triple
      {"ZZ", 100, "<none>", "<none>", "<none>"},  // no CFONB code
      {"00", 100, "<none>", "<none>", "<none>"},
      {"A7", -100, "<none>", "<none>", "<none>"},
  };
  for (const Case& c : cases) {
    Parsed p;
    write_and_parse(
        {statement(0, {movement(2, c.code, c.minor, "X")}, c.minor)},
        options_for(Camt053Version::V02), &p);
    ASSERT_TRUE(p.loaded) << c.code;
    EXPECT_EQ(at(p.xml, "//Ntry/BkTxCd/Domn/Cd"), c.domain) << c.code;
    EXPECT_EQ(at(p.xml, "//Ntry/BkTxCd/Domn/Fmly/Cd"), c.family) << c.code;
    EXPECT_EQ(at(p.xml, "//Ntry/BkTxCd/Domn/Fmly/SubFmlyCd"), c.sub_family)
        << c.code;
    // The record's own code is written in each of these cases, so a reader can still see a code
    // that has no domain.
    EXPECT_EQ(at(p.xml, "//Ntry/BkTxCd/Prtry/Cd"), c.code) << c.code;
    EXPECT_EQ(at(p.xml, "//Ntry/BkTxCd/Prtry/Issr"), "CFONB") << c.code;
  }
}

// The CFONB codes as the bank writes them: 01 to 99, A1-A6, B1-B6, C1-C5.
std::vector<std::string> every_cfonb_code() {
  // 99 numbers and 6 + 6 + 5 letter codes make 116.
  std::vector<std::string> codes;
  for (int value = 1; value <= 99; ++value) {
    // Two characters in braces make a two-character string, so 5 becomes "05" with its leading
    // zero.
    codes.push_back({static_cast<char>('0' + value / 10),
                     static_cast<char>('0' + value % 10)});
  }
  for (const auto& [letter, last] : {std::pair{'A', 6}, {'B', 6}, {'C', 5}}) {
    for (int i = 1; i <= last; ++i) {
      codes.push_back({letter, static_cast<char>('0' + i)});
    }
  }
  return codes;
}

TEST(BankTransactionCodes, EveryCfonbCodeHasADomainForEitherSign) {
  const std::vector<std::string> codes = every_cfonb_code();
  // Ties the list made here to the table's own count; without it, a code absent from both would go
  // unnoticed.
  ASSERT_EQ(codes.size(), CFONB_CODE_COUNT);
  std::vector<MovementRecords> movements;
  std::int64_t total = 0;
  for (const std::string& code : codes) {
    for (const bool credit : {true, false}) {
      const DomainCode* row = find_domain_code(code, credit);
      // Fatal, because the row is read on the next line.
      ASSERT_NE(row, nullptr) << code << (credit ? " credit" : " debit");
      EXPECT_EQ(row->cfonb, code);
      const std::int64_t minor = credit ? 100 : -100;
      movements.push_back(movement(movements.size() + 2, code, minor, "X"));
      // Each code adds 100 and takes it away again, so the total ends at zero.
      total += minor;
    }
  }
  // And in the document, where every entry carries its domain.
  Parsed p;
  write_and_parse({statement(0, movements, total)},
                  options_for(Camt053Version::V08), &p);
  ASSERT_TRUE(p.loaded);
  // Two entries for each code, one of either sign.
  EXPECT_EQ(count(p.xml, "//Ntry"), 2 * CFONB_CODE_COUNT);
  EXPECT_EQ(count(p.xml, "//Ntry/BkTxCd/Domn/Fmly/SubFmlyCd"),
            2 * CFONB_CODE_COUNT);
}

// Makes a lookup by code and sign independent of the order of the rows: two rows that both fitted
// would give whichever came first.
TEST(BankTransactionCodes, EachCodeAndSignHasOneRowAndCodesFitTheSchema) {
  for (const DomainCode& row : CFONB_DOMAIN_CODES) {
    EXPECT_EQ(row.cfonb.size(), 2u);
    EXPECT_EQ(row.domain.size(), 4u) << row.cfonb;
    EXPECT_EQ(row.family.size(), 4u) << row.cfonb;
    EXPECT_EQ(row.sub_family.size(), 4u) << row.cfonb;
    int matches = 0;
    for (const DomainCode& other : CFONB_DOMAIN_CODES) {
      // '*' stands for both signs, so it clashes with a credit row, a debit row or another '*' of
      // the same code.
      const bool overlap = other.direction == '*' || row.direction == '*' ||
                           other.direction == row.direction;
      if (other.cfonb == row.cfonb && overlap) ++matches;
    }
    // A row matches itself once; a count above 1 means that another row covers the same code and
    // sign.
    EXPECT_EQ(matches, 1) << row.cfonb << ' ' << row.direction;
  }
}

// One movement carrying a complement of every qualifier that has a place,
// one twice, a known one without a place and a bank's own, and a reject
// reason.
MovementRecords movement_with_every_qualifier() {
  // A debit of 45.00, which with an opening balance of 100.00 gives the closing 55.00 used by the
  // test below.
  MovementRecords m = movement(2, "B1", -4500, "PRLV SEPA EDF");
  // Exactly 70 characters, a full complement. The text breaks off in the middle of a word that the
  // LC2 line goes on with.
  const std::string lcc =
      "FACTURE 2026-0042 ELECTRICITE ET GAZ PERIODE DU 01/12/2025 AU 31/12/FA";
  // Where a complement carries two values, the first is padded to 35 characters and the second
  // starts after it, as with the number and "SIRET" in IPY.
  m.complements = {
      complement(3, "NPY", "MA SOCIETE SARL"),
      complement(4, "IPY", "12345678900012                     SIRET"),
      complement(5, "NBE", "EDF CLIENTS PARTICULIERS"),
      complement(
          6, "IBE",
          "FR07ZZZ591778                      IDENTIFIANT CREANCIER SEPA"),
      complement(7, "NPO", "JEAN DUPONT"),
      complement(8, "NBU", "EDF COMMERCE"),
      complement(9, "RCN", "E2E-2026-0042                      ELEC"),
      complement(10, "REF", "REMISE-77                          TX-88"),
      complement(11, "RUM", "++48398735847564876543             RCUR"),
      complement(12, "LCC", lcc),
      complement(13, "LC2", "CTURE SUIVANTE"),
      complement(14, "LCS", "RF18539007547034"),
      complement(15, "CBE", "FR1420041010050500013M02606"),
      complement(16, "CPY", "ACCOUNT 42"),
      complement(17, "LIB", "ECHEANCE JANVIER"),
      complement(18, "LIB", "CONTRAT 99"),
      complement(19, "NPY", "SECOND PAYER"),
      complement(20, "MMO", "USD20000000001234{"),
      complement(21, "AAA", "INTERNETA AAA"),
  };
  m.header.record.replace(40, 2, "R5");  // reject reason, positions 41-42
  return m;
}

TEST(CamtComplements, EachQualifierGoesToItsPlace) {
  // Ends in a slash so that the relative paths of the table can be added directly.
  const std::string tx = "//Ntry/NtryDtls/TxDtls/";
  // Two path columns because version 08 wraps a party's name and identifiers in Pty and has the
  // booked amount directly under TxDtls.
  struct Case {
    std::string_view v02, v08, value;
  };
  // REF and RCN are split over two elements each. CBE holds an IBAN and CPY does not, hence IBAN
  // against Othr. LCC and LC2 join without a space, which makes the cut word whole. What finds no
  // place ends up in AddtlTxInf under its qualifier: the second half of RUM, the repeated NPY, an
  // MMO that does not follow the layout, and AAA.
  const Case cases[] = {
      {"Refs/PmtInfId", "Refs/PmtInfId", "REMISE-77"},
      {"Refs/InstrId", "Refs/InstrId", "TX-88"},
      {"Refs/EndToEndId", "Refs/EndToEndId", "E2E-2026-0042"},
      {"Refs/MndtId", "Refs/MndtId", "++48398735847564876543"},
      {"AmtDtls/TxAmt/Amt", "Amt", "45.00"},
      {"RltdPties/Dbtr/Nm", "RltdPties/Dbtr/Pty/Nm", "MA SOCIETE SARL"},
      {"RltdPties/Dbtr/Id/OrgId/Othr/Id", "RltdPties/Dbtr/Pty/Id/OrgId/Othr/Id",
       "12345678900012"},
      {"RltdPties/Dbtr/Id/OrgId/Othr/SchmeNm/Prtry",
       "RltdPties/Dbtr/Pty/Id/OrgId/Othr/SchmeNm/Prtry", "SIRET"},
      {"RltdPties/DbtrAcct/Id/Othr/Id", "RltdPties/DbtrAcct/Id/Othr/Id",
       "ACCOUNT 42"},
      {"RltdPties/UltmtDbtr/Nm", "RltdPties/UltmtDbtr/Pty/Nm", "JEAN DUPONT"},
      {"RltdPties/Cdtr/Nm", "RltdPties/Cdtr/Pty/Nm",
       "EDF CLIENTS PARTICULIERS"},
      {"RltdPties/Cdtr/Id/PrvtId/Othr/Id",
       "RltdPties/Cdtr/Pty/Id/PrvtId/Othr/Id", "FR07ZZZ591778"},
      {"RltdPties/Cdtr/Id/PrvtId/Othr/SchmeNm/Prtry",
       "RltdPties/Cdtr/Pty/Id/PrvtId/Othr/SchmeNm/Prtry", "SEPA"},
      {"RltdPties/CdtrAcct/Id/IBAN", "RltdPties/CdtrAcct/Id/IBAN",
       "FR1420041010050500013M02606"},
      {"RltdPties/UltmtCdtr/Nm", "RltdPties/UltmtCdtr/Pty/Nm", "EDF COMMERCE"},
      {"Purp/Cd", "Purp/Cd", "ELEC"},
      {"RmtInf/Ustrd", "RmtInf/Ustrd",
       "FACTURE 2026-0042 ELECTRICITE ET GAZ PERIODE DU 01/12/2025 AU "
       "31/12/FACTURE SUIVANTE"},
      {"RmtInf/Strd/CdtrRefInf/Tp/CdOrPrtry/Cd",
       "RmtInf/Strd/CdtrRefInf/Tp/CdOrPrtry/Cd", "SCOR"},
      {"RmtInf/Strd/CdtrRefInf/Ref", "RmtInf/Strd/CdtrRefInf/Ref",
       "RF18539007547034"},
      {"RtrInf/Rsn/Prtry", "RtrInf/Rsn/Prtry", "R5"},
      {"AddtlTxInf", "AddtlTxInf",
       "RUM: RCUR; NPY: SECOND PAYER; MMO: USD20000000001234{; AAA: INTERNETA "
       "AAA"},
  };
  for (Camt053Version version : {Camt053Version::V02, Camt053Version::V08}) {
    const bool v08 = version == Camt053Version::V08;
    Parsed p;
    write_and_parse({statement(10000, {movement_with_every_qualifier()}, 5500)},
                    options_for(version), &p);
    ASSERT_TRUE(p.loaded);
    for (const Case& c : cases) {
      const std::string path = tx + std::string(v08 ? c.v08 : c.v02);
      EXPECT_EQ(at(p.xml, path), c.value) << path;
    }
    // The complements share one TxDtls; none of them opens a second.
    EXPECT_EQ(count(p.xml, "//Ntry/NtryDtls/TxDtls"), 1u);
    // The direction is repeated at transaction level in version 08; in version 02 it stands on the
    // entry.
    EXPECT_EQ(at(p.xml, tx + "CdtDbtInd"), v08 ? "DBIT" : "<none>");
    // LIB lines continue the label, joined by a space, and so do not appear in AddtlTxInf.
    EXPECT_EQ(at(p.xml, "//Ntry/AddtlNtryInf"),
              "PRLV SEPA EDF ECHEANCE JANVIER CONTRAT 99");
  }
}

TEST(CamtComplements, OriginalAmountAndRateGoToAmountDetails) {
  // In the first case USD is followed by 2, 00000000117623, 07 and 00010841000: 117623 at 2
  // decimals is 1176.23, and 10841000 at 7 decimals is 1.0841 once its trailing zeros are dropped.
  // In the second, 11 decimals shrink to 9 in the same way and fit.
  struct Case {
    std::string_view name, mmo, amount, currency, rate, additional;
  };
  // Text: currency, the amount's decimals, 14 digits, the rate's decimals (2),
  // 11 digits. "<none>" where nothing is written.
  const Case cases[] = {
      {"complete", "USD2000000001176230700010841000", "1176.23", "USD",
       "1.0841", "<none>"},
      {"rate of 11 decimals ending in zeros", "JPY0000000000012001100123456700",
       "1200", "JPY", "0.001234567", "<none>"},
      {"rate of zero", "CHF3000000000123450000000000000", "12.345", "CHF",
       "<none>", "<none>"},
      {"blank rate", "GBP200000000017000", "170.00", "GBP", "<none>",
       "MMO: GBP200000000017000"},
      {"rate past 10 decimals", "USD2000000000001001112345678901", "1.00",
       "USD", "<none>", "MMO: USD2000000000001001112345678901"},
      {"lower case currency", "usd2000000001176230700010841000", "<none>",
       "<none>", "<none>", "MMO: usd2000000001176230700010841000"},
      {"amount of 6 decimals", "USD6000000011762300700010841000", "<none>",
       "<none>", "<none>", "MMO: USD6000000011762300700010841000"},
  };
  // Version 02 has AmtDtls for the booked amount in any case. Version 08 has that amount
  // elsewhere, so it writes AmtDtls only when there is an original amount to go with it.
  const std::string amounts = "//Ntry/NtryDtls/TxDtls/AmtDtls/";
  // An amount that can be read is written even if its rate cannot, and the whole text is then kept
  // in AddtlTxInf so that nothing is lost. A rate of zero is dropped without keeping the text. If
  // the currency or the amount does not fit, the text is all that remains.
  for (const Case& c : cases) {
    MovementRecords m = movement(2, "05", 108500, "VIR ETRANGER");
    m.complements = {complement(3, "MMO", std::string(c.mmo))};
    for (Camt053Version version : {Camt053Version::V02, Camt053Version::V08}) {
      Parsed p;
      write_and_parse({statement(0, {m}, 108500)}, options_for(version), &p);
      ASSERT_TRUE(p.loaded) << c.name;
      const std::string name =
          std::string(c.name) + (version == Camt053Version::V08 ? " 08" : "");
      EXPECT_EQ(at(p.xml, amounts + "InstdAmt/Amt"), c.amount) << name;
      EXPECT_EQ(at(p.xml, amounts + "InstdAmt/Amt/@Ccy"), c.currency) << name;
      EXPECT_EQ(at(p.xml, amounts + "InstdAmt/CcyXchg/XchgRate"), c.rate)
          << name;
      // The exchange runs from the original currency to the entry's own, and is written only
      // together with a rate.
      if (c.rate != "<none>") {
        EXPECT_EQ(at(p.xml, amounts + "InstdAmt/CcyXchg/SrcCcy"), c.currency)
            << name;
        EXPECT_EQ(at(p.xml, amounts + "InstdAmt/CcyXchg/TrgtCcy"), "EUR")
            << name;
      }
      // The booked amount stays beside the instructed one.
      EXPECT_EQ(at(p.xml, amounts + "TxAmt/Amt"),
                version == Camt053Version::V08 && c.amount == "<none>"
                    ? "<none>"
                    : "1085.00")
          << name;
      EXPECT_EQ(at(p.xml, "//Ntry/NtryDtls/TxDtls/AddtlTxInf"), c.additional)
          << name;
    }
  }
}

TEST(CamtComplements, ASecondOriginalAmountIsKeptAsText) {
  MovementRecords m = movement(2, "05", 108500, "VIR ETRANGER");
  // Both texts are complete and well formed, but a transaction has one InstdAmt: the first takes
  // it and the second goes to AddtlTxInf.
  m.complements = {complement(3, "MMO", "USD2000000001176230700010841000"),
                   complement(4, "MMO", "GBP2000000000170000700010000000")};
  Parsed p;
  write_and_parse({statement(0, {m}, 108500)}, options_for(Camt053Version::V02),
                  &p);
  ASSERT_TRUE(p.loaded);
  EXPECT_EQ(at(p.xml, "//AmtDtls/InstdAmt/Amt"), "1176.23");
  EXPECT_EQ(at(p.xml, "//TxDtls/AddtlTxInf"),
            "MMO: GBP2000000000170000700010000000");
}

TEST(CamtComplements, PurposeCodeOrProprietaryAndLoneRemittanceLines) {
  MovementRecords m = movement(2, "05", 100, "VIR");
  // The second half of RCN is no four-letter purpose code, so it goes to Prtry. Two LCC lines
  // without an LC2 stay two texts. An IBE whose scheme is not the SEPA creditor identifier goes
  // under OrgId instead of PrvtId.
  m.complements = {
      complement(3, "RCN", "OTHER REFERENCE                    PURPOSE"),
      complement(4, "LCC", "FIRST TEXT"),
      complement(5, "LCC", "SECOND TEXT"),
      complement(6, "IBE",
                 "BE-123                             CUSTOMER NUMBER"),
      complement(7, "CCC", ""),
  };
  Parsed p;
  write_and_parse({statement(0, {m}, 100)}, options_for(Camt053Version::V02),
                  &p);
  ASSERT_TRUE(p.loaded);
  const std::string tx = "//Ntry/NtryDtls/TxDtls/";
  EXPECT_EQ(at(p.xml, tx + "Purp/Prtry"), "PURPOSE");
  EXPECT_EQ(count(p.xml, tx + "RmtInf/Ustrd"), 2u);
  EXPECT_EQ(at(p.xml, tx + "RmtInf/Ustrd[1]"), "FIRST TEXT");
  EXPECT_EQ(at(p.xml, tx + "RmtInf/Ustrd[2]"), "SECOND TEXT");
  EXPECT_EQ(at(p.xml, tx + "RltdPties/Cdtr/Id/OrgId/Othr/Id"), "BE-123");
  EXPECT_EQ(at(p.xml, tx + "RltdPties/Cdtr/Id/OrgId/Othr/SchmeNm/Prtry"),
            "CUSTOMER NUMBER");
  // A complement without text is recorded by its qualifier alone, with no colon after it.
  EXPECT_EQ(at(p.xml, tx + "AddtlTxInf"), "CCC");
}

TEST(CamtText, Latin1BecomesUtf8AndMarkupIsEscaped) {
  MovementRecords m = movement(2, "05", 100, "CAF\xC9 & <THE> \"A\"");
  // The second string is built with its length of 11, since a literal read as a C string would end
  // at the NUL.
  m.complements = {complement(3, "NPY", "SOCI\xC9T\xC9 G\xC9N\xC9RALE"),
                   complement(4, "LIB", std::string("TAB\tNUL\0END", 11))};
  Parsed p;
  write_and_parse({statement(0, {m}, 100)}, options_for(Camt053Version::V02),
                  &p);
  ASSERT_TRUE(p.loaded);
  // The tab and the NUL each became a space, and the LIB line follows the label. The quotes need
  // no escape in element text.
  EXPECT_EQ(at(p.xml, "//Ntry/AddtlNtryInf"),
            "CAF\xC3\x89 & <THE> \"A\" TAB NUL END");
  EXPECT_EQ(at(p.xml, "//RltdPties/Dbtr/Nm"),
            "SOCI\xC3\x89T\xC3\x89 G\xC3\x89N\xC3\x89RALE");
  // Looks at the raw document, because the parser has already undone the escapes in the values
  // read above.
  EXPECT_NE(p.document.xml.find("CAF\xC3\x89 &amp; &lt;THE&gt;"),
            std::string::npos);
}

// The escape copies sixteen bytes at a time, escapes the one byte of a
// block that needs it in place and goes on past it, and takes a block with
// two or more byte by byte; trimming skips blanks eight bytes at a time.
// Every byte that needs more than a copy, and its neighbours, at every place
// of a block, of the short block that ends a text, and of a text shorter
// than a block; pairs of them in one block; blank runs across words.
TEST(CamtText, EveryByteIsEscapedWhereverItStands) {
  // What the document must hold for a name: trimmed of spaces and control
  // bytes, controls as spaces, markup escaped, Latin-1 as UTF-8.
  const auto expected = [](std::string text) {
    // The cast matters where char is signed: 0xE9 would be negative there, compare below 0x20 and
    // be trimmed.
    const auto blank = [](char c) {
      return static_cast<unsigned char>(c) <= 0x20;
    };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first])) ++first;
    std::string out;
    for (const char c : text.substr(first)) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '&') {
        out += "&amp;";
      } else if (c == '<') {
        out += "&lt;";
      } else if (c == '>') {
        out += "&gt;";
      } else if (byte < 0x20) {
        out += ' ';
      } else if (byte < 0x80) {
        out += c;
      } else {
        // A Latin-1 byte from 0x80 up becomes two bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 |
        // 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return out;
  };
  std::vector<std::string> names;
  // Bytes on both sides of each limit: the controls end at 0x1F, the markup characters have plain
  // neighbours, and two-byte output starts at 0x80.
  constexpr unsigned char hard[] = {0x00, 0x01, 0x1F, 0x20, 0x21, 0x22,
                                    0x26, 0x27, 0x3B, 0x3C, 0x3D, 0x3E,
                                    0x3F, 0x7F, 0x80, 0xC3, 0xE9, 0xFF};
  // Sizes 1 to 15 are shorter than a block, 16 is exactly one, and 17 to 24 leave a short block at
  // the end.
  for (std::size_t size = 1; size <= 24; ++size) {
    for (std::size_t place = 0; place < size; ++place) {
      for (const unsigned char byte : hard) {
        std::string name(size, 'N');
        name[place] = static_cast<char>(byte);
        // A name all blank has no element.
        if (!expected(name).empty()) names.push_back(name);
      }
    }
  }
  // Past the first block, up to the 70 characters of a complement.
  for (const std::size_t size : {31u, 32u, 33u, 47u, 48u, 49u, 70u}) {
    // The sizes lie just below, on and just above two and three blocks, and at a full complement.
    for (std::size_t place = 0; place < size; ++place) {
      for (const char byte : {'\x01', '&', '>', '\xE9'}) {
        std::string name(size, 'N');
        name[place] = byte;
        names.push_back(name);
      }
    }
  }
  // Two in one block, side by side or apart, then one in the next.
  for (const std::size_t first : {0u, 5u, 14u, 15u, 16u, 30u}) {
    // For example, first 14 with gap 1 puts the two bytes at the end of the first block and the
    // '<' at 18, in the next one.
    for (const std::size_t gap : {1u, 2u, 9u, 15u}) {
      std::string name(40, 'N');
      name[first] = '&';
      // The last pairs run past the 40 characters; a byte that would fall outside is left out.
      if (first + gap < name.size()) name[first + gap] = '\xE9';
      if (first + gap + 3 < name.size()) name[first + gap + 3] = '<';
      names.push_back(name);
    }
  }
  // Blank runs of every length at either end, control bytes among their
  // spaces, around a text of one byte or more.
  for (std::size_t blanks = 0; blanks <= 20; ++blanks) {
    // The third text has control bytes and a space inside it, which must become spaces and not be
    // trimmed.
    for (const std::string middle : {"A", "AB CD", "A\x01\x1F B"}) {
      std::string run(blanks, ' ');
      // Every third blank is a control byte, so the trimming cannot pass by looking for spaces
      // alone.
      for (std::size_t i = 0; i < blanks; i += 3) run[i] = '\x01';
      names.push_back(run + middle);
      names.push_back(middle + run + "\x1F");
      names.push_back(run + middle + run);
    }
  }
  // 7 and 8 lie on either side of a word boundary, and 16 is the single byte after a full block.
  // The other 16 letters keep the name from being all blank.
  for (const std::size_t place : {0u, 7u, 8u, 12u, 16u}) {
    for (int byte = 0; byte < 256; ++byte) {
      // The builder's records are lines: a line feed would end one.
      if (byte == '\n') continue;
      std::string name(17, 'N');
      name[place] = static_cast<char>(byte);
      names.push_back(name);
    }
  }
  std::vector<MovementRecords> moves;
  std::uint64_t line = 2;
  for (const std::string& name : names) {
    // Each name takes two lines, the movement's and its complement's, so the line numbers keep
    // rising through the file.
    MovementRecords m = movement(line++, "05", 100, "X");
    m.complements = {complement(line++, "NPY", name)};
    moves.push_back(m);
  }
  Parsed p;
  write_and_parse(
      {statement(0, moves, 100 * static_cast<std::int64_t>(moves.size()))},
      options_for(Camt053Version::V02), &p);
  ASSERT_TRUE(p.loaded);
  // The comparison is made on the raw text, as the parser would turn the escapes back into
  // characters.
  const std::string& xml = p.document.xml;
  // Names and elements are paired by order, moving forward from the end of the last one. This
  // relies on each name having an element, which is why all-blank names were left out above.
  std::size_t from = 0;
  for (const std::string& name : names) {
    const std::size_t start = xml.find("<Nm>", from);
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = xml.find("</Nm>", start);
    from = end;
    // Skips the four characters of the opening tag and stops before the closing one.
    EXPECT_EQ(xml.substr(start + 4, end - start - 4), expected(name))
        << ::testing::PrintToString(name);
  }
}

TEST(CamtText, LengthsAreCutToTheirTypes) {
  MovementRecords m = movement(2, "05", 100, "LABEL");
  // Ten lines of 70 characters, each after a space, make 5 + 10 * 71 = 715 with the label, well
  // past the limit of 500.
  for (std::uint64_t line = 3; line < 13; ++line) {
    m.complements.push_back(complement(line, "LIB", std::string(70, 'L')));
  }
  // 70 characters fill both halves, so the reference and the purpose each get 35.
  m.complements.push_back(complement(13, "RCN", std::string(70, 'E')));
  Parsed p;
  write_and_parse({statement(0, {m}, 100)}, options_for(Camt053Version::V02),
                  &p);
  ASSERT_TRUE(p.loaded);
  const std::string info = at(p.xml, "//Ntry/AddtlNtryInf");
  // The text is plain ASCII, so its size in bytes is also its number of characters.
  EXPECT_EQ(info.size(), 500u);
  EXPECT_EQ(info.substr(0, 7), "LABEL L");
  EXPECT_EQ(at(p.xml, "//Refs/EndToEndId"), std::string(35, 'E'));
  EXPECT_EQ(at(p.xml, "//Purp/Prtry"), std::string(35, 'E'));
}

TEST(CamtDocument, UnclosedStatementHasItsOpeningBalanceOnly) {
  Statement s = statement(100, {movement(2, "05", 1, "X")}, 101);
  // The closing amount of 101 is still in the records but is not written as a balance.
  s.closed = false;
  Parsed p;
  write_and_parse({s}, options_for(Camt053Version::V02), &p);
  ASSERT_TRUE(p.loaded);
  EXPECT_EQ(count(p.xml, "//Bal"), 1u);
  // With no closing day the identifier takes the opening day, 251231.
  EXPECT_EQ(at(p.xml, "//Stmt/Id"), "FR763000400823000123456781925123101");
}

TEST(CamtDocument, RefusesWhatTheMessageCannotCarry) {
  // The line is that of the offending record, and the message is compared word for word because it
  // is what the user gets to see.
  struct Case {
    std::string_view name;
    Statement statement;
    std::uint64_t line;
    std::string_view error;
  };
  // One decimal more than the message can carry.
  Statement six = statement(0, {movement(2, "05", 1, "X", 6)}, 1);
  StatementRecords bad_amount = statement(0, {movement(2, "05", 1, "X")}, 1);
  bad_amount.movements[0].amount.valid = false;
  StatementRecords bad_date = statement(0, {}, 0);
  bad_date.closing.date.valid = false;
  Statement bad_currency =
      statement(0, {movement(2, "05", 1, "X", 2, "eur")}, 1);
  const Case cases[] = {
      {"decimals", six, 2,
       "the movement amount has 6 decimals; camt.053 carries at most 5"},
      {"amount", bad_amount, 2, "the movement amount is malformed"},
      {"date", bad_date, 2,
       "the date of the closing balance is not a real date"},
      {"currency", bad_currency, 2,
       "the currency code \"eur\" is not three capital letters"},
  };
  for (const Case& c : cases) {
    const Camt053Document document =
        write_camt053({c.statement}, options_for(Camt053Version::V02));
    EXPECT_EQ(document.status, Status::unwritable) << c.name;
    EXPECT_EQ(document.line, c.line) << c.name;
    EXPECT_EQ(document.error, c.error) << c.name;
    // A refusal hands back no partial document.
    EXPECT_TRUE(document.xml.empty()) << c.name;
  }
  // All alike, so they share account and closing day. The ordinal in the identifier has two
  // digits, which makes 99 the last that fits; the check after this one shows that 99 still pass.
  const std::vector<Statement> hundred(100, statement(0, {}, 0));
  const Camt053Document crowded =
      write_camt053(hundred, options_for(Camt053Version::V02));
  EXPECT_EQ(crowded.status, Status::unwritable);
  EXPECT_EQ(crowded.error,
            "more than 99 statements of one account end on one day");
  EXPECT_EQ(write_camt053(std::vector<Statement>(99, statement(0, {}, 0)),
                          options_for(Camt053Version::V02))
                .status,
            Status::ok);
  const Camt053Document none =
      write_camt053({}, options_for(Camt053Version::V02));
  EXPECT_EQ(none.status, Status::unwritable);
  EXPECT_EQ(none.error, "the file holds no statement");
  Camt053Options bad_time = options_for(Camt053Version::V02);
  // The creation time is checked as well: there is no month 13, and the statement itself is one
  // that would be accepted.
  bad_time.created.month = 13;
  EXPECT_EQ(write_camt053({statement(0, {}, 0)}, bad_time).status,
            Status::unwritable);
}

// Far more text than the writer's buffers hold: every entry arrives, in
// order, whatever buffer boundary it straddles.
TEST(CamtDocument, LongStatementArrivesWhole) {
  // Each entry has its own label and amount, so one that was lost, repeated or moved would show.
  constexpr int COUNT = 3000;
  std::vector<MovementRecords> moves;
  for (int i = 0; i < COUNT; ++i) {
    moves.push_back(movement(static_cast<std::uint64_t>(2 + i), "05", i + 1,
                             "LABEL & " + std::to_string(i)));
  }
  // The amounts run from 1 to COUNT, which adds up to 3000 * 3001 / 2 = 4501500.
  const std::int64_t total = std::int64_t{COUNT} * (COUNT + 1) / 2;
  Parsed p;
  write_and_parse({statement(0, moves, total)},
                  options_for(Camt053Version::V08), &p);
  ASSERT_TRUE(p.loaded);
  // Makes sure that the document really crosses buffer boundaries; should the capacity grow, COUNT
  // has to grow with it.
  ASSERT_GT(p.document.xml.size(), 8u * relvex::OutputBuffer::CAPACITY);
  ASSERT_EQ(count(p.xml, "//Ntry"), static_cast<std::size_t>(COUNT));
  // The first, two from the middle and the last. Entry i was built from i - 1, hence the label one
  // lower and the amount equal to i.
  for (int i : {1, 1000, 2222, COUNT}) {
    const std::string entry = "//Ntry[" + std::to_string(i) + "]/";
    EXPECT_EQ(at(p.xml, entry + "AddtlNtryInf"),
              "LABEL & " + std::to_string(i - 1));
    EXPECT_EQ(minor_of(at(p.xml, entry + "Amt"), 2), i);
  }
  EXPECT_EQ(at(p.xml, "//TxsSummry/TtlNtries/NbOfNtries"),
            std::to_string(COUNT));
}

TEST(CamtDocument, FailedWriteIsReportedAndRefusalWritesNothing) {
  // On Linux this device opens like a file but fails each write with ENOSPC, as a full disk would.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  const Camt053Options options = options_for(Camt053Version::V02);
  Camt053Failure failure;
  {
    // Past every buffer, so that the writer meets the failure itself.
    std::vector<MovementRecords> movements;
    // 2000 entries overflow the buffer while the document is still being written; a short one
    // could stay in memory until a later flush.
    for (std::uint64_t line = 2; line < 2002; ++line) {
      movements.push_back(movement(line, "05", 0, "X"));
    }
    // The inner scope ends the buffer's life before the descriptor is closed.
    relvex::OutputBuffer out(fd);
    EXPECT_EQ(
        write_camt053({statement(0, movements, 0)}, options, out, &failure),
        Status::write_failed);
    // The buffer keeps the system's error number, so the caller can report the cause as well as
    // the status.
    EXPECT_EQ(out.error(), ENOSPC);
  }
  ::close(fd);
  std::string text;
  // The same writer with a string as its target, which lets the test see what a refusal leaves
  // behind.
  relvex::OutputBuffer memory(&text);
  StatementRecords bad = statement(0, {movement(2, "05", 1, "X")}, 1);
  bad.movements[0].amount.valid = false;
  EXPECT_EQ(write_camt053({bad}, options, memory, &failure),
            Status::unwritable);
  // Flushed first, so that bytes still waiting in the buffer would reach the string and be caught
  // by the check that it is empty.
  EXPECT_EQ(memory.flush(), 0);
  EXPECT_EQ(failure.error, "the movement amount is malformed");
  EXPECT_EQ(failure.line, 2u);
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace afb120

// SPDX-License-Identifier: MIT
// Documents of statements made here, checked against the official camt.053
// schemas with xmllint (a copy of them sits in tests/export/schemas).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/camt053.h"
#include "support/camt053_checks.h"
#include "support/files.h"
#include "support/statement_builders.h"

namespace afb120 {
namespace {

using relvex::testing::TempDir;
using testing::complement;
using testing::ComplementRecord;
using testing::movement;
using testing::MovementRecords;
using testing::schema_path;
using testing::statement;
using testing::StatementRecords;
using testing::xmllint_file;

// Builds statements in memory, writes them as camt.053 in both versions and has xmllint judge the
// result against the schema of the same version. The fixtures supply the input, from plain
// statements to ones forced through; write_camt053 turns a fixture into one document, which is
// saved in a temporary folder and handed to the checker with the version's two-digit text. That
// text selects the schema, so it must come from the same version as the writer's options. A second
// test damages a good document and expects a rejection, which shows that a pass in the first test
// means something.
std::string_view version_text(Camt053Version version) {
  return version == Camt053Version::V02 ? "02" : "08";
}

// Runs xmllint on the document; returns its exit status, its messages in
// *messages.
int xmllint(const TempDir& folder, const std::string& xml,
            Camt053Version version, std::string* messages) {
  // The name is the same for each call, so a later document overwrites the one before it in the
  // test's folder.
  const std::string document = folder.file("document.xml");
  // The stream is a temporary: it is flushed and closed at the end of this statement, before
  // xmllint opens the file.
  std::ofstream(document, std::ios::binary) << xml;
  return xmllint_file(document, version_text(version), folder.path(), messages);
}

MovementRecords with_complements(std::uint64_t line, std::string_view code,
                                 std::int64_t minor,
                                 std::vector<ComplementRecord> list,
                                 int decimals = 2,
                                 std::string_view currency = "EUR") {
  // The label holds Latin-1 bytes and markup characters, so the document validates only if they
  // are converted and escaped.
  MovementRecords m =
      movement(line, code, minor, "LABEL \xC9T\xC9 & <CO>", decimals, currency);
  m.complements = std::move(list);
  m.reference = "REF-0001        ";
  m.entry_number = "0000042";
  m.header.record[40] = 'R';  // a reject reason in positions 41-42
  m.header.record[41] = '5';
  return m;
}

// A movement with every qualifier, two halves filled to the brim.
MovementRecords every_qualifier(std::uint64_t line) {
  // A complement's text is two halves of 35 characters; full + full fills both, and full + "SALA"
  // puts a code in the second half.
  const std::string full(35, 'X');
  return with_complements(
      line, "B1", -4500,
      {complement(line + 1, "LIB", "LIGNE DE LIBELLE"),
       complement(line + 2, "NPY", std::string(70, 'P')),
       complement(line + 3, "IPY", full + full),
       complement(line + 4, "NBE", "EDF"),
       complement(line + 5, "IBE",
                  "FR07ZZZ591778                      IDENTIFIANT CREANCIER "
                  "SEPA"),
       complement(line + 6, "NPO", "ULTIME PAYEUR"),
       complement(line + 7, "IPO", "ID-PO"),
       complement(line + 8, "NBU", "ULTIME BENEFICIAIRE"),
       complement(line + 9, "IBU", "ID-BU                              LEI"),
       complement(line + 10, "RCN", full + "SALA"),
       complement(line + 11, "REF", full + full),
       complement(line + 12, "RUM", full + "FRST"),
       complement(line + 13, "LCC", std::string(70, 'C')),
       complement(line + 14, "LC2", std::string(70, 'D')),
       complement(line + 15, "LCS", "RF18539007547034"),
       complement(line + 16, "MMO", "USD20000000001234{"),
       complement(line + 17, "CBE", "FR7630004008230001234567819"),
       complement(line + 18, "CPY", "NOT AN IBAN"),
       complement(line + 19, "FEE", "12"),
       complement(line + 20, "NPY", "SECOND PAYER"),
       complement(line + 21, "AAA", "INTERNETA AAA"),
       complement(line + 22, "2'C", "")});
}

struct Fixture {
  std::string name;
  std::vector<Statement> statements;
};

// Closing balances are opening plus movements in minor units, for example 100000 + 25000 - 1234 =
// 123766. Keep that sum when changing a movement.
std::vector<Fixture> fixtures() {
  std::vector<Fixture> list;
  list.push_back({"single statement, no complement",
                  {statement(100000,
                             {movement(2, "05", 25000, "VIR RECU"),
                              movement(3, "01", -1234, "CHEQUE 1234")},
                             123766)}});
  // Kept in a variable because its account number is replaced below, which gives the document a
  // second account.
  StatementRecords other = statement(-50000, {movement(7, "62", -990, "FRAIS")},
                                     -50990, 2, "EUR", 6);
  other.opening.header.account_number = "0500013M026";
  list.push_back(
      {"several statements and accounts",
       {statement(0, {movement(2, "18", 100, "A")}, 100),
        statement(100, {movement(5, "C1", -40, "B")}, 60, 2, "EUR", 4),
        other}});
  list.push_back({"0 decimals",
                  {statement(-1500, {movement(2, "05", 1200, "XPF", 0, "XPF")},
                             -300, 0, "XPF")}});
  list.push_back({"3 decimals",
                  {statement(12345, {movement(2, "06", -10, "TND", 3, "TND")},
                             12335, 3, "TND")}});
  list.push_back(
      {"every qualifier", {statement(10000, {every_qualifier(2)}, 5500)}});
  // MMO: an amount and a rate written with 10 decimals, the most the message
  // holds; then a blank rate.
  list.push_back(
      {"original amounts and rates",
       {statement(
           0,
           {with_complements(
                2, "06", 108500,
                {complement(3, "MMO", "USD2000000001176231000108410000"),
                 complement(4, "LIB", "ACME INC")}),
            with_complements(5, "06", -20000,
                             {complement(6, "MMO", "GBP200000000017000")}, 2)},
           88500)}});
  StatementRecords unclosed =
      statement(100, {movement(2, "99", 1, "FORCED")}, 101);
  // The closing balance stays in the records; only this flag marks the statement as unclosed.
  unclosed.closed = false;
  unclosed.movements[0].value_date.valid = false;
  list.push_back({"forced through: unclosed, no value date", {unclosed}});
  return list;
}

TEST(Camt053Schema, EveryBuiltStatementValidatesInBothVersions) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  for (Camt053Version version : {Camt053Version::V02, Camt053Version::V08}) {
    // Checked before the fixtures run, so an absent schema is reported by its path and not as a
    // validation error for each fixture.
    ASSERT_TRUE(std::filesystem::exists(schema_path(version_text(version))))
        << schema_path(version_text(version));
    for (const Fixture& fixture : fixtures()) {
      Camt053Options options;
      options.version = version;
      options.created = {2026, 1, 17, 6, 30, 0};
      const Camt053Document document =
          write_camt053(fixture.statements, options);
      // Fatal, because a refused statement leaves no document to validate. The xmllint check below
      // is not, so the remaining fixtures still run.
      ASSERT_EQ(document.status, Status::ok) << fixture.name;
      std::string messages;
      EXPECT_EQ(xmllint(folder, document.xml, version, &messages), 0)
          << fixture.name << ", version " << version_text(version) << ":\n"
          << messages;
    }
  }
}

TEST(Camt053Schema, ValidationCatchesABrokenDocument) {
  TempDir folder;
  ASSERT_TRUE(folder.ok());
  Camt053Options options;
  options.created = {2026, 1, 17, 6, 30, 0};
  std::string xml =
      write_camt053({statement(0, {movement(2, "05", 1, "X")}, 1)}, options)
          .xml;
  // The version is left at its default. The plain Sts element is the form of version 02; version
  // 08 nests the code in a Cd, and the search would then fail.
  const std::size_t status = xml.find("<Sts>BOOK</Sts>");
  ASSERT_NE(status, std::string::npos);
  // 15 is the length of the text replaced. The result is still well-formed XML, so it takes the
  // schema to reject it.
  xml.replace(status, 15, "<Sts>BOOKED</Sts>");
  std::string messages;
  EXPECT_NE(xmllint(folder, xml, Camt053Version::V02, &messages), 0);
  // The message must name the bad value; a nonzero status alone could also come from xmllint
  // failing to run.
  EXPECT_NE(messages.find("BOOKED"), std::string::npos) << messages;
}

}  // namespace
}  // namespace afb120

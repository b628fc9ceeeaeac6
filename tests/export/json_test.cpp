// SPDX-License-Identifier: MIT
// The JSON of `afb120 json`, read back as JSON.
#include "export/json.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/records.h"

namespace afb120 {
namespace {

using nlohmann::json;
using testing::closing;
using testing::complement;
using testing::file_of;
using testing::movement;
using testing::opening;
using testing::put;
using testing::trim;
using testing::with_field;

// Turns the bytes into JSON text and back. The parse throws on text that is not valid JSON, so
// each test that goes through here checks the syntax too, besides the line feed at the end of the
// document.
json parsed(const std::string& bytes,
            TextEncoding encoding = TextEncoding::latin1,
            const JsonFormatOptions& options = {}) {
  const std::string text =
      json_text(read_statement_file(bytes), encoding, options);
  EXPECT_EQ(text.back(), '\n');
  return json::parse(text);
}

// True when actual holds every key of expected with its value, at every
// depth: new keys may come, none of the old ones may go or change.
bool holds(const json& actual, const json& expected) {
  // Extra keys in the actual object are ignored. The presence test comes before the lookup because
  // reading a missing key from a const object is undefined.
  if (expected.is_object()) {
    if (!actual.is_object()) return false;
    for (const auto& [key, value] : expected.items()) {
      if (!actual.contains(key) || !holds(actual[key], value)) return false;
    }
    return true;
  }
  // Arrays get no such allowance: the lengths must match and elements are compared in order, so an
  // added movement or complement is a difference. Within the elements new keys are again accepted.
  if (expected.is_array()) {
    if (!actual.is_array() || actual.size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (!holds(actual[i], expected[i])) return false;
    }
    return true;
  }
  // Text, numbers, booleans and null must be equal. An amount given as the text 250.00 is
  // therefore not the same as a number.
  return actual == expected;
}

TEST(JsonText, StatementWithAccountBalancesMovementsAndComplements) {
  const json document = parsed(
      file_of({opening("0000000100000{"),
               put(movement("0000000002500{", "PAYMENT  X"), 105, "REF-1"),
               complement("NPY", "ACME SA"), complement("LIB", "INVOICE 12"),
               movement("0000000007500}", "FEE", "43", "120324"),
               closing("0000000095000{")},
              "\n"));
  EXPECT_EQ(document["framing"], "lf");
  // A file without findings has an empty array here, not null and not a missing key.
  EXPECT_EQ(document["findings"], json::array());
  ASSERT_EQ(document["statements"].size(), 1u);
  const json& statement = document["statements"][0];
  // The document only gains keys: every one it held keeps its value.
  EXPECT_TRUE(holds(statement["account"],
                    json::parse(R"({"bank": "12345", "branch": "00011",
                            "number": "00012345678", "currency": "EUR"})")))
      << statement["account"];
  EXPECT_EQ(statement["decimals"], 2);
  EXPECT_TRUE(holds(statement["opening"],
                    json::parse(R"({"line": 1, "date": "2024-03-01",
                            "amount": "10000.00", "minor": 1000000})")))
      << statement["opening"];
  EXPECT_TRUE(holds(statement["closing"],
                    json::parse(R"({"line": 6, "date": "2024-03-15",
                            "amount": "9500.00", "minor": 950000})")))
      << statement["closing"];
  ASSERT_EQ(statement["movements"].size(), 2u);
  // The two spaces inside the label are kept, while the padding after it is gone. The amount
  // appears twice, as text with its decimals and as a whole number of minor units, so 250.00 goes
  // with 25000.
  EXPECT_TRUE(holds(statement["movements"][0],
                    json::parse(R"({"line": 2, "operation_code": "05",
                            "operation_date": "2024-03-05",
                            "value_date": "2024-03-05",
                            "label": "PAYMENT  X", "entry_number": "0000001",
                            "reference": "REF-1", "amount": "250.00",
                            "minor": 25000,
                            "complements": [
                              {"line": 3, "qualifier": "NPY",
                               "text": "ACME SA"},
                              {"line": 4, "qualifier": "LIB",
                               "text": "INVOICE 12"}]})")))
      << statement["movements"][0];
  // The closing brace as last character means a final digit 0 with a minus sign: 0000000007500} is
  // -75000 minor units.
  EXPECT_EQ(statement["movements"][1]["amount"], "-750.00");
  EXPECT_EQ(statement["movements"][1]["minor"], -75000);
  EXPECT_EQ(statement["movements"][1]["complements"], json::array());
  // Compared as a whole and not through holds, so a new key in this object would fail the test.
  // The difference is zero because -500.00 is the gap between the two balances.
  EXPECT_EQ(statement["reconciliation"],
            json::parse(R"({"balanced": true, "movements": "-500.00",
                            "movements_minor": -50000, "difference": "0.00",
                            "difference_minor": 0})"));
}

// The first statement is sound with no decimals, the second holds values that cannot be decoded:
// an amount with a space in it, 30 February and 31 April. The document must still be complete,
// with null where a value is unusable.
TEST(JsonText, DecimalsInvalidValuesAndFindings) {
  // Column 17 holds the currency and column 20 the number of decimals. Both are changed in the
  // three records so that they agree with each other.
  auto jpy = [](std::string record) {
    return put(put(record, 17, "JPY"), 20, "0");
  };
  const json document = parsed(file_of(
      {jpy(opening("0000000001500{")), jpy(movement("0000000000050}")),
       jpy(closing("0000000001450{")), opening("00000001000 0{", "300224"),
       put(movement("0000000000000{"), 35, "310424")}));
  EXPECT_EQ(document["framing"], "raw");
  ASSERT_EQ(document["statements"].size(), 2u);
  const json& yen = document["statements"][0];
  EXPECT_EQ(yen["decimals"], 0);
  EXPECT_EQ(yen["opening"]["amount"], "15000");
  // Without decimals the minor units are the amount itself, so this is 500 yen and not five.
  EXPECT_EQ(yen["movements"][0]["minor"], -500);
  EXPECT_EQ(yen["reconciliation"]["balanced"], true);

  const json& broken = document["statements"][1];
  // Each value fails on its own. The movement loses its operation date but keeps its value date,
  // and the opening stays an object even with its amount, minor units and date all null.
  EXPECT_EQ(broken["opening"]["amount"], nullptr);
  EXPECT_EQ(broken["opening"]["minor"], nullptr);
  EXPECT_EQ(broken["opening"]["date"], nullptr);
  EXPECT_EQ(broken["movements"][0]["operation_date"], nullptr);
  EXPECT_EQ(broken["movements"][0]["value_date"], "2024-03-05");
  // With no closing record the balance is null, and so is the reconciliation, which cannot be
  // worked out without it.
  EXPECT_EQ(broken["closing"], nullptr);
  EXPECT_EQ(broken["reconciliation"], nullptr);

  const json& findings = document["findings"];
  ASSERT_EQ(findings.size(), 4u);
  EXPECT_EQ(findings[0], json::parse(R"({"line": 4, "severity": "error",
      "message": "malformed amount '00000001000 0{'"})"));
  EXPECT_EQ(findings[2]["message"],
            "the statement opened here has no closing balance (07) before "
            "the end of the file");
  EXPECT_EQ(findings[3]["line"], 5);
}

// Text is read in the file's encoding, Latin-1 by default, and written as
// UTF-8: no byte becomes U+FFFD any more (this test once asserted that a
// Latin-1 letter did).
TEST(JsonText, TextIsReadInTheFilesEncodingAndWrittenAsUtf8) {
  // The label holds single high bytes and the complement holds pairs that form UTF-8 letters, so
  // each encoding reads at least one of them differently.
  const std::string bytes = file_of(
      {opening("0000000100000{"),
       movement("0000000000000{", "VIREMENT \xC9T\xC9 \x80"),
       complement("LIB", "D\xC3\xA9J\xC3\xA0"), closing("0000000100000{")});
  struct Case {
    TextEncoding encoding;
    std::string_view name, label, complement;
  };
  // Read as Latin-1, the pair C3 A9 is two characters and becomes four bytes. The byte 0x80 is a
  // control character in Latin-1 but the euro sign in Windows-1252. In the UTF-8 row the pairs
  // stay as they are, while the lone 0xC9 falls back to its Latin-1 letter.
  const Case cases[] = {
      {TextEncoding::latin1, "latin1", "VIREMENT \xC3\x89T\xC3\x89 \xC2\x80",
       "D\xC3\x83\xC2\xA9J\xC3\x83\xC2\xA0"},
      {TextEncoding::cp1252, "cp1252",
       "VIREMENT \xC3\x89T\xC3\x89 \xE2\x82\xAC",
       "D\xC3\x83\xC2\xA9J\xC3\x83\xC2\xA0"},
      // UTF-8 passes unchanged; a byte that is no UTF-8 is read as Latin-1.
      {TextEncoding::utf8, "utf8", "VIREMENT \xC3\x89T\xC3\x89 \xC2\x80",
       "D\xC3\xA9J\xC3\xA0"},
  };
  for (const Case& c : cases) {
    const json document = parsed(bytes, c.encoding);
    EXPECT_EQ(document["encoding"], c.name);
    const json& movement_json = document["statements"][0]["movements"][0];
    EXPECT_EQ(movement_json["label"], c.label) << c.name;
    EXPECT_EQ(movement_json["complements"][0]["text"], c.complement) << c.name;
    // The decoded complement takes its text through the same conversion, so it has to match the
    // raw one.
    EXPECT_EQ(movement_json["complements"][0]["decoded"]["text"], c.complement)
        << c.name;
  }
}

TEST(JsonText, ControlBytesAreEscapedBesideLettersPastAscii) {
  // Looks at the text itself, since a parse would undo the escapes and hide how they were written.
  // The control byte, the quote and the backslash are escaped, and 0xE9 becomes two bytes of
  // UTF-8.
  const std::string text = json_text(read_statement_file(file_of(
      {opening("0000000100000{"), movement("0000000000000{", "A\x01\"\\\xE9"),
       closing("0000000100000{")})));
  EXPECT_NE(text.find("\"label\": \"A\\u0001\\\"\\\\\xC3\xA9\""),
            std::string::npos)
      << text;
}

// DEL, C1 and the bidi and format controls would act on a terminal or
// reorder what it shows: escaped as \u00XX, as JSON allows, in every
// encoding; the letters around them stay UTF-8, and the text reads back
// whole.
TEST(JsonText, DelC1AndBidiControlsAreEscaped) {
  struct Case {
    std::string_view label;
    TextEncoding encoding;
    std::string_view written;  // between the label's quotes
    std::string_view read;     // what a JSON reader gets back
  };
  // Some literals are split so that a B or 0 after a hex escape is not taken as part of it. The
  // bytes E2 80 AE are U+202E, which reverses the text after it. In the fourth row the dash U+2014
  // lies close to the escaped characters and must stay as it is, so the check cannot be made on
  // the leading bytes alone.
  const Case cases[] = {
      {"A\x7F"
       "B",
       TextEncoding::latin1, "A\\u007fB",
       "A\x7F"
       "B"},
      {"A\x80\x9F\xE9", TextEncoding::latin1, "A\\u0080\\u009f\xC3\xA9",
       "A\xC2\x80\xC2\x9F\xC3\xA9"},
      {"PAY \xE2\x80\xAE"
       "09.052",
       TextEncoding::utf8, "PAY \\u202e09.052",
       "PAY \xE2\x80\xAE"
       "09.052"},
      {"\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xE2\x80"
       "\x94",
       TextEncoding::utf8, "\\u200e\\u200f\\u202a\\u2066\\u2069\xE2\x80\x94",
       "\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xE2\x80"
       "\x94"},
      // Windows-1252's 0x80 is the euro sign, no control.
      {"\x80\x81", TextEncoding::cp1252, "\xE2\x82\xAC\\u0081",
       "\xE2\x82\xAC\xC2\x81"},
  };
  // Two checks for each row: the exact characters in the document, then the value a JSON reader
  // gets. The first shows that nothing raw is left in the label, the second that escaping lost
  // nothing.
  for (const Case& c : cases) {
    const std::string text =
        json_text(read_statement_file(
                      file_of({opening("0000000100000{"),
                               movement("0000000000000{", std::string(c.label)),
                               closing("0000000100000{")})),
                  c.encoding);
    EXPECT_NE(text.find("\"label\": \"" + std::string(c.written) + "\""),
              std::string::npos)
        << text;
    EXPECT_EQ(json::parse(text)["statements"][0]["movements"][0]["label"],
              c.read)
        << c.written;
  }
}

// A text longer than the writer's room for one escaped string is written
// piece by piece: a control cut between two pieces is still escaped.
TEST(JsonText, LongTextKeepsItsEscapesAcrossPieces) {
  // Builds 80000 bytes in groups of four, a three-byte control followed by DEL. A record field is
  // far too short for this, so the text goes into a finding placed straight in the StatementFile.
  std::string message;
  for (int i = 0; i < 20000; ++i) message += "\xE2\x80\xAE\x7F";
  StatementFile file;
  file.findings.push_back({1, Severity::Warning, message});
  const std::string text = json_text(file, TextEncoding::utf8);
  // No raw control may remain, even where its three bytes fall on both sides of a cut. The parse
  // that follows proves that the cuts neither dropped nor doubled anything.
  EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos);
  EXPECT_EQ(text.find('\x7F'), std::string::npos);
  EXPECT_EQ(json::parse(text)["findings"][0]["message"], message);
}

TEST(JsonText, DocumentStartsWithItsFormatAndGivesTheIbanAndRibKey) {
  const std::string text = json_text(read_statement_file(
      file_of({opening("0000000100000{"), closing("0000000100000{")})));
  // Checked in the text because the json type sorts its keys, so the order in the document is lost
  // once it is parsed. The 16 characters run from the brace to the comma after the 2.
  EXPECT_EQ(text.substr(0, 16), "{\n  \"format\": 2,");
  const json document = json::parse(text);
  EXPECT_EQ(document["format"], 2);
  // Bank 12345, branch 00011, account 00012345678: the IBAN that camt053
  // writes for the same account.
  const json& account = document["statements"][0]["account"];
  // The IBAN is FR, two check digits, then bank, branch, account and key in a row, 27 characters.
  // The key checks out by hand: 89 x 12345 + 15 x 11 + 3 x 12345678 leaves 63 when divided by 97,
  // and 97 - 63 = 34.
  EXPECT_EQ(account["iban"], "FR7612345000110001234567834");
  EXPECT_EQ(account["rib_key"], "34");

  struct Case {
    std::string_view bank, branch, account;
    // Held as json values so that a row can expect either a text or null.
    json iban, key;
  };
  // Account numbers may hold capital letters, which count as digits in the key, as in the second
  // and third rows. A letter in the bank code or a small letter in the account gives null for both
  // members, not a partial result.
  const Case cases[] = {
      {"30004", "00823", "00012345678", "FR7630004008230001234567819", "19"},
      {"20041", "01005", "0500013M026", "FR1420041010050500013M02606", "06"},
      {"12345", "12345", "1234567891A", "FR8412345123451234567891A16", "16"},
      // Parts that make no RIB: no IBAN and no key.
      {"1234A", "12345", "12345678901", nullptr, nullptr},
      {"12345", "12345", "1234567891a", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::string record = opening("0000000100000{");
    record = with_field(record, relvex::BALANCE_BANK_CODE, c.bank);
    record = with_field(record, relvex::BALANCE_BRANCH_CODE, c.branch);
    record = with_field(record, relvex::BALANCE_ACCOUNT_NUMBER, c.account);
    // The file is a lone opening record, so the account does not depend on a closing balance being
    // there.
    const json got = parsed(file_of({record}))["statements"][0]["account"];
    EXPECT_EQ(got["iban"], c.iban) << c.account;
    EXPECT_EQ(got["rib_key"], c.key) << c.account;
  }
}

// Every field of every record, as the record holds it, and each record's own
// header decoded: a 04, 05 and 07 that differ from their 01 say so.
TEST(JsonText, EveryFieldOfEveryRecordIsKeptAsWritten) {
  using relvex::testing::record_with;
  // The four records are given bank and branch codes and dates that partly differ, so a value
  // copied from the wrong record would be noticed. Fields are set by number, and those left out of
  // the closing record are not looked at afterwards.
  const std::string first = record_with("01", {{2, "15589"},
                                               {3, "R008"},
                                               {4, "00011"},
                                               {5, "EUR"},
                                               {6, "2"},
                                               {7, "0"},
                                               {8, "00012345678"},
                                               {9, "R3"},
                                               {10, "010324"},
                                               {11, "PERIOD 010324 150324"},
                                               {12, "0000000100000{"},
                                               {13, "RESERVED-105"}});
  const std::string move = record_with("04", {{2, "15589"},
                                              {3, "AB12"},
                                              {4, "00011"},
                                              {5, "EUR"},
                                              {6, "2"},
                                              {7, "0"},
                                              {8, "00012345678"},
                                              {9, "B1"},
                                              {10, "050324"},
                                              {11, "RJ"},
                                              {12, "060324"},
                                              {13, "LABEL"},
                                              {14, "00"},
                                              {15, "E000042"},
                                              {16, "1"},
                                              {17, "2"},
                                              {18, "0000000000000{"},
                                              {19, "REF-105"}});
  const std::string more = record_with("05", {{2, "15590"},
                                              {3, "CD34"},
                                              {4, "00012"},
                                              {5, "EUR"},
                                              {6, "2"},
                                              {7, "0"},
                                              {8, "00012345678"},
                                              {9, "B1"},
                                              {10, "070324"},
                                              {11, "R41"},
                                              {12, "NPY"},
                                              {13, "ACME"},
                                              {14, "99"}});
  const std::string last = record_with("07", {{2, "15489"},
                                              {4, "00013"},
                                              {5, "EUR"},
                                              {6, "2"},
                                              {8, "00012345678"},
                                              {10, "150324"},
                                              {12, "0000000100000{"}});
  const std::string bytes = file_of({first, move, more, last}, "\n");
  // The option given as true asks for the raw fields.
  const json document = parsed(bytes, TextEncoding::latin1, {true});
  const json& statement = document["statements"][0];

  // Compared exactly, so each field must be there under its name and nothing else. Raw fields are
  // text at full width, padding included: RESERVED-105 is followed by four spaces to fill 16
  // columns.
  EXPECT_EQ(statement["opening"]["fields"], json::parse(R"({
      "code": "01", "bank_code": "15589", "reserved_8": "R008",
      "branch_code": "00011", "currency": "EUR", "decimals": "2",
      "reserved_21": "0", "account_number": "00012345678",
      "reserved_33": "R3", "date": "010324",
      "reserved_41": "PERIOD 010324 150324                              ",
      "amount": "0000000100000{", "reserved_105": "RESERVED-105    "})"));
  const json& m = statement["movements"][0];
  EXPECT_EQ(m["fields"], json::parse(R"({
      "code": "04", "bank_code": "15589", "internal_code": "AB12",
      "branch_code": "00011", "currency": "EUR", "decimals": "2",
      "reserved_21": "0", "account_number": "00012345678",
      "operation_code": "B1", "operation_date": "050324",
      "reject_reason": "RJ", "value_date": "060324",
      "label": "LABEL                          ", "reserved_80": "00",
      "entry_number": "E000042", "commission_exemption": "1",
      "unavailability": "2", "amount": "0000000000000{",
      "reference": "REF-105         "})"));
  // The same record decoded. Decimals is now the number 2 where the raw field holds the text 2,
  // and padding is gone.
  EXPECT_TRUE(holds(m, json::parse(R"({
      "bank": "15589", "branch": "00011", "account": "00012345678",
      "currency": "EUR", "decimals": 2, "internal_code": "AB12",
      "reject_reason": "RJ", "commission_exemption": "1",
      "unavailability": "2", "entry_number": "E000042"})")))
      << m;
  const json& c = m["complements"][0];
  EXPECT_EQ(c["fields"], json::parse(R"({
      "code": "05", "bank_code": "15590", "internal_code": "CD34",
      "branch_code": "00012", "currency": "EUR", "decimals": "2",
      "reserved_21": "0", "account_number": "00012345678",
      "operation_code": "B1", "operation_date": "070324",
      "reserved_41": "R41  ", "qualifier": "NPY",
      "text": "ACME                                                                  ",
      "reserved_119": "99"})"));
  // These come from the complement's own header: bank 15590 and 7 March, where its movement has
  // 15589 and 5 March. A writer that passed the movement's values down would fail here.
  EXPECT_TRUE(holds(c, json::parse(R"({
      "bank": "15590", "branch": "00012", "internal_code": "CD34",
      "operation_code": "B1", "operation_date": "2024-03-07",
      "decimals": 2})")))
      << c;
  EXPECT_TRUE(holds(statement["closing"],
                    json::parse(R"({"bank": "15489", "branch": "00013"})")))
      << statement["closing"];
  // Blank optional fields are null rather than empty text.
  const json plain =
      parsed(file_of({opening("0000000100000{"), movement("0000000000000{"),
                      closing("0000000100000{")}));
  // A plain movement leaves these fields blank, while its other members are filled as usual.
  const json& p = plain["statements"][0]["movements"][0];
  for (const char* key : {"internal_code", "reject_reason",
                          "commission_exemption", "unavailability"}) {
    EXPECT_EQ(p[key], nullptr) << key;
  }
}

// Without --raw-fields no record carries "fields"; every other key of the
// document is the same as with it.
TEST(JsonText, RawFieldsOnlyOnRequest) {
  const std::string bytes =
      file_of({opening("0000000100000{"), movement("0000000002500{", "PAY"),
               complement("LIB", "INVOICE 12"), closing("0000000102500{")});
  // Without the option, the search over the whole document finds no such key at any depth.
  const json plain = parsed(bytes);
  json raw = parsed(bytes, TextEncoding::latin1, {true});
  EXPECT_EQ(plain.dump().find("\"fields\""), std::string::npos) << plain;
  json& statement = raw["statements"][0];
  // One record of each kind: opening, closing, movement and complement. Pointers are used so that
  // the key is removed from the document itself, which is why that one is not const.
  for (json* record : {&statement["opening"], &statement["closing"],
                       &statement["movements"][0],
                       &statement["movements"][0]["complements"][0]}) {
    ASSERT_TRUE(record->contains("fields")) << *record;
    EXPECT_EQ((*record)["fields"]["code"].get<std::string>().size(), 2u);
    record->erase("fields");
  }
  // Once the four raw objects are gone nothing else may differ, so the option only adds.
  EXPECT_EQ(raw, plain);
}

TEST(JsonText, EachComplementIsDecodedByItsQualifier) {
  // Builds a complement of two parts: the first is padded to 35 columns and the second starts at
  // the 36th. A first part longer than that would be cut by the resize.
  auto halves = [](std::string_view first, std::string_view second) {
    std::string text(first);
    text.resize(35, ' ');
    return text + std::string(second);
  };
  struct Case {
    std::string qualifier, text, decoded;
  };
  // Rows go by qualifier, with the expected object written as JSON. Names, identifiers and
  // accounts name the party they belong to, and a blank second half gives an empty text rather
  // than null. LCC and LC2 keep their padding up to 70 characters, because their pieces are meant
  // to be joined, while other texts are trimmed.
  const Case cases[] = {
      {"LIB", "MORE LABEL", R"({"kind": "label_line", "text": "MORE LABEL"})"},
      {"NPY", "ACME SA", R"({"kind": "party_name", "party": "debtor",
                             "name": "ACME SA"})"},
      {"NBE", "SHOP", R"({"kind": "party_name", "party": "creditor",
                          "name": "SHOP"})"},
      {"NPO", "MOTHER", R"({"kind": "party_name", "party": "ultimate_debtor",
                            "name": "MOTHER"})"},
      {"NBU", "FATHER", R"({"kind": "party_name",
                            "party": "ultimate_creditor", "name": "FATHER"})"},
      {"IPY", halves("ID-1", "BIC"),
       R"({"kind": "party_identifier", "party": "debtor",
           "identifier": "ID-1", "type": "BIC"})"},
      {"IBE", halves("FR72ZZZ123456", "SEPA"),
       R"({"kind": "party_identifier", "party": "creditor",
           "identifier": "FR72ZZZ123456", "type": "SEPA"})"},
      {"IPO", halves("ID-3", ""),
       R"({"kind": "party_identifier", "party": "ultimate_debtor",
           "identifier": "ID-3", "type": ""})"},
      {"IBU", halves("ID-4", "X"),
       R"({"kind": "party_identifier", "party": "ultimate_creditor",
           "identifier": "ID-4", "type": "X"})"},
      {"CBE", "FR7630004008230001234567819",
       R"({"kind": "party_account", "party": "creditor",
           "account": "FR7630004008230001234567819"})"},
      {"CPY", "12345", R"({"kind": "party_account", "party": "debtor",
                           "account": "12345"})"},
      {"RCN", halves("E2E-1", "SALA"),
       R"({"kind": "end_to_end", "reference": "E2E-1", "purpose": "SALA"})"},
      {"REF", halves("REM-1", "TX-1"),
       R"({"kind": "references", "remittance": "REM-1",
           "transaction": "TX-1"})"},
      {"RUM", halves("MANDATE-1", "RCUR"),
       R"({"kind": "mandate", "reference": "MANDATE-1",
           "sequence_type": "RCUR"})"},
      {"LCC", "INVOICE 12",
       R"({"kind": "remittance_piece", "last": false, "text": "INVOICE 12)" +
           std::string(60, ' ') + "\"}"},
      {"LC2", "END",
       R"({"kind": "remittance_piece", "last": true, "text": "END)" +
           std::string(67, ' ') + "\"}"},
      {"LCS", "RF18539007547034",
       R"({"kind": "creditor_reference", "reference": "RF18539007547034"})"},
      // USD, 2 decimals, 1234.56; rate with 4 decimals, 1.0850.
      {"MMO",
       "USD20000000012345604"
       "00000010850",
       R"({"kind": "original_amount", "currency": "USD", "amount": "1234.56",
           "minor": 123456, "amount_decimals": 2, "exchange_rate": "1.0850",
           "currency_field": "USD", "amount_field": "200000000123456",
           "rate_field": "0400000010850"})"},
      // A part that does not decode is null, its raw text kept.
      {"MMO", "usd20000000012345604ABCDEFGHIJK",
       R"({"kind": "original_amount", "currency": null, "amount": "1234.56",
           "minor": 123456, "amount_decimals": 2, "exchange_rate": null,
           "currency_field": "usd", "amount_field": "200000000123456",
           "rate_field": "04ABCDEFGHIJK"})"},
      {"MMO", "1,0850 USD 123.45", R"({"kind": "undecoded",
                                       "reason": "malformed"})"},
      {"XYZ", "BANK SPECIFIC", R"({"kind": "undecoded",
                                   "reason": "unknown_qualifier"})"},
      {"NPY", "", R"({"kind": "undecoded", "reason": "blank"})"},
  };
  for (const Case& c : cases) {
    const json document = parsed(
        file_of({opening("0000000100000{"), movement("0000000000000{"),
                 complement(c.qualifier, c.text), closing("0000000100000{")}));
    const json& got =
        document["statements"][0]["movements"][0]["complements"][0];
    // Compared exactly, so a kind cannot gain or lose a member without a change here.
    EXPECT_EQ(got["decoded"], json::parse(c.decoded)) << c.qualifier << c.text;
    // The raw text stays beside what was decoded.
    EXPECT_EQ(got["text"], std::string(trim(c.text))) << c.qualifier;
  }
}

// LCC, LC2 and LCS make one remittance text, in record order; a movement
// without them has none.
TEST(JsonText, RemittancePiecesAreJoinedInOrder) {
  // Fills the 70 columns of one piece and ends it in the middle of a word: 64 letters, then
  // INVOIC. The next piece goes on with E 12.
  std::string cut(70, 'A');
  cut.replace(64, 6, "INVOIC");
  const json document = parsed(
      file_of({opening("0000000100000{"), movement("0000000000000{"),
               complement("LCC", cut), complement("NPY", "ACME"),
               complement("LC2", "E 12"), complement("LCS", "RF18539007547034"),
               movement("0000000000000{"), complement("LIB", "NOTHING"),
               closing("0000000100000{")}));
  const json& movements = document["statements"][0]["movements"];
  // The LCC and LC2 pieces are joined with nothing between them, which restores INVOICE 12, and
  // the creditor reference follows after one space. The NPY record in between does not interrupt
  // the text.
  EXPECT_EQ(movements[0]["remittance_text"],
            std::string(64, 'A') + "INVOICE 12 RF18539007547034");
  // A LIB complement is no remittance, so the member is there but null.
  EXPECT_EQ(movements[1]["remittance_text"], nullptr);
}

// The writer composes the layout itself: it is exactly dump(2)'s, for a
// document that reaches every member, empty arrays and objects, nulls and
// text with escapes (none of the controls that only afb120 escapes), with
// and without the raw fields.
TEST(JsonText, LayoutIsThatOfDumpWithTwoSpaces) {
  // Gathers a wide range of shapes in one file: escapes in a label, many kinds of complement, one
  // that does not decode, a blank currency, and a last statement with no movements, no closing
  // balance and values that give null.
  const std::string bytes = file_of(
      {opening("0000000100000{"),
       put(movement("0000000002500{", "PAY \"A\" \\ \x01\t\xE9"), 105, "REF"),
       complement("LIB", "LINE"), complement("NPY", "ACME"),
       complement("IPY", "ID-1"), complement("CBE", "FR76"),
       complement("RCN", "E2E"), complement("REF", "R"), complement("RUM", "M"),
       complement("LCC", "PIECE"), complement("LCS", "RF18"),
       complement("MMO", "USD2000000001234560400000010850"),
       complement("MMO", "1,0850 USD 123.45"), complement("XYZ", "OTHER"),
       put(movement("0000000000000{"), 17, "   "), closing("0000000102500{"),
       opening("00000001000 0{", "300224")},
      "\n");
  for (const bool raw : {false, true}) {
    for (const TextEncoding encoding :
         {TextEncoding::latin1, TextEncoding::utf8}) {
      const std::string text =
          json_text(read_statement_file(bytes), encoding, {raw});
      // Makes sure that the findings array is not empty, as its indented form would otherwise go
      // unchecked.
      ASSERT_NE(text.find("\"findings\": [\n    {"), std::string::npos);
      // Parses the document and lets the library write it again. The ordered type is needed
      // because the plain one would sort the keys and differ from the writer's order.
      EXPECT_EQ(text, nlohmann::ordered_json::parse(text).dump(2) + "\n")
          << raw;
    }
  }
}

// Each field is read sixteen bytes at a time, past its end: what lies
// beside a field (a quote, a control) neither escapes it nor shows in it,
// and its trailing spaces go wherever its last letter falls.
TEST(JsonText, FieldsAreEscapedAndTrimmedWithinThemselves) {
  struct Case {
    std::string label;  // 31 characters at most
    std::string text;   // 70 at most
  };
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Lengths just below, at and above 16, an empty field and full ones. The text of 32 letters, a
  // space and X puts its last letter past an inner space at a block boundary, so cutting at the
  // first space would show.
  std::vector<Case> cases = {
      {letters.substr(0, 31), letters + letters.substr(0, 34)},
      {letters.substr(0, 16), letters.substr(0, 16)},
      {letters.substr(0, 17), letters.substr(0, 17)},
      {letters.substr(0, 15), letters.substr(0, 32) + " X"},
      {"", ""},
      {"A", "B"},
      // Read with the qualifier before it.
      {"\"", "\"QUOTED"},
  };
  // Puts a quote at the start, on both sides of column 16 and at the end of a full label. The
  // matching control byte goes to 39, 54, 55 and 69 in the text, the last of these being its final
  // character.
  for (const std::size_t at : {0U, 15U, 16U, 30U}) {
    std::string label = letters.substr(0, 31);
    label[at] = '"';
    std::string text = letters + letters.substr(0, 34);
    text[at + 39] = '\x01';
    cases.push_back({label, text});
  }
  // Beside each field, bytes that would need an escape, or letters that
  // would show if the field ran on.
  for (const std::string_view beside : {"\"\x01", "XY"}) {
    for (const Case& c : cases) {
      // Column 80 directly follows the label, which covers 49 to 79.
      std::string move =
          put(movement("0000000000000{", c.label), 80, std::string(beside));
      // The reference ends the record: what is read past it is the copy's.
      move = put(move, 105, "REF\"");
      // Column 119 directly follows the 70 characters of the text.
      const std::string more =
          put(complement("LIB", c.text), 119, std::string(beside));
      const std::string text = json_text(read_statement_file(file_of(
          {opening("0000000100000{"), move, more, closing("0000000100000{")})));
      // Appended: GCC 12 at -O3 sees false overlaps in "literal" + string.
      const auto member = [](std::string_view key, std::string_view value) {
        // Builds the member as it should appear, with the value escaped by the JSON library. The
        // closing quote is included, so a field that ran on or kept its padding would not match.
        std::string written(1, '"');
        written.append(key).append("\": ").append(
            json(std::string(value)).dump());
        return written;
      };
      EXPECT_NE(text.find(member("label", trim(c.label))), std::string::npos)
          << c.label << "\n"
          << text;
      // The quote belongs to the reference itself here and must be escaped, with the padding after
      // it cut.
      EXPECT_NE(text.find(member("reference", "REF\"")), std::string::npos);
      EXPECT_NE(text.find(member("text", trim(c.text))), std::string::npos)
          << c.text << "\n"
          << text;
      EXPECT_NE(text.find(member("qualifier", "LIB")), std::string::npos);
    }
  }
}

// Amounts are composed from their digits: as the toolkit writes them, for
// every number of decimals, sign and size.
TEST(JsonText, AmountsAreWrittenAsTheToolkitWritesThem) {
  // Six sizes, four signs and ten numbers of decimals give 240 movements in one statement, each
  // with a number of decimals of its own. The balances do not matter here and are not made to
  // match.
  std::vector<std::string> records{opening("0000000100000{")};
  std::vector<std::string> written;
  for (const std::string_view digits :
       {"0000000000000", "0000000000005", "0000000000012", "0000000012345",
        "1234567890123", "9999999999999"}) {
    for (const char sign : {'{', '}', 'A', 'R'}) {
      // Column 20 overrides the decimals of the single movement. The digits 0000000000005 with A
      // are 51 minor units, so nine decimals need zeros after the point: 0.000000051.
      for (char decimals = '0'; decimals <= '9'; ++decimals) {
        const std::string field = std::string(digits) + sign;
        records.push_back(put(movement(field), 20, std::string(1, decimals)));
        // The expected text is taken from the toolkit's decoding of the same field, stored in the
        // order in which the movements are added, so the two lists can be compared by index.
        written.push_back(
            std::string(amount_text(decode_amount(field, decimals))));
      }
    }
  }
  records.push_back(closing("0000000100000{"));
  const json document = parsed(file_of(records));
  const json& movements = document["statements"][0]["movements"];
  // A lost or extra movement would shift the comparison, so the counts must agree first.
  ASSERT_EQ(movements.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(movements[i]["amount"], written[i]) << i;
  }
}

}  // namespace
}  // namespace afb120

namespace afb120 {
namespace {

// Far more text than the writers' buffers hold: every movement arrives,
// in order, whatever buffer boundary it straddles.
TEST(WriteJson, LongStatementArrivesWhole) {
  constexpr int COUNT = 6000;
  std::vector<std::string> records{opening("0000000000000{")};
  for (int i = 0; i < COUNT; ++i) {
    // Each label and detail holds its own number, so a movement lost, repeated or out of place is
    // found by its index. The quote in the detail adds an escape that can fall on a buffer
    // boundary.
    records.push_back(movement("0000000000001A", "LABEL " + std::to_string(i)));
    records.push_back(complement("LIB", "DETAIL \"" + std::to_string(i)));
  }
  records.push_back(closing("0000000006600{"));  // 6000 x 0.11
  const std::string text = json_text(read_statement_file(file_of(records)));
  // Guards the point of the test: should the buffer grow, this fails instead of letting the text
  // fit without crossing a boundary several times.
  ASSERT_GT(text.size(), 4u * relvex::OutputBuffer::CAPACITY);
  const json document = json::parse(text);
  const json& movements = document["statements"][0]["movements"];
  ASSERT_EQ(movements.size(), static_cast<std::size_t>(COUNT));
  for (int i = 0; i < COUNT; ++i) {
    const json& m = movements[static_cast<std::size_t>(i)];
    ASSERT_EQ(m["line"], 2 + 2 * i) << i;
    ASSERT_EQ(m["label"], "LABEL " + std::to_string(i)) << i;
    ASSERT_EQ(m["complements"][0]["text"], "DETAIL \"" + std::to_string(i))
        << i;
  }
  // 6000 x 11 minor units are 66000, the 660.00 of the closing record, so the sum covers the
  // movements as well.
  EXPECT_EQ(document["statements"][0]["reconciliation"]["balanced"], true);
}

TEST(WriteJson, FailedWriteIsReported) {
  // On Linux this device accepts being opened but answers each write with a full disk. Where it is
  // missing the test is skipped, not failed.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  relvex::OutputBuffer out(fd);
  // Past every buffer, so that the writer meets the failure itself.
  std::vector<std::string> lines(2000, movement("0000000000000{"));
  lines.front() = opening("0000000000000{");
  lines.back() = closing("0000000000000{");
  const StatementFile file = read_statement_file(file_of(lines));
  EXPECT_EQ(write_json(file, out), Status::write_failed);
  // The system's error is kept by the output buffer, so a caller can say why the write failed and
  // not only that it did.
  EXPECT_EQ(out.error(), ENOSPC);
  ::close(fd);
}

}  // namespace
}  // namespace afb120

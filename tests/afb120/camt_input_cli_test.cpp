// SPDX-License-Identifier: MIT
// camt.053 input as a black box: what check finds and on which line, what
// json keeps aside, the cfonb records relvex converts, and the round trips
// AFB 120 -> camt053 -> cfonb and camt053 -> cfonb -> camt053.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/files.h"
#include "support/records.h"
#include "support/statement_files.h"

namespace afb120 {
namespace {

namespace fs = std::filesystem;
using relvex::testing::read_file;
using relvex::testing::write_file;
using Result = relvex::testing::CliRun;

// A camt.053.001.08 statement of a French account: a SEPA direct debit
// with its parties, mandate and remittance, and a batch of two transfers.
constexpr std::string_view FRENCH_V08 =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.08">
  <BkToCstmrStmt>
    <GrpHdr><MsgId>M1</MsgId><CreDtTm>2024-03-16T08:00:00</CreDtTm></GrpHdr>
    <Stmt>
      <Id>S1</Id>
      <Acct><Id><IBAN>FR7630004008230001234567819</IBAN></Id><Ccy>EUR</Ccy></Acct>
      <Bal><Tp><CdOrPrtry><Cd>PRCD</Cd></CdOrPrtry></Tp>
        <Amt Ccy="EUR">1000.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-03-01</Dt></Dt></Bal>
      <Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp>
        <Amt Ccy="EUR">1120.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-03-15</Dt></Dt></Bal>
      <Ntry>
        <Amt Ccy="EUR">80.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts>
        <BookgDt><DtTm>2024-03-05T10:00:00+01:00</DtTm></BookgDt><ValDt><Dt>2024-03-06</Dt></ValDt>
        <AcctSvcrRef>BANKREF1</AcctSvcrRef>
        <BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RDDT</Cd><SubFmlyCd>ESDD</SubFmlyCd></Fmly></Domn></BkTxCd>
        <NtryDtls><TxDtls>
          <Refs><EndToEndId>E2E-77</EndToEndId><MndtId>RUM-2024-1</MndtId></Refs>
          <RltdPties>
            <Cdtr><Pty><Nm>ÉLECTRICITÉ DE FRANCE</Nm><Id><PrvtId><Othr><Id>FR72ZZZ123456</Id><SchmeNm><Prtry>SEPA</Prtry></SchmeNm></Othr></PrvtId></Id></Pty></Cdtr>
          </RltdPties>
          <RmtInf><Ustrd>FACTURE 2024-03</Ustrd></RmtInf>
        </TxDtls></NtryDtls>
        <AddtlNtryInf>PRLV SEPA EDF</AddtlNtryInf>
      </Ntry>
      <Ntry>
        <Amt Ccy="EUR">200.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts>
        <BookgDt><Dt>2024-03-07</Dt></BookgDt><ValDt><Dt>2024-03-07</Dt></ValDt>
        <BkTxCd><Prtry><Cd>05</Cd><Issr>CFONB</Issr></Prtry></BkTxCd>
        <NtryDtls>
          <TxDtls><Amt Ccy="EUR">150.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>
            <RltdPties><Dbtr><Pty><Nm>ACME</Nm></Pty></Dbtr></RltdPties></TxDtls>
          <TxDtls><Amt Ccy="EUR">50.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>
            <RltdPties><Dbtr><Pty><Nm>OTHER CO</Nm></Pty></Dbtr></RltdPties></TxDtls>
        </NtryDtls>
        <AddtlNtryInf>VIR RECUS</AddtlNtryInf>
      </Ntry>
    </Stmt>
  </BkToCstmrStmt>
</Document>
)";

// A camt.053.001.02 statement of a German account, kept whole aside.
constexpr std::string_view GERMAN_V02 = R"(<?xml version="1.0"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02">
 <BkToCstmrStmt>
  <GrpHdr><MsgId>M2</MsgId><CreDtTm>2024-03-16T08:00:00</CreDtTm></GrpHdr>
  <Stmt>
   <Id>S2</Id><CreDtTm>2024-03-16T08:00:00</CreDtTm>
   <Acct><Id><IBAN>DE89370400440532013000</IBAN></Id></Acct>
   <Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp>
    <Amt Ccy="EUR">10.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Dt><Dt>2024-03-01</Dt></Dt></Bal>
   <Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp>
    <Amt Ccy="EUR">5.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-03-02</Dt></Dt></Bal>
   <Ntry><Amt Ccy="EUR">15.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>
    <BookgDt><Dt>2024-03-02</Dt></BookgDt><ValDt><Dt>2024-03-02</Dt></ValDt>
    <BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RCDT</Cd><SubFmlyCd>ESCT</SubFmlyCd></Fmly></Domn></BkTxCd>
    <AddtlNtryInf>GUTSCHRIFT</AddtlNtryInf></Ntry>
  </Stmt>
 </BkToCstmrStmt>
</Document>
)";

// Runs the built programs on files in a temporary folder. GoogleTest makes a new object for each
// test, so no test sees another's files. The folder is also the working directory of the programs,
// which is why the tests can pass bare names such as c.xml and then read them under dir_.
class CamtInputCli : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
  // folder.
  void SetUp() override { ASSERT_TRUE(temp_.ok()); }

  // Returns the full path to pass as an argument. The programs repeat it at the head of their
  // findings, so the tests build the expected messages from this same string.
  std::string file(const std::string& name, std::string_view bytes) {
    write_file(dir_ / name, std::string(bytes));
    return (dir_ / name).string();
  }
  // The time is set through the environment, so output that depends on the clock is the same on
  // each run.
  Result afb120(const std::vector<std::string>& args) {
    return relvex::testing::run_program(
        AFB120_FIXED_CLOCK, args, {"RELVEX_TEST_TIME=20240315140509"}, dir_);
  }

  // Must stay declared before dir_: members are initialized in the order of declaration, and dir_
  // takes its value from this one.
  relvex::testing::TempDir temp_;
  const fs::path dir_ = temp_.path();
};

TEST_F(CamtInputCli, ReadsEveryPartOfTheMapping) {
  const Result json = afb120({"json", file("fr.xml", FRENCH_V08)});
  ASSERT_EQ(json.status, 0) << json.err << json.out;
  const auto doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc["statements"].size(), 1u);
  const auto& s = doc["statements"][0];
  // The French IBAN splits by position after FR76: 30004, 00823, 00012345678 and the key 19.
  EXPECT_EQ(s["account"]["bank"], "30004");
  EXPECT_EQ(s["account"]["branch"], "00823");
  EXPECT_EQ(s["account"]["number"], "00012345678");
  EXPECT_EQ(s["account"]["rib_key"], "19");
  EXPECT_EQ(s["opening"]["amount"], "1000.00");
  // Lines count from the XML declaration, which follows the opening of the raw string directly. A
  // line added to the fixture moves this number and the 12 and 33 below.
  EXPECT_EQ(s["opening"]["line"], 8);  // the PRCD balance's line
  EXPECT_EQ(s["closing"]["amount"], "1120.00");
  EXPECT_EQ(s["closing"]["date"], "2024-03-15");
  EXPECT_EQ(s["camt"]["message"], "camt.053.001.08");
  // One movement for the debit, one per TxDtls of the batch.
  ASSERT_EQ(s["movements"].size(), 3u);
  const auto& debit = s["movements"][0];
  EXPECT_EQ(debit["line"], 12);
  EXPECT_EQ(debit["operation_code"], "B1");  // PMNT/RDDT/ESDD, a debit
  // The entry gives its booking date as a DtTm with a time and an offset; only the date part is
  // kept.
  EXPECT_EQ(debit["operation_date"], "2024-03-05");
  EXPECT_EQ(debit["value_date"], "2024-03-06");
  // The amount in the document has no sign: the minus comes from DBIT.
  EXPECT_EQ(debit["amount"], "-80.00");
  EXPECT_EQ(debit["label"], "PRLV SEPA EDF");
  EXPECT_EQ(debit["reference"], "BANKREF1");
  EXPECT_EQ(debit["remittance_text"], "FACTURE 2024-03");
  // Flattened to qualifier and text so that one comparison checks the content, the number and the
  // order of the complements.
  std::vector<std::string> texts;
  for (const auto& c : debit["complements"]) {
    texts.push_back(c["qualifier"].get<std::string>() + ":" +
                    c["text"].get<std::string>());
  }
  // The account holder is the debtor here, so NBE and IBE name the creditor. IBE holds two halves
  // of 35 characters: the 13 of the identifier are padded with 22 blanks before the scheme name
  // SEPA. The remittance text comes back as LCC besides being a field of its own.
  const std::vector<std::string> expected = {
      "RCN:E2E-77", "RUM:RUM-2024-1", "NBE:ÉLECTRICITÉ DE FRANCE",
      "IBE:FR72ZZZ123456                      SEPA", "LCC:FACTURE 2024-03"};
  EXPECT_EQ(texts, expected);
  // The batch entry of 200.00 gives two movements, 150.00 and 50.00, each with its own debtor. The
  // sum still holds: 1000.00 - 80.00 + 150.00 + 50.00 = 1120.00. Their code is the proprietary one
  // of the entry, whose issuer is CFONB.
  EXPECT_EQ(s["movements"][1]["amount"], "150.00");
  EXPECT_EQ(s["movements"][1]["operation_code"], "05");
  EXPECT_EQ(s["movements"][1]["complements"][0]["text"], "ACME");
  EXPECT_EQ(s["movements"][2]["amount"], "50.00");
  EXPECT_EQ(s["movements"][2]["line"], 33);
  EXPECT_TRUE(doc["findings"].empty()) << json.out;
}

TEST_F(CamtInputCli, KeepsAForeignAccountWholeAndWarnsWhereCfonbCutsIt) {
  const std::string in = file("de.xml", GERMAN_V02);
  const Result json = afb120({"json", in});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto s = nlohmann::json::parse(json.out)["statements"][0];
  // The whole IBAN is kept beside the zones cut from it, so json loses nothing of an account that
  // does not fit a French one.
  EXPECT_EQ(s["camt"]["account"], "DE89370400440532013000");
  EXPECT_EQ(s["account"]["bank"], "37040");
  EXPECT_EQ(s["movements"][0]["operation_code"], "05");
  // The opening balance is a debit, hence the minus; -10.00 + 15.00 gives the closing 5.00, so the
  // file reconciles and only the conversion has something to report.
  EXPECT_EQ(s["opening"]["amount"], "-10.00");
  const Result cfonb = afb120({"cfonb", in, "--framing", "lf"});
  ASSERT_EQ(cfonb.status, 0) << cfonb.err;
  // One warning for each kind of change.
  EXPECT_EQ(cfonb.err, in +
                           ":8: warning: statement 1: the account is not "
                           "French: written with the parts of "
                           "DE89370400440532013000 the zones hold\n" +
                           in +
                           ":8: warning: statement 1: camt values "
                           "with no whole place in AFB 120 cut or "
                           "dropped: bank_transaction_code\n");
  // After DE89 the IBAN is cut like a French one: 37040 for the bank, 04405 for the branch, and
  // 32013000 left for the account, padded with blanks to 11 characters. Between them stand the
  // currency and its 2 decimals.
  EXPECT_EQ(cfonb.out.substr(0, 33), "0137040    04405EUR2 32013000    ");
}

TEST_F(CamtInputCli, FindingsNameTheElementAndItsLine) {
  // The edits work on a copy. The first one takes out the 27 characters of the element and leaves
  // its line in place, so it moves no line number.
  std::string bad(GERMAN_V02);
  // No CdtDbtInd on the entry, an amount past the currency's decimals, a
  // summary that disagrees, a closing balance that does not reconcile.
  bad.replace(bad.find("<CdtDbtInd>CRDT</CdtDbtInd><Sts>"), 27, "");
  // The match starts at the tag, so the entry's 15.00 is not touched. The new text has the same
  // number of lines as the old.
  bad.replace(bad.find("<Amt Ccy=\"EUR\">5.00</Amt>"), 25,
              "<Amt Ccy=\"EUR\">6.000</Amt>");
  bad.replace(bad.find("   <Ntry>"), 0,
              "   <TxsSummry><TtlNtries><NbOfNtries>2</NbOfNtries>"
              "</TtlNtries></TxsSummry>\n");
  const std::string in = file("bad.xml", bad);
  // The findings come in the order of their lines. The 6.000 makes the statement's amounts print
  // with three decimals: -10.000 + 15.000 = 5.000, which is 1.000 short. The entry without
  // CdtDbtInd still counts as +15.000 in that sum.
  const Result check = afb120({"check", in});
  EXPECT_EQ(check.status, 1);
  // The closing balance's Bal, then its Amt, the summary, the entry.
  EXPECT_EQ(check.out,
            in +
                ":10: error: statement does not reconcile: opening -10.000 "
                "plus movements 15.000 makes 5.000, closing balance is "
                "6.000 (difference 1.000)\n" +
                in + ":11: warning: Amt '6.000' has 3 decimals; EUR has 2\n" +
                in +
                ":12: error: TxsSummry/TtlNtries/NbOfNtries says '2', "
                "the statement has 1 entries\n" +
                in +
                ":13: error: Ntry has no CdtDbtInd\n"
                "1 file checked: 3 errors, 1 warning\n");
}

TEST_F(CamtInputCli, TellsWhatADocumentIsWhenItIsNotCamt053) {
  struct Case {
    std::string_view bytes, message;
  };
  const Case cases[] = {
      {"<Document><Stmt>", ":1: error: not XML: "},
      {"<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:"
       "tech:xsd:camt.054.001.08\"/>",
       ":2: error: an ISO 20022 camt.054.001.08 message, not a camt.053 "
       "statement"},
      {"<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\"/>",
       ":1: error: an ISO 20022 pain.001.001.03 message, not a camt.053 "
       "statement"},
      {"\n\n<OFX/>",
       ":3: error: XML, not a camt.053 document: its root "
       "element is <OFX> in no namespace"},
  };
  for (const Case& c : cases) {
    const std::string in = file("doc.xml", c.bytes);
    const Result check = afb120({"check", in});
    EXPECT_EQ(check.status, 1) << c.bytes;
    // A search backwards from position 0 can only match at the start, so this tests the beginning
    // of the output and leaves the rest open.
    EXPECT_EQ(check.out.rfind(in + std::string(c.message), 0), 0u)
        << c.bytes << "\n"
        << check.out;
  }
}

// The zones that have no place in camt.053 (the README lists them): the
// bank's internal code of 04 and 05 records, blank in what cfonb writes,
// and the way an MMO writes its rate (its value stays, its decimals not).
std::string without_lost_zones(std::string records) {
  // Steps from record to record of 120 characters with no separator between them; a shorter rest
  // at the end is left as it is. Each replacement keeps the length, or the offsets of the records
  // after it would be wrong.
  for (std::size_t at = 0; at + 120 <= records.size(); at += 120) {
    if (records.compare(at, 2, "04") == 0 ||
        records.compare(at, 2, "05") == 0) {
      records.replace(at + 7, 4, "    ");
    }
    if (records.compare(at, 2, "05") == 0 &&
        records.compare(at + 45, 3, "MMO") == 0) {
      // Blanks the 13 characters from offset 66, and only in MMO records; other complements may
      // hold text there that the comparison has to see.
      records.replace(at + 66, 13, std::string(13, ' '));
    }
  }
  return records;
}

// The records of a file without its LIB complements: camt.053 joins them
// to the label in one AddtlNtryInf, which comes back cut at the label's
// length (the README lists it).
std::vector<std::string> without_label_lines(std::vector<std::string> records) {
  // The record type is tested first, so only 05 records need to reach offset 45, past whose end
  // compare would throw. The list is a copy, and the caller's records stay whole.
  std::erase_if(records, [](const std::string& record) {
    return record.compare(0, 2, "05") == 0 && record.compare(45, 3, "LIB") == 0;
  });
  return records;
}

TEST_F(CamtInputCli, AfbThroughCamt053AndCfonbGivesTheSameRecords) {
  const std::string files[] = {
      file("one.afb",
           testing::file_of(without_label_lines(testing::sound_statement()),
                            "\r\n")),
      file("foreign.afb",
           read_file(fs::path(CAMT053_FIXTURE_DIR) / "foreign-transfers.afb"))};
  for (const std::string& in : files) {
    // The reference is the input after one pass through cfonb, not the input itself, so the CR LF
    // line ends of the first file do not count as a difference.
    const Result normal = afb120({"cfonb", in});
    ASSERT_EQ(normal.status, 0) << normal.err;
    // Blank lines and line ends dropped, nothing else changed.
    EXPECT_EQ(normal.out.size() % 120, 0u);
    for (const std::string version : {"02", "08"}) {
      ASSERT_EQ(
          afb120({"camt053", in, "--message-version", version, "-o", "c.xml"})
              .status,
          0);
      const Result back = afb120({"cfonb", "c.xml"});
      ASSERT_EQ(back.status, 0) << back.err;
      // The way back must not warn either, so a value that was cut on return would show here even
      // if the records happened to agree.
      EXPECT_EQ(back.err, "");
      // Both sides are blanked alike, so the comparison covers every character outside those
      // zones.
      EXPECT_EQ(without_lost_zones(back.out), without_lost_zones(normal.out))
          << in << " " << version;
    }
  }
}

TEST_F(CamtInputCli, OurCamt053ThroughCfonbGivesTheSameDocument) {
  const std::string in = file("many.afb", testing::multi_statement_file("\n"));
  for (const std::string version : {"02", "08"}) {
    ASSERT_EQ(
        afb120({"camt053", in, "--message-version", version, "-o", "first.xml"})
            .status,
        0);
    ASSERT_EQ(afb120({"cfonb", "first.xml", "-o", "records"}).status, 0);
    ASSERT_EQ(afb120({"camt053", "records", "--message-version", version, "-o",
                      "second.xml"})
                  .status,
              0);
    // Empties the two header elements that are left out of the comparison: <MsgId>abc</MsgId>
    // becomes <MsgId></MsgId>.
    auto masked = [](std::string text) {
      for (const std::string tag : {"<MsgId>", "<CreDtTm>"}) {
        for (std::size_t at = text.find(tag); at != std::string::npos;
             at = text.find(tag, at + 1)) {
          // Replaces from the opening tag up to the next < with the tag alone. The tag stays in
          // the text, so the search has to go on from at + 1 or it would find the same place for
          // ever.
          text.replace(at, text.find('<', at + 1) - at, tag);
        }
      }
      return text;
    };
    // Apart from the two masked elements, the documents must agree byte for byte, layout included.
    EXPECT_EQ(masked(read_file(dir_ / "second.xml")),
              masked(read_file(dir_ / "first.xml")))
        << version;
  }
}

TEST_F(CamtInputCli, RelvexConvertsTheCfonbOfEveryCamtFixture) {
  const std::string_view fixtures[] = {FRENCH_V08, GERMAN_V02};
  for (const std::string_view fixture : fixtures) {
    const std::string in = file("in.xml", fixture);
    // Writes the records under a bare name in the shared working directory, where the next program
    // picks them up.
    const Result cfonb = afb120({"cfonb", in, "-o", "records.afb"});
    ASSERT_EQ(cfonb.status, 0) << cfonb.err;
    const Result relvex = relvex::testing::run_program(
        RELVEX_FIXED_CLOCK, {"convert", "records.afb", "out.edi"},
        {"RELVEX_TEST_TIME=20240315140509"}, dir_);
    EXPECT_EQ(relvex.status, 0) << relvex.out << relvex.err;
    // The exit status alone is not enough: the program must also print the result it reached.
    EXPECT_NE(relvex.out.find("Conversion result: (0)"), std::string::npos)
        << relvex.out;
  }
}

}  // namespace
}  // namespace afb120

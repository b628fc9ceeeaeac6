// SPDX-License-Identifier: MIT
// OFX documents: the bytes of a small statement in both versions, XML that
// parses, the SGML form, charsets, stable FITIDs and refusals.
#include "export/ofx.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export_fixtures.h"
#include "toolkit/operation_codes.h"

namespace afb120 {
namespace {

using testing::afb_amount;
using testing::closing;
using testing::complement;
using testing::movement_with;
using testing::opening;
using testing::read_records;

// Fixes the server time, with an offset of 60 minutes named CET, so that DTSERVER is the same on
// each run: 20260117063005.000[+1:CET]. Fields not set here, the encoding among them, keep their
// defaults; a test that needs another encoding changes its own copy.
OfxOptions options_for(OfxVersion version) {
  OfxOptions options;
  options.version = version;
  options.server = {2026, 1, 17, 6, 30, 5, 60, "CET"};
  return options;
}

// What one call of the writer left behind: its status, the check that explains a refusal, and the
// document's bytes.
struct Written {
  Status status = Status::ok;
  OfxCheck check;
  std::string text;
};

// Runs the writer into a string. The status is handed back unjudged, so a test that relies on
// success asserts it first and prints check.reason. The flush comes before the return because the
// buffer writes through a pointer to w.text, which is complete only once the buffer is emptied.
Written write(const std::vector<Statement>& statements,
              const OfxOptions& options) {
  Written w;
  relvex::OutputBuffer out(&w.text);
  w.status = write_ofx(statements, options, out, &w.check);
  EXPECT_EQ(out.flush(), 0);
  return w;
}

// A statement whose sums agree, in hundredths: 1000000 + 25000 - 75000 = 950000. The first
// movement has an NPY complement with characters that need escaping; the second has none, so its
// NAME has to come from its label. Changing an amount, a date or a label here changes the expected
// bytes in the tests of both versions.
std::vector<std::string> small_records() {
  return {
      opening(afb_amount(1000000)),
      movement_with(25000, "PAYMENT", "05", "050324", "", "0000001"),
      complement("NPY", "ACME & SONS <SA>"),
      movement_with(-75000, "CHEQUE 1234567", "01", "120324"),
      closing(afb_amount(950000)),
  };
}

// Compares the whole document, so indentation, the order of the elements and the line ends are
// pinned as well as the values. CHECKNUM belongs to the second movement alone, with code 01 and
// 1234567 in its label. The first movement's NAME is the NPY text, and its MEMO is the label
// followed by that text.
TEST(OfxDocument, Version2ByteForByte) {
  const std::vector<Statement>& statements =
      read_records(small_records()).statements;
  const Written w = write(statements, options_for(OfxVersion::v2));
  ASSERT_EQ(w.status, Status::ok) << w.check.reason;
  // The ids are computed and not spelled out, so this test does not pin their digits. Rank 1 fits
  // both, since neither movement repeats another in the statement.
  const std::string first = ofx_fitid(statements[0].movements[0], 1);
  const std::string second = ofx_fitid(statements[0].movements[1], 1);
  // The expected text is one run of adjacent literals, broken twice to splice in the computed ids.
  EXPECT_EQ(w.text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<?OFX OFXHEADER=\"200\" VERSION=\"220\" SECURITY=\"NONE\" "
            "OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
            "<OFX>\n"
            "  <SIGNONMSGSRSV1>\n"
            "    <SONRS>\n"
            "      <STATUS>\n"
            "        <CODE>0</CODE>\n"
            "        <SEVERITY>INFO</SEVERITY>\n"
            "      </STATUS>\n"
            "      <DTSERVER>20260117063005.000[+1:CET]</DTSERVER>\n"
            "      <LANGUAGE>FRA</LANGUAGE>\n"
            "    </SONRS>\n"
            "  </SIGNONMSGSRSV1>\n"
            "  <BANKMSGSRSV1>\n"
            "    <STMTTRNRS>\n"
            "      <TRNUID>1</TRNUID>\n"
            "      <STATUS>\n"
            "        <CODE>0</CODE>\n"
            "        <SEVERITY>INFO</SEVERITY>\n"
            "      </STATUS>\n"
            "      <STMTRS>\n"
            "        <CURDEF>EUR</CURDEF>\n"
            "        <BANKACCTFROM>\n"
            "          <BANKID>12345</BANKID>\n"
            "          <BRANCHID>00011</BRANCHID>\n"
            "          <ACCTID>00012345678</ACCTID>\n"
            "          <ACCTTYPE>CHECKING</ACCTTYPE>\n"
            "        </BANKACCTFROM>\n"
            "        <BANKTRANLIST>\n"
            "          <DTSTART>20240301</DTSTART>\n"
            "          <DTEND>20240315</DTEND>\n"
            "          <STMTTRN>\n"
            "            <TRNTYPE>XFER</TRNTYPE>\n"
            "            <DTPOSTED>20240305</DTPOSTED>\n"
            "            <DTUSER>20240305</DTUSER>\n"
            "            <TRNAMT>250.00</TRNAMT>\n"
            "            <FITID>" +
                first +
                "</FITID>\n"
                "            <NAME>ACME &amp; SONS &lt;SA&gt;</NAME>\n"
                "            <MEMO>PAYMENT ACME &amp; SONS &lt;SA&gt;</MEMO>\n"
                "          </STMTTRN>\n"
                "          <STMTTRN>\n"
                "            <TRNTYPE>CHECK</TRNTYPE>\n"
                "            <DTPOSTED>20240312</DTPOSTED>\n"
                "            <DTUSER>20240312</DTUSER>\n"
                "            <TRNAMT>-750.00</TRNAMT>\n"
                "            <FITID>" +
                second +
                "</FITID>\n"
                "            <CHECKNUM>1234567</CHECKNUM>\n"
                "            <NAME>CHEQUE 1234567</NAME>\n"
                "            <MEMO>CHEQUE 1234567</MEMO>\n"
                "          </STMTTRN>\n"
                "        </BANKTRANLIST>\n"
                "        <LEDGERBAL>\n"
                "          <BALAMT>9500.00</BALAMT>\n"
                "          <DTASOF>20240315</DTASOF>\n"
                "        </LEDGERBAL>\n"
                "      </STMTRS>\n"
                "    </STMTTRNRS>\n"
                "  </BANKMSGSRSV1>\n"
                "</OFX>\n");
  // An id here is 16 characters for the movement, then a dash and its rank: 16 + 2 = 18. Other
  // tests cut at 16 to compare the first part alone.
  EXPECT_EQ(first.size(), 18u);
  EXPECT_EQ(first.substr(16), "-1");
  EXPECT_NE(first, second);
}

// Checks the SGML form by fragments: the header as an exact prefix, then lines that show where a
// leaf ends.
TEST(OfxDocument, Version1HasTheSgmlHeaderAndOpenLeaves) {
  const Written w = write(read_records(small_records()).statements,
                          options_for(OfxVersion::v1));
  ASSERT_EQ(w.status, Status::ok) << w.check.reason;
  // Each header line ends in CRLF, and a blank line has to stand between the header and the OFX
  // element.
  const std::string_view header =
      "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\n"
      "ENCODING:USASCII\r\nCHARSET:1252\r\nCOMPRESSION:NONE\r\n"
      "OLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n";
  EXPECT_EQ(w.text.substr(0, header.size()), header);
  // The CRLF on both sides of the fragment is the point: it shows that the leaf's line stops right
  // after the value, with no end tag.
  EXPECT_NE(w.text.find("\r\n      <DTSERVER>20260117063005.000[+1:CET]\r\n"),
            std::string::npos);
  EXPECT_NE(w.text.find("\r\n            <NAME>ACME &amp; SONS &lt;SA&gt;\r\n"),
            std::string::npos);
  EXPECT_NE(w.text.find("\r\n          <BALAMT>9500.00\r\n"),
            std::string::npos);
  // Aggregates close; leaves never do; no lone LF.
  EXPECT_NE(w.text.find("</STMTTRN>\r\n"), std::string::npos);
  for (std::string_view leaf :
       {"</NAME>", "</TRNAMT>", "</CODE>", "</FITID>"}) {
    EXPECT_EQ(w.text.find(leaf), std::string::npos) << leaf;
  }
  // A CRLF holds exactly one LF, so the two counts are equal only when no LF stands without its
  // CR.
  EXPECT_EQ(relvex::testing::count_of(w.text, "\n"),
            relvex::testing::count_of(w.text, "\r\n"));
  // The last 8 bytes are the closing tag's 6 characters and one CRLF, so nothing follows the root.
  EXPECT_EQ(w.text.substr(w.text.size() - 8), "</OFX>\r\n");
}

// Feeds one label through both versions. The byte 0x01 becomes a space and runs of spaces shrink
// to one: space, 0x01, space gives a single space before 0xA4, and the two spaces before BAR give
// one.
TEST(OfxDocument, TextInEachCharset) {
  const std::vector<Statement>& statements =
      read_records(
          {opening(afb_amount(0)),
           movement_with(100, "CAF\xC9 \x01 \xA4  BAR", "05", "050324"),
           closing(afb_amount(100))})
          .statements;
  const Written v2 = write(statements, options_for(OfxVersion::v2));
  // With the default encoding 0xC9 is character 201 and 0xA4 is character 164. Version 2 writes
  // them as numeric references, so its text stays ASCII under the UTF-8 declaration.
  EXPECT_NE(v2.text.find("<NAME>CAF&#201; &#164; BAR</NAME>"),
            std::string::npos)
      << v2.text;
  const Written v1 = write(statements, options_for(OfxVersion::v1));
  // Version 1 keeps the same characters as single bytes, in line with the CHARSET:1252 of its
  // header.
  EXPECT_NE(v1.text.find("<NAME>CAF\xC9 \xA4 BAR\r\n"), std::string::npos);
  // Windows-1252 input: 0x80 is the euro sign, which cp1252 keeps.
  OfxOptions cp1252 = options_for(OfxVersion::v1);
  cp1252.encoding = TextEncoding::cp1252;
  const std::vector<Statement>& euro =
      read_records({opening(afb_amount(0)),
                    movement_with(100, "5 \x80 \x9C", "05", "050324"),
                    closing(afb_amount(100))})
          .statements;
  EXPECT_NE(write(euro, cp1252).text.find("<NAME>5 \x80 \x9C\r\n"),
            std::string::npos);
  cp1252.version = OfxVersion::v2;
  // The references carry Unicode numbers and not the input bytes: 0x80 becomes 8364 and 0x9C
  // becomes 339. This is where reading the input as cp1252 differs from taking the byte's value as
  // the character.
  EXPECT_NE(write(euro, cp1252).text.find("<NAME>5 &#8364; &#339;</NAME>"),
            std::string::npos);
}

// The conversion and the escaping copy eight bytes at a time where none
// needs anything: what needs something on either side of an eight-byte
// boundary, the NAME's cut at 32 characters, and a MEMO whose text past
// ASCII comes only in its last piece.
TEST(OfxDocument, TextConvertedAcrossEightByteRuns) {
  // The payer goes in as an NPY complement, and leaves is the fragment that must then be found in
  // the document.
  struct Case {
    std::string_view payer;
    std::string_view leaves;
  };
  // In the first row the two spaces are bytes 7 and 8, counted from 0, so the pair straddles two
  // runs; in the second both lie in the later run. The 36-character payer is cut to 26 letters and
  // 6 digits. In the row ending in X, the 32nd character is a space, which is dropped after the
  // cut and leaves 31. The last row has 29 characters before its four ampersands: three fit, and
  // each is then escaped whole, so the limit counts characters before escaping.
  const Case cases[] = {
      {"ABCDEFG  HIJKLMNOPQ", "<NAME>ABCDEFG HIJKLMNOPQ</NAME>"},
      {"ABCDEFGH  IJ", "<NAME>ABCDEFGH IJ</NAME>"},
      {"ABCDEFG&HIJKLMN<OP>", "<NAME>ABCDEFG&amp;HIJKLMN&lt;OP&gt;</NAME>"},
      {"ABCDEFGHIJ\x7FKLMNO\x01P", "<NAME>ABCDEFGHIJ KLMNO P</NAME>"},
      // The neighbours of what needs something need nothing.
      {"ABCD=?;:EFGH<=>?IJ", "<NAME>ABCD=?;:EFGH&lt;=&gt;?IJ</NAME>"},
      {"ABCDEFG~\x1F !%'HIJKLM", "<NAME>ABCDEFG~ !%'HIJKLM</NAME>"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
       "<NAME>ABCDEFGHIJKLMNOPQRSTUVWXYZ012345</NAME>"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 X",
       "<NAME>ABCDEFGHIJKLMNOPQRSTUVWXYZ01234</NAME>"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012&&&&",
       "<NAME>ABCDEFGHIJKLMNOPQRSTUVWXYZ012&amp;&amp;&amp;</NAME>"},
  };
  // LABEL is fixed so that the payer alone decides the NAME.
  for (const Case& c : cases) {
    const Written w = write(
        read_records({opening(afb_amount(0)),
                      movement_with(100, "LABEL", "05", "050324"),
                      complement("NPY", c.payer), closing(afb_amount(100))})
            .statements,
        options_for(OfxVersion::v2));
    ASSERT_EQ(w.status, Status::ok) << w.check.reason;
    EXPECT_NE(w.text.find(c.leaves), std::string::npos) << w.text;
  }
  // The MEMO is built from two pieces, the label and the LIB text, joined by one space. The label
  // is plain ASCII, so a choice made from the first piece alone would mishandle the two 0xC9 bytes
  // in the second.
  const Written memo =
      write(read_records({opening(afb_amount(0)),
                          movement_with(100, "CAFE & THE", "05", "050324"),
                          complement("LIB", "CAF\xC9  <OU> TH\xC9"),
                          closing(afb_amount(100))})
                .statements,
            options_for(OfxVersion::v2));
  EXPECT_NE(memo.text.find(
                "<MEMO>CAFE &amp; THE CAF&#201; &lt;OU&gt; TH&#201;</MEMO>"),
            std::string::npos)
      << memo.text;
}

// Parses the output with an independent XML parser, then walks statements and movements in step
// with the source. The order in the document must therefore be the order of the records.
TEST(OfxDocument, Version2IsWellFormedOverGeneratedStatements) {
  const StatementFile& file =
      read_records(testing::generated_records(6, 40, 3));
  const Written w = write(file.statements, options_for(OfxVersion::v2));
  ASSERT_EQ(w.status, Status::ok) << w.check.reason;
  pugi::xml_document xml;
  const pugi::xml_parse_result parsed = xml.load_string(w.text.c_str());
  ASSERT_TRUE(parsed) << parsed.description();
  const pugi::xpath_node_set statements =
      xml.select_nodes("/OFX/BANKMSGSRSV1/STMTTRNRS");
  // Asserted, not expected, because the loop below uses the same index on both lists.
  ASSERT_EQ(statements.size(), file.statements.size());
  std::set<std::string> ids;
  std::size_t count = 0;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const pugi::xml_node rs = statements[i].node().child("STMTRS");
    const Statement& source = file.statements[i];
    EXPECT_EQ(rs.child("LEDGERBAL").child("BALAMT").text().get(),
              amount_text(source.closing.amount()));
    std::size_t k = 0;
    // The k-th STMTTRN is matched with the k-th movement of the same statement.
    for (const pugi::xml_node t :
         rs.child("BANKTRANLIST").children("STMTTRN")) {
      const Movement movement = source.movements[k++];
      EXPECT_EQ(t.child("TRNAMT").text().get(), amount_text(movement.amount()));
      // No element is ever empty.
      for (const pugi::xml_node leaf : t.children()) {
        EXPECT_STRNE(leaf.text().get(), "") << leaf.name();
      }
      ids.insert(t.child("FITID").text().get());
      ++count;
    }
    // The loop runs over the elements that were written, so a movement missing at the end of the
    // list would show here and nowhere above.
    EXPECT_EQ(k, source.movements.size());
  }
  // A set drops duplicates, so equal sizes mean that no FITID occurs twice in the document, even
  // between statements.
  EXPECT_EQ(ids.size(), count);
}

// An id must depend on the movement and its rank, not on its place in the file. The two twins are
// equal to the byte; the third movement differs in its date alone.
TEST(OfxFitid, SameMovementSameIdInAnyFileAndIdenticalOnesRanked) {
  const std::string twin = movement_with(500, "TWIN", "05", "050324");
  const std::string other = movement_with(500, "TWIN", "05", "060324");
  const StatementFile& first = read_records(
      {opening(afb_amount(0)), twin, twin, other, closing(afb_amount(1500))});
  // The same statement after another one, in a file framed alike.
  const StatementFile& later = read_records(
      {opening(afb_amount(0), "280224"), closing(afb_amount(0), "010324"),
       opening(afb_amount(0)), twin, twin, other, closing(afb_amount(1500))});
  const MovementList a = first.statements.at(0).movements;
  const MovementList b = later.statements.at(1).movements;
  const Written wa = write(first.statements, options_for(OfxVersion::v2));
  const Written wb = write(later.statements, options_for(OfxVersion::v2));
  // Both sides are given rank 1, so this compares the part drawn from the movement, including for
  // the second twin, whose rank in the document is 2.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ofx_fitid(a[i], 1), ofx_fitid(b[i], 1)) << i;
  }
  // The writer has to do the counting itself: ofx_fitid takes the rank from its caller, while the
  // document must show -1 and -2 for the twins.
  const std::string twin_id = ofx_fitid(a[0], 1).substr(0, 16);
  EXPECT_NE(wa.text.find("<FITID>" + twin_id + "-1</FITID>"),
            std::string::npos);
  EXPECT_NE(wa.text.find("<FITID>" + twin_id + "-2</FITID>"),
            std::string::npos);
  // One day's difference gives another first part, so this movement starts again at rank 1, as the
  // loop below expects.
  EXPECT_NE(ofx_fitid(a[2], 1).substr(0, 16), twin_id);
  // The later file's document holds the first's ids, and one statement more.
  for (const std::string& id :
       {twin_id + "-1", twin_id + "-2", ofx_fitid(a[2], 1)}) {
    EXPECT_NE(wb.text.find("<FITID>" + id + "</FITID>"), std::string::npos);
  }
}

// The type comes from the code first, and from the sign where the code does not settle it.
TEST(OfxTrntype, FromTheCodeAndTheSign) {
  struct Case {
    std::string_view code;
    bool credit;
    std::string_view type;
  };
  // Code 11 shows that the sign can overrule a code: POS as a debit, CREDIT as a credit. Code 42,
  // ZZ, a blank code and the lower-case a1 fall back to CREDIT or DEBIT by sign.
  constexpr Case cases[] = {
      {"01", false, "CHECK"},       {"05", true, "XFER"},
      {"06", false, "XFER"},        {"11", false, "POS"},
      {"11", true, "CREDIT"},       {"29", false, "ATM"},
      {"62", false, "FEE"},         {"61", true, "INT"},
      {"B1", false, "DIRECTDEBIT"}, {"42", true, "CREDIT"},
      {"42", false, "DEBIT"},       {"ZZ", false, "DEBIT"},
      {"  ", true, "CREDIT"},       {"a1", true, "CREDIT"},
      {"87", true, "DIV"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ofx_transaction_type(c.code, c.credit), c.type)
        << c.code << (c.credit ? " credit" : " debit");
  }
  // The MT940 type takes no sign. MSC is what a code without an entry gets, and the last line
  // proves that 40 has none; adding 40 to the table would break that pairing.
  EXPECT_EQ(mt940_transaction_type("01"), "CHK");
  EXPECT_EQ(mt940_transaction_type("67"), "CHG");
  EXPECT_EQ(mt940_transaction_type("C2"), "TRF");
  EXPECT_EQ(mt940_transaction_type("40"), "MSC");
  EXPECT_EQ(find_operation_code("40"), nullptr);
}

// Asks check_ofx directly, without writing. The status, the line and the exact reason are all
// compared, so rewording a message means changing this table too.
TEST(OfxCheck, RefusesWhatTheFormatCannotCarry) {
  struct Case {
    std::vector<std::string> records;
    std::uint64_t line;
    std::string_view reason;
  };
  const std::string open = opening(afb_amount(0));
  // The line counts records from 1: the opening is 1 and the movement after it is 2. The second
  // case overwrites one field of a good movement with 30 February. The third blanks the account in
  // both the opening and the closing, so that the two still agree and the blank itself is what
  // gets refused.
  const Case cases[] = {
      {{open}, 1, "the statement has no closing balance"},
      {{open,
        testing::with_field(movement_with(5, "X", "05", "050324"),
                            relvex::MOVEMENT_OPERATION_DATE, "300224"),
        closing(afb_amount(5))},
       2,
       "the operation date is not a real date"},
      {{testing::in_account(open, ""),
        testing::in_account(closing(afb_amount(0)), "")},
       1,
       "the account number is blank"},
  };
  for (const Case& c : cases) {
    const StatementFile& file = read_records(c.records);
    // Even an opening alone must come back as one statement; otherwise there would be nothing to
    // check at index 0.
    ASSERT_EQ(file.statements.size(), 1u) << c.reason;
    const OfxCheck check =
        check_ofx(file.statements[0], options_for(OfxVersion::v2));
    EXPECT_EQ(check.status, Status::unwritable) << c.reason;
    EXPECT_EQ(check.line, c.line) << c.reason;
    EXPECT_EQ(check.reason, c.reason);
  }
}

}  // namespace
}  // namespace afb120

// SPDX-License-Identifier: MIT
// MT940 messages: the bytes of a small statement, the X set kept on a hard
// one, refusals, and splitting read back by the tests' own reader.
#include "export/mt940.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "export_fixtures.h"
#include "mt940_reader.h"

namespace afb120 {
namespace {

using testing::afb_amount;
using testing::closing;
using testing::complement;
using testing::movement_with;
using testing::opening;
using testing::read_records;

// Turns small sets of AFB120 records into statements, writes them as MT940 and checks the outcome.
// Records go through read_records to statements, and write passes these to write_mt940 and gathers
// its status, check, warnings and text in one Written. Short outputs are compared byte for byte;
// longer or split ones are read back with read_mt940, and the parts of a split statement are
// joined with join_mt940, so that the balances are summed independently of the writer. The refusal
// cases also call check_mt940 directly and expect the same verdict from the writer.
struct Written {
  Status status = Status::ok;
  Mt940Check check;
  std::vector<Finding> warnings;
  std::string text;
};

Written write(const std::vector<Statement>& statements,
              const Mt940Options& options = {}) {
  Written w;
  relvex::OutputBuffer out(&w.text);
  w.status = write_mt940(statements, options, out, &w.check, &w.warnings);
  // The buffer writes into w.text, so it is flushed before any test looks at the text; a result
  // other than 0 fails the test even when the status is ok.
  EXPECT_EQ(out.flush(), 0);
  return w;
}

// Hands back a reference into what read_records returns, without copying the statements, so it
// lasts no longer than that object does.
const std::vector<Statement>& statements_of(
    const std::vector<std::string>& records) {
  return read_records(records).statements;
}

TEST(Mt940Message, SmallStatementByteForByte) {
  const Written w = write(statements_of({
      opening(afb_amount(1000000)),
      movement_with(25000, "PAYMENT", "05", "050324", "", "0000001"),
      complement("LIB", "INVOICE 12"),
      complement("NPY", "ACME SA"),
      movement_with(-75000, "CARD", "11", "120324", "BANKREF 7", "0000000"),
      movement_with(0, "", "ZZ", "130324"),
      closing(afb_amount(950000)),
  }));
  ASSERT_EQ(w.status, Status::ok) << w.check.reason;
  // The balances add up: 10000,00 plus 250,00 less 750,00 is 9500,00. The :20: reference ends in
  // the closing date and a five-digit count. The entry number 0000000 gives NONREF, an empty bank
  // reference leaves out the '//', and the movement without label or complement gets no :86: at
  // all. A statement in one message has no '/' and sequence after its number.
  EXPECT_EQ(w.text,
            ":20:AFB24031500001\r\n"
            ":25:FR7612345000110001234567834\r\n"
            ":28C:00001\r\n"
            ":60F:C240301EUR10000,00\r\n"
            ":61:2403050305C250,00NTRF0000001\r\n"
            ":86:PAYMENT INVOICE 12 ACME SA\r\n"
            ":61:2403120312D750,00NMSCNONREF//BANKREF 7\r\n"
            ":86:CARD\r\n"
            ":61:2403130313C0,00NMSCNONREF\r\n"
            ":62F:C240315EUR9500,00\r\n"
            "-\r\n");
  EXPECT_TRUE(w.warnings.empty());
}

TEST(Mt940Message, BlocksAndRibAccount) {
  Mt940Options options;
  options.blocks = true;
  options.bic = "BNPAFRPP";
  options.sent = {2026, 1, 17, 6, 30};
  options.account_id = Mt940AccountId::rib;
  const Written w = write(
      statements_of({opening(afb_amount(-500)), closing(afb_amount(-500))}),
      options);
  ASSERT_EQ(w.status, Status::ok) << w.check.reason;
  // The eight-character BIC is filled up with X to twelve. The time sent stands twice in block 2,
  // first as 0630 260117, then as 260117 0630. The account is the IBAN's digits without FR76 and
  // the last two, 34, cut 5, 5 and 11 long. A balance of -500 becomes mark D with 5,00, as the
  // sign is carried by the mark alone, and the message ends with '-}' instead of '-'.
  EXPECT_EQ(w.text,
            "{1:F01BNPAFRPPXXXX0000000000}"
            "{2:O9400630260117BNPAFRPPXXXX00000000002601170630N}{4:\r\n"
            ":20:AFB24031500001\r\n"
            ":25:12345/00011/00012345678\r\n"
            ":28C:00001\r\n"
            ":60F:D240301EUR5,00\r\n"
            ":62F:D240315EUR5,00\r\n"
            "-}\r\n");
}

TEST(Mt940Message, AmountsTakeTheBalancesDecimals) {
  struct Case {
    std::string_view currency, decimals;
    std::int64_t minor;
    std::string_view field;
  };
  // The comma stays even with no decimals after it, as in 107,. Small amounts are filled with
  // zeros: -5 with three decimals is D0,005. The closing balance of each case equals its movement,
  // so that opening plus movement still adds up.
  constexpr Case cases[] = {
      {"JPY", "0", 107, "C107,"},        {"TND", "3", -5, "D0,005"},
      {"EUR", "2", 0, "C0,00"},          {"EUR", "2", 1, "C0,01"},
      {"EUR", "2", -123456, "D1234,56"},
  };
  for (const Case& c : cases) {
    auto in = [&](const std::string& record) {
      return testing::in_currency(record, c.currency, c.decimals);
    };
    const Written w = write(statements_of({
        in(opening(afb_amount(0))),
        in(movement_with(c.minor, "X", "05", "050324")),
        in(closing(afb_amount(c.minor))),
    }));
    ASSERT_EQ(w.status, Status::ok) << w.check.reason;
    // The dates before the amount and the type after it pin both ends of the field, so an amount
    // with a digit too many or too few is not found.
    const std::string line = ":61:2403050305" + std::string(c.field) + "NTRF";
    EXPECT_NE(w.text.find(line), std::string::npos) << c.field << w.text;
  }
}

TEST(Mt940Message, HardStatementStaysWithinTheXSet) {
  const Written w = write(statements_of(testing::hard_statement_records()));
  ASSERT_EQ(w.status, Status::ok) << w.check.reason;
  const testing::Mt940Read read = testing::read_mt940(w.text);
  ASSERT_EQ(read.error, "") << w.text;
  ASSERT_EQ(read.messages.size(), 1u);
  const testing::Mt940Message& m = read.messages[0];
  ASSERT_EQ(m.entries.size(), 3u) << w.text;
  // Accents folded, braces made parentheses, the references rid of '/'.
  EXPECT_EQ(m.entries[0].owner_reference, "E.1");
  EXPECT_EQ(m.entries[0].bank_reference, "REF.A..B");
  const std::vector<std::string>& info = m.entries[0].information;
  EXPECT_EQ(info,
            (std::vector<std::string>{
                "VIR (ACME) L'ETE+? SOCIETE GENERALE D'EQUIPEMENT (PARIS) +",
                "ANNEXES ? ET FILIALES FACTURE 2024-001 :62F:C240101EUR0,00 -)",
                "AVOIR -RETOUR (A) 'B' +C ?D :20:X - -- : PIECES JOINTES ACE",
                "OEUVRE"}))
      << w.text;
  // A leading '-' or ':' may stay here, because this text follows the :86: tag on its line; the
  // rule on first characters bears on the lines after it.
  EXPECT_EQ(m.entries[1].information,
            std::vector<std::string>{"-ANNULATION :86:DEUX POINTS EN TETE"});
  EXPECT_EQ(m.entries[2].information,
            std::vector<std::string>{":61:FAUX DEBUT"});
  EXPECT_EQ(m.entries[2].type, "NMSC");
  EXPECT_EQ(m.entries[1].type, "NRTI");
  // One warning for the statement, at the first movement that needed it.
  ASSERT_EQ(w.warnings.size(), 1u);
  EXPECT_EQ(w.warnings[0].line, 2u);
  EXPECT_EQ(w.warnings[0].severity, Severity::Warning);
}

// The conversion copies eight bytes at a time where none needs anything: a
// space run, a byte outside the X set or a '/' of a reference on either
// side of an eight-byte boundary is still converted.
TEST(Mt940Message, TextConvertedAcrossEightByteRuns) {
  struct Case {
    std::string_view label;
    std::string_view reference;
    std::string_view information;
    std::string_view bank_reference;
    bool transliterated;
  };
  // Offsets count from 0. The double spaces lie at 7 and 8, at 8 and 9, and at 15 and 16; the
  // braces lie at 8 and 16; the '/' of the references lies at 8 and at 7. Joining spaces and
  // replacing a reference's '/' by '.' give no warning, while replacing a brace or a tab does. In
  // the information a '/' is kept, as in A/B.
  const Case cases[] = {
      {"ABCDEFG  HIJKLMNOPQ", "REF", "ABCDEFG HIJKLMNOPQ", "REF", false},
      {"ABCDEFGH  IJ", "REF", "ABCDEFGH IJ", "REF", false},
      {"ABCDEFGHIJKLMNO  PQ", "REF", "ABCDEFGHIJKLMNO PQ", "REF", false},
      {"ABCDEFGH{IJKLMNO}", "REF", "ABCDEFGH(IJKLMNO)", "REF", true},
      {"ABC\tDEFGHIJKL", "REF", "ABC DEFGHIJKL", "REF", true},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGH/IJKLMNO", "ABCDEFGHIJKLMNOP",
       "ABCDEFGH.IJKLMNO", false},
      {"A/B", "ABCDEFG/", "A/B", "ABCDEFG.", false},
  };
  for (const Case& c : cases) {
    const Written w = write(statements_of({
        opening(afb_amount(0)),
        movement_with(100, c.label, "05", "050324", c.reference),
        closing(afb_amount(100)),
    }));
    ASSERT_EQ(w.status, Status::ok) << w.check.reason;
    const testing::Mt940Read read = testing::read_mt940(w.text);
    ASSERT_EQ(read.error, "") << w.text;
    ASSERT_EQ(read.messages.size(), 1u);
    ASSERT_EQ(read.messages[0].entries.size(), 1u) << w.text;
    const testing::Mt940Entry& entry = read.messages[0].entries[0];
    EXPECT_EQ(entry.information,
              std::vector<std::string>{std::string(c.information)})
        << c.label;
    EXPECT_EQ(entry.bank_reference, c.bank_reference) << c.reference;
    EXPECT_EQ(w.warnings.size(), c.transliterated ? 1u : 0u) << c.label;
  }
}

// afb120 mt940 writes the statements its check found of the X set byte for
// byte through write_plain, which copies their text: the same messages as
// the path that looks every byte up, space runs and references' '/' made
// right alike.
TEST(Mt940Message, PlainTextCopiedAsConverted) {
  const std::vector<Statement>& statements = statements_of({
      opening(afb_amount(0)),
      movement_with(100, "ABCDEFG  HIJKLMNOP  QRSTUVWXY 1", "05", "050324",
                    "AB/CD//EF/GH", "1/2"),
      complement("LIB", "  DETAIL   OF  MOVEMENT: A/B  -C  "),
      complement("NPY", "SOCIETE  M+S  SARL"),
      complement("LCC", "FACTURE 12 / 2024   DU  12:03  REF?A"),
      complement("RCN", "E2E/1"),
      movement_with(-250, "PLAIN", "12", "060324", "REF0000000000001"),
      closing(afb_amount(-150)),
  });
  // With 300 the two movements no longer fit one message, so the paths are also compared on the
  // intermediate balances and sequence numbers of a split.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{300}}) {
    Mt940Options options;
    options.max_message_length = limit;
    ASSERT_EQ(check_mt940(statements[0], options).status, Status::ok);
    // write_plain is only for statements that passed the check and need no transliteration, so
    // both are asserted before it is called.
    ASSERT_FALSE(mt940_transliterates(statements[0], options));
    std::string checked;
    std::string plain;
    // Each path has its own writer and buffer, so that no count or state of the first run reaches
    // the second.
    for (std::string* text : {&checked, &plain}) {
      relvex::OutputBuffer out(text);
      Mt940Writer writer(options, out);
      const Status status = text == &plain
                                ? writer.write_plain(statements[0])
                                : writer.write_checked(statements[0]);
      EXPECT_EQ(status, Status::ok);
      // finish comes before flush, so that whatever the writer still hands to the buffer reaches
      // the text too.
      EXPECT_EQ(writer.finish(), Status::ok);
      EXPECT_EQ(out.flush(), 0);
    }
    EXPECT_EQ(plain, checked);
    EXPECT_NE(checked.find("//AB.CD..EF.GH\r\n"), std::string::npos) << checked;
    // The first line holds 64 characters; a space and M+S would make 68, over the 65 of a line, so
    // M+S starts the next one. The spaces at the ends of a complement vanish like the runs inside
    // it, and the RCN text is introduced by EREF.
    EXPECT_NE(checked.find(":86:ABCDEFG HIJKLMNOP QRSTUVWXY 1 DETAIL OF "
                           "MOVEMENT: A/B -C SOCIETE\r\nM+S SARL FACTURE 12 / "
                           "2024 DU 12:03 REF?A EREF E2E/1\r\n"),
              std::string::npos)
        << checked;
  }
}

TEST(Mt940Message, WrappedLinesNeverStartWithColonOrDash) {
  // Each complement's last word falls at the start of a line.
  const Written w = write(statements_of({
      opening(afb_amount(0)),
      movement_with(100, "LABEL", "05", "050324"),
      complement("LIB", std::string(59, 'X') + " :COLON"),
      complement("LIB", std::string(57, 'Y') + " -DASH"),
      closing(afb_amount(100)),
  }));
  ASSERT_EQ(w.status, Status::ok) << w.check.reason;
  const testing::Mt940Read read = testing::read_mt940(w.text);
  ASSERT_EQ(read.error, "") << w.text;
  // LABEL, a space and 59 X fill the 65 characters of the first line. The space before :COLON is
  // then kept at the head of the next line instead of being dropped, which keeps the ':' off its
  // start. That space, :COLON, another space and 57 Y make 65 again, so -DASH is shielded in the
  // same way.
  EXPECT_EQ(
      read.messages.at(0).entries.at(0).information,
      (std::vector<std::string>{"LABEL " + std::string(59, 'X'),
                                " :COLON " + std::string(57, 'Y'), " -DASH"}))
      << w.text;
}

TEST(Mt940Message, InformationIsCutAtSixLines) {
  std::vector<std::string> records{opening(afb_amount(0)),
                                   movement_with(100, "LABEL", "05", "050324")};
  for (int i = 0; i < 8; ++i) {
    // Eight words of 69 letters, the label and the spaces between them make 565 characters, well
    // over the 390 that six lines of 65 hold. No word of 69 fits a line, so the words have to be
    // broken.
    records.push_back(
        complement("LIB", std::string(69, static_cast<char>('A' + i))));
  }
  records.push_back(closing(afb_amount(100)));
  const Written w = write(statements_of(records));
  const testing::Mt940Read read = testing::read_mt940(w.text);
  ASSERT_EQ(read.error, "") << w.text;
  const auto& info = read.messages.at(0).entries.at(0).information;
  ASSERT_EQ(info.size(), 6u);
  // Words longer than a line fill each line.
  EXPECT_EQ(info[0], "LABEL " + std::string(59, 'A'));
  for (const std::string& line : info) EXPECT_EQ(line.size(), 65u) << line;
}

TEST(Mt940Message, OriginalAmountGoesToTheDetails) {
  const Written w = write(statements_of({
      opening(afb_amount(0)),
      movement_with(9000, "TRANSFER", "45", "050324"),
      complement("MMO",
                 "USD2"
                 "00000009876506"
                 "06"
                 "00000091125"),
      closing(afb_amount(9000)),
  }));
  const testing::Mt940Read read = testing::read_mt940(w.text);
  ASSERT_EQ(read.error, "") << w.text;
  // The digit after USD gives the decimals and the next 14 digits the amount: 9876506 with 2
  // decimals is 98765,06, its leading zeros dropped. The digits after the amount do not appear in
  // the details.
  EXPECT_EQ(read.messages.at(0).entries.at(0).details, "/OCMT/USD98765,06/");
}

TEST(Mt940Check, RefusesWhatTheFormatCannotCarry) {
  struct Case {
    std::vector<std::string> records;
    Mt940Options options;
    // Records count from 1, so 2 is the movement after the opening balance; 0 marks a refusal that
    // comes from the options and not from a record.
    std::uint64_t line;
    std::string_view reason;
  };
  Mt940Options blocks_without_bic;
  blocks_without_bic.blocks = true;
  Mt940Options tiny;
  tiny.max_message_length = 120;
  const std::string open = opening(afb_amount(0));
  // Each case goes just past one rule. 310224 is 31 February. The largest balance has 14 digits,
  // so adding 1 needs 15. With the limit of 120, the fields up to the opening balance and the :61:
  // line already take 117 bytes, leaving no room for the label and the closing balance even with
  // the movement alone in its message.
  const Case cases[] = {
      {{open}, {}, 1, "the statement has no closing balance"},
      {{testing::in_currency(open, "eu", "2"),
        testing::in_currency(closing(afb_amount(0)), "eu", "2")},
       {},
       1,
       "the currency code is not three capital letters"},
      {{open,
        testing::with_field(movement_with(5, "X", "05", "050324"),
                            relvex::MOVEMENT_VALUE_DATE, "310224"),
        closing(afb_amount(5))},
       {},
       2,
       "the value date is not a real date"},
      {{open,
        testing::in_currency(movement_with(5, "X", "05", "050324"), "EUR", "3"),
        closing(afb_amount(5))},
       {},
       2,
       "the movement amount has other decimals than the balances"},
      {{opening(afb_amount(99'999'999'999'999)),
        movement_with(1, "X", "05", "050324"),
        closing(afb_amount(99'999'999'999'999))},
       {},
       2,
       "an amount or running balance has more than 14 digits"},
      {{open, closing(afb_amount(0))},
       blocks_without_bic,
       0,
       "the BIC \"\" is not 8 or 11 capitals and digits"},
      {{open,
        movement_with(5, "A LONG LABEL OF THIRTY ONE CHAR", "05", "050324"),
        closing(afb_amount(5))},
       tiny,
       2,
       "a message of this movement would take more than 120 characters"},
  };
  for (const Case& c : cases) {
    const StatementFile& file = read_records(c.records);
    ASSERT_EQ(file.statements.size(), 1u) << c.reason;
    const Mt940Check check = check_mt940(file.statements[0], c.options);
    EXPECT_EQ(check.status, Status::unwritable) << c.reason;
    EXPECT_EQ(check.line, c.line) << c.reason;
    EXPECT_EQ(check.reason, c.reason);
    // The writer writes nothing of a statement it refuses.
    const Written w = write(file.statements, c.options);
    EXPECT_EQ(w.status, Status::unwritable) << c.reason;
    EXPECT_EQ(w.text, "") << c.reason;
  }
}

TEST(Mt940Message, ReferencesAndNumbersAcrossStatements) {
  // The first and third statements share an account and the second has another, so the count over
  // the whole file and the count for each account give different numbers.
  const StatementFile& file = read_records(
      {opening(afb_amount(0)), closing(afb_amount(0), "020324"),
       testing::in_account(opening(afb_amount(0)), "00000000001"),
       testing::in_account(closing(afb_amount(0)), "00000000001"),
       opening(afb_amount(0), "020324"), closing(afb_amount(0), "030324")});
  ASSERT_EQ(file.statements.size(), 3u);
  const Written w = write(file.statements);
  const testing::Mt940Read read = testing::read_mt940(w.text);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.messages.size(), 3u);
  // The date is that of each statement's closing balance, and the last five digits count on across
  // accounts: 1, 2, 3.
  EXPECT_EQ(read.messages[0].reference, "AFB24030200001");
  EXPECT_EQ(read.messages[1].reference, "AFB24031500002");
  EXPECT_EQ(read.messages[2].reference, "AFB24030300003");
  // Each account counts its own statements.
  EXPECT_EQ(read.messages[0].number, "00001");
  EXPECT_EQ(read.messages[1].number, "00001");
  EXPECT_EQ(read.messages[2].number, "00002");
}

TEST(Mt940Split, TwentyThousandMovementsChainBackToTheClosingBalance) {
  const StatementFile& file =
      read_records(testing::generated_records(1, 20000, 7));
  ASSERT_EQ(file.statements.size(), 1u);
  const Statement& statement = file.statements[0];
  Mt940Options options;
  options.max_message_length = 2000;
  // The second pass puts the blocks around each message, and the same limit of 2000 has to hold
  // with their bytes counted in.
  for (const bool blocks : {false, true}) {
    options.blocks = blocks;
    options.bic = "BNPAFRPPXXX";
    const Written w = write(file.statements, options);
    ASSERT_EQ(w.status, Status::ok) << w.check.reason;
    const testing::Mt940Read read = testing::read_mt940(w.text);
    ASSERT_EQ(read.error, "");
    // Guards against a limit that is ignored: without many parts, the checks of the chain below
    // would prove little.
    ASSERT_GT(read.messages.size(), 100u);
    std::size_t entries = 0;
    for (const testing::Mt940Message& m : read.messages) {
      EXPECT_LE(m.length, 2000u);
      entries += m.entries.size();
    }
    EXPECT_EQ(entries, 20000u);
    // Nearly full: no message ends while the next entry would fit.
    EXPECT_GT(read.messages[0].length, 1700u);
    const testing::Mt940Statements joined = testing::join_mt940(read.messages);
    ASSERT_EQ(joined.error, "");
    ASSERT_EQ(joined.statements.size(), 1u);
    const testing::Mt940Statement& s = joined.statements[0];
    // Sums the entries here as well, so that the total is held against the source statement's
    // closing balance and not only against the one the writer printed.
    std::int64_t sum = s.opening.minor;
    for (const testing::Mt940Entry& e : s.entries) sum += e.minor;
    EXPECT_EQ(sum, statement.closing.amount().minor);
    EXPECT_EQ(s.closing.minor, statement.closing.amount().minor);
    EXPECT_EQ(s.opening.minor, statement.opening.amount().minor);
    // Adding 100000 and dropping the first digit gives the count five digits with leading zeros:
    // 123 messages give 100123, then 00123. The last message's sequence must equal the number of
    // messages.
    EXPECT_EQ(read.messages.back().sequence,
              std::to_string(100000 + read.messages.size()).substr(1));
  }
}

TEST(Mt940Split, EachMovementInFileOrder) {
  const StatementFile& file =
      read_records(testing::generated_records(4, 60, 11));
  Mt940Options options;
  options.max_message_length = 1000;
  const Written w = write(file.statements, options);
  ASSERT_EQ(w.status, Status::ok) << w.check.reason;
  const testing::Mt940Read read = testing::read_mt940(w.text);
  ASSERT_EQ(read.error, "");
  const testing::Mt940Statements joined = testing::join_mt940(read.messages);
  ASSERT_EQ(joined.error, "");
  ASSERT_EQ(joined.statements.size(), file.statements.size());
  for (std::size_t i = 0; i < file.statements.size(); ++i) {
    const MovementList& movements = file.statements[i].movements;
    const auto& entries = joined.statements[i].entries;
    ASSERT_EQ(entries.size(), movements.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
      // Balances alone would not show two movements swapped inside a message, since their sum
      // stays the same, so the amounts are compared one by one in the order of the file.
      EXPECT_EQ(entries[k].minor, movements[k].amount().minor);
    }
  }
}

}  // namespace
}  // namespace afb120

// SPDX-License-Identifier: MIT
// Complement texts decoded by qualifier, in records built field by field,
// and the remittance text joined from a movement's pieces.
#include "toolkit/complements.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "input/layouts.h"
#include "support/records.h"

namespace afb120 {
namespace {

using testing::put;

// Layout starts count from 1, so a field starting at position 49 is read from offset 48. The
// result is a view into the record, not a copy: it is good only while that string lives and stays
// unchanged.
std::string_view field_of(const std::string& record, int number) {
  const relvex::FieldDef& def =
      relvex::layout_for(5)[static_cast<std::size_t>(number)];
  return std::string_view(record).substr(
      static_cast<std::size_t>(def.start - 1),
      static_cast<std::size_t>(def.length));
}

// The record's qualifier and text decoded; the record must outlive it.
DecodedComplement decoded(const std::string& record) {
  // Only the qualifier and the text reach the decoder, so what the other fields of the record hold
  // has no part in these results.
  return decode_complement(field_of(record, relvex::COMPLEMENT_QUALIFIER),
                           field_of(record, relvex::COMPLEMENT_TEXT));
}

// A complement whose first half (positions 49-83) and second half (84-118)
// are written apart.
std::string two_part(std::string_view qualifier, std::string_view first,
                     std::string_view second) {
  // The second half goes to 84 because 49 + 35 = 84. A first part of more than 35 characters would
  // run into that half, so callers keep it within 35.
  return put(testing::complement(qualifier, first), 84, second);
}

// One table serves three result types. The loop asks the variant which alternative it holds and
// compares the same two expected strings with that type's members.
TEST(DecodeComplement, NamesIdentifiersAndAccountsNameTheirParty) {
  struct Case {
    std::string record;
    Party party;
    std::string_view first, second;  // name or identifier; type
  };
  // The last two letters go with the party in these cases: PY debtor, BE creditor, PO ultimate
  // debtor, BU ultimate creditor. Leading spaces are dropped from names and identifiers. The
  // 64-character name runs past position 83 and must come back in one piece, whereas an identifier
  // ends at 83 and its type is read from 84.
  const Case cases[] = {
      {testing::complement("NPY", "  DUPONT JEAN"), Party::debtor,
       "DUPONT JEAN", ""},
      {testing::complement("NBE",
                           "SOCIETE GENERALE DES EAUX DE LA VILLE "
                           "DE PARIS ET DE SA BANLIEUE"),
       Party::creditor,
       "SOCIETE GENERALE DES EAUX DE LA VILLE DE PARIS ET DE SA BANLIEUE", ""},
      {testing::complement("NPO", "MARTIN SA"), Party::ultimate_debtor,
       "MARTIN SA", ""},
      {testing::complement("NBU", "DURAND SARL"), Party::ultimate_creditor,
       "DURAND SARL", ""},
      {two_part("IPY", "BNPAFRPPXXX", "BIC"), Party::debtor, "BNPAFRPPXXX",
       "BIC"},
      {two_part("IBE", "FR72ZZZ123456", "SEPA"), Party::creditor,
       "FR72ZZZ123456", "SEPA"},
      {two_part("IPO", "  123456789", ""), Party::ultimate_debtor, "123456789",
       ""},
      {two_part("IBU", "987654321", "SIREN"), Party::ultimate_creditor,
       "987654321", "SIREN"},
      {testing::complement("CPY", "FR7630006000011234567890189"), Party::debtor,
       "FR7630006000011234567890189", ""},
      {testing::complement("CBE", "DE89370400440532013000"), Party::creditor,
       "DE89370400440532013000", ""},
  };
  for (const Case& c : cases) {
    const DecodedComplement complement = decoded(c.record);
    const std::string label(complement.qualifier);
    // The raw text is the whole field, with its leading spaces and its padding, even where the
    // decoded value is trimmed.
    EXPECT_EQ(complement.raw, field_of(c.record, relvex::COMPLEMENT_TEXT));
    if (const auto* name = std::get_if<PartyName>(&complement.value)) {
      EXPECT_EQ(name->party, c.party) << label;
      EXPECT_EQ(name->name, c.first) << label;
      // A name has no second part, so this checks the case itself: one that expects a type fails
      // here if its qualifier decodes as a name.
      EXPECT_EQ(c.second, "") << label;
    } else if (const auto* id =
                   std::get_if<PartyIdentifier>(&complement.value)) {
      EXPECT_EQ(id->party, c.party) << label;
      EXPECT_EQ(id->identifier, c.first) << label;
      EXPECT_EQ(id->type, c.second) << label;
    } else if (const auto* account =
                   std::get_if<PartyAccount>(&complement.value)) {
      EXPECT_EQ(account->party, c.party) << label;
      EXPECT_EQ(account->account, c.first) << label;
    } else {
      // Records a failure without leaving the loop, so the remaining cases still run. The index
      // tells which alternative came back instead.
      ADD_FAILURE() << label << " decoded as variant "
                    << complement.value.index();
    }
  }
  EXPECT_EQ(party_name(Party::ultimate_creditor), "ultimate_creditor");
}

// These qualifiers split the 70-character text into two halves of 35, each without its padding. An
// empty second half gives an empty string, not a failure to decode.
TEST(DecodeComplement, TwoPartReferencesSplitAt35) {
  struct Case {
    std::string record;
    std::string_view first, second;
  };
  const Case cases[] = {
      {two_part("RCN", "E2E-2024-0042", "SALA"), "E2E-2024-0042", "SALA"},
      {two_part("RCN", "NOTPROVIDED", ""), "NOTPROVIDED", ""},
      {two_part("REF", "REMISE 7781", "TX 0000123"), "REMISE 7781",
       "TX 0000123"},
      {two_part("RUM", "MANDATE-FR-0001", "RCUR"), "MANDATE-FR-0001", "RCUR"},
      // The sequence type is four characters; what follows is not in it.
      {two_part("RUM", "M1", "FRST EXTRA"), "M1", "FRST"},
      // A full first half runs to position 83 and no further.
      {two_part("REF", "12345678901234567890123456789012345", "X"),
       "12345678901234567890123456789012345", "X"},
  };
  for (const Case& c : cases) {
    const DecodedComplement complement = decoded(c.record);
    // The qualifier alone would not tell the cases apart, since each one appears twice, so the
    // first part is added.
    const std::string label =
        std::string(complement.qualifier) + " " + std::string(c.first);
    if (const auto* rcn = std::get_if<EndToEnd>(&complement.value)) {
      // Ties the qualifier to the type that was decoded; without it, a REF read as an EndToEnd
      // could pass on equal strings alone.
      EXPECT_EQ(complement.qualifier, "RCN");
      EXPECT_EQ(rcn->reference, c.first) << label;
      EXPECT_EQ(rcn->purpose, c.second) << label;
    } else if (const auto* ref = std::get_if<References>(&complement.value)) {
      EXPECT_EQ(complement.qualifier, "REF");
      EXPECT_EQ(ref->remittance, c.first) << label;
      EXPECT_EQ(ref->transaction, c.second) << label;
    } else if (const auto* rum = std::get_if<Mandate>(&complement.value)) {
      EXPECT_EQ(complement.qualifier, "RUM");
      EXPECT_EQ(rum->reference, c.first) << label;
      EXPECT_EQ(rum->sequence_type, c.second) << label;
    } else {
      ADD_FAILURE() << label << " decoded as variant "
                    << complement.value.index();
    }
  }
}

TEST(DecodeComplement, LabelAndRemittanceTextKeepTheirText) {
  // The record gets a name before it is decoded because the result refers to its characters.
  // Passed as a temporary, it would be destroyed at the end of the statement and the checks below
  // would read freed memory.
  const std::string lib = testing::complement("LIB", "INVOICE 12 OF 29 FEB");
  const DecodedComplement lib_decoded = decoded(lib);
  const auto* line = std::get_if<LabelLine>(&lib_decoded.value);
  // ASSERT leaves the test here, so the null pointer is not dereferenced on the next line.
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text, "INVOICE 12 OF 29 FEB");

  const std::string lcc = testing::complement("LCC", "FACTURE 2024-118");
  const DecodedComplement lcc_decoded = decoded(lcc);
  const auto* first = std::get_if<RemittancePiece>(&lcc_decoded.value);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->last);
  // Trailing spaces kept: the joiner decides where words end.
  std::string padded = "FACTURE 2024-118";
  // The 16 characters of text are followed by 54 spaces to fill the field. The label line above
  // loses its padding, but a remittance piece must keep it.
  padded.resize(70, ' ');
  EXPECT_EQ(first->text, padded);

  const std::string lc2 = testing::complement("LC2", "SUITE");
  const DecodedComplement lc2_decoded = decoded(lc2);
  const auto* second = std::get_if<RemittancePiece>(&lc2_decoded.value);
  ASSERT_NE(second, nullptr);
  // LCC gives a piece that is not the last, LC2 one that is.
  EXPECT_TRUE(second->last);

  const std::string lcs = testing::complement("LCS", "RF18539007547034");
  const DecodedComplement lcs_decoded = decoded(lcs);
  const auto* creditor = std::get_if<CreditorReference>(&lcs_decoded.value);
  ASSERT_NE(creditor, nullptr);
  // Unlike LCC and LC2, the structured reference comes back without padding and as a type of its
  // own.
  EXPECT_EQ(creditor->reference, "RF18539007547034");
}

// An MMO record: currency at 49, decimals at 52, amount at 53-66, the rate's
// decimals at 67-68 and the rate at 69-79.
std::string mmo(std::string_view currency, std::string_view decimals,
                std::string_view amount, std::string_view rate_decimals,
                std::string_view rate) {
  // Starts from a blank text and writes each part at its fixed position. Nothing here pads or
  // checks widths, so callers pass exactly 3, 1, 14, 2 and 11 characters.
  std::string record = testing::complement("MMO", "");
  record = put(record, 49, currency);
  record = put(record, 52, decimals);
  record = put(record, 53, amount);
  record = put(record, 67, rate_decimals);
  return put(record, 69, rate);
}

// A fault in the currency, the amount or the rate clears only that part's valid flag; the other
// parts still decode. An amount or rate that is not valid reads as zero with zero decimals, so the
// flag must be looked at before the number.
TEST(DecodeComplement, OriginalAmountDecodesEachPartOnItsOwn) {
  struct Case {
    std::string_view name;
    std::string record;
    bool currency_valid;
    bool amount_valid;
    std::int64_t amount_minor;
    int amount_decimals;
    bool rate_valid;
    std::int64_t rate_value;
    int rate_decimals;
  };
  // Amounts and rates are integers with a separate count of decimals: 12345 with 2 is 123.45, and
  // 1085000 with 6 is 1.085. In the signed amount the last character holds both a digit and the
  // sign, so 1234J is -12341. Twelve decimals are refused because the rate has only 11 digits. An
  // unreadable decimals digit spoils the whole amount, since its scale is then unknown.
  const Case cases[] = {
      {"whole", mmo("USD", "2", "00000000012345", "06", "00001085000"), true,
       true, 12345, 2, true, 1085000, 6},
      {"no decimals", mmo("JPY", "0", "00000000150000", "04", "00001625000"),
       true, true, 150000, 0, true, 1625000, 4},
      {"AFB signed amount",
       mmo("GBP", "2", "0000000001234J", "05", "00000085432"), true, true,
       -12341, 2, true, 85432, 5},
      {"blank rate", mmo("CHF", "2", "00000000099900", "  ", "           "),
       true, true, 99900, 2, false, 0, 0},
      {"rate decimals past the rate's digits",
       mmo("USD", "2", "00000000012345", "12", "00001085000"), true, true,
       12345, 2, false, 0, 0},
      {"letter in the rate",
       mmo("USD", "2", "00000000012345", "06", "0000108500O"), true, true,
       12345, 2, false, 0, 0},
      {"lower-case currency",
       mmo("usd", "2", "00000000012345", "06", "00001085000"), false, true,
       12345, 2, true, 1085000, 6},
      {"decimals not a digit",
       mmo("USD", " ", "00000000012345", "06", "00001085000"), true, false, 0,
       0, true, 1085000, 6},
      {"amount with spaces",
       mmo("USD", "2", "        12345 ", "06", "00001085000"), true, false, 0,
       0, true, 1085000, 6},
  };
  for (const Case& c : cases) {
    const DecodedComplement complement = decoded(c.record);
    const auto* amount = std::get_if<OriginalAmount>(&complement.value);
    ASSERT_NE(amount, nullptr) << c.name;
    // Expected from the record and not from the table: the currency is kept as written even when
    // it is not valid, as with "usd".
    EXPECT_EQ(amount->currency, std::string_view(c.record).substr(48, 3))
        << c.name;
    EXPECT_EQ(amount->currency_valid, c.currency_valid) << c.name;
    // Offset 51 for 15 characters is positions 52-66: the decimals digit together with the amount.
    EXPECT_EQ(amount->amount_field, std::string_view(c.record).substr(51, 15))
        << c.name;
    EXPECT_EQ(amount->amount_valid, c.amount_valid) << c.name;
    EXPECT_EQ(amount->amount_minor, c.amount_minor) << c.name;
    EXPECT_EQ(amount->amount_decimals, c.amount_decimals) << c.name;
    // Offset 66 for 13 characters is positions 67-79: the rate's decimals and the rate.
    EXPECT_EQ(amount->rate_field, std::string_view(c.record).substr(66, 13))
        << c.name;
    EXPECT_EQ(amount->rate_valid, c.rate_valid) << c.name;
    EXPECT_EQ(amount->rate_value, c.rate_value) << c.name;
    EXPECT_EQ(amount->rate_decimals, c.rate_decimals) << c.name;
  }
}

TEST(DecodeComplement, WhatDoesNotDecodeSaysWhyAndKeepsTheRawText) {
  struct Case {
    std::string record;
    UndecodedReason reason;
  };
  // Qualifiers are case-sensitive, so "lib" is unknown. An empty MMO is blank, not malformed. In
  // the last case the fixed positions give currency "1,0", decimals "8", amount "50 USD 123.45"
  // and no rate; with no valid part the record is malformed, whereas one valid part is enough for
  // an OriginalAmount.
  const Case cases[] = {
      {testing::complement("AAA", "BANK SPECIFIC"),
       UndecodedReason::unknown_qualifier},
      {testing::complement("lib", "LOWER CASE QUALIFIER"),
       UndecodedReason::unknown_qualifier},
      {testing::complement("FEE", "000000000150EUR"),
       UndecodedReason::unknown_qualifier},
      {testing::complement("NPY", ""), UndecodedReason::blank},
      {testing::complement("MMO", ""), UndecodedReason::blank},
      {testing::complement("MMO", "1,0850 USD 123.45"),
       UndecodedReason::malformed},
  };
  for (const Case& c : cases) {
    const DecodedComplement complement = decoded(c.record);
    const std::string label(complement.qualifier);
    const auto* undecoded = std::get_if<Undecoded>(&complement.value);
    ASSERT_NE(undecoded, nullptr) << label;
    EXPECT_EQ(undecoded->reason, c.reason) << label;
    EXPECT_EQ(complement.raw, field_of(c.record, relvex::COMPLEMENT_TEXT))
        << label;
  }
}

TEST(DecodeComplement, ShortTextReadsAsPaddedWithSpaces) {
  const DecodedComplement ipy = decode_complement("IPY", "BNPAFRPP");
  const auto* id = std::get_if<PartyIdentifier>(&ipy.value);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->identifier, "BNPAFRPP");
  EXPECT_EQ(id->type, "");
  // Read by position, this is currency USD, decimals 2 and an amount of "000" followed by spaces.
  // The amount and the rate fail, but the valid currency still makes it an OriginalAmount.
  const DecodedComplement short_mmo = decode_complement("MMO", "USD2000");
  const auto* amount = std::get_if<OriginalAmount>(&short_mmo.value);
  ASSERT_NE(amount, nullptr);
  EXPECT_TRUE(amount->currency_valid);
  EXPECT_FALSE(amount->amount_valid);
  EXPECT_FALSE(amount->rate_valid);
}

// A piece that fills all 70 characters is taken as cut off, so the next one is attached as it
// stands: "FEVRI" and "ER 2024" give "FEVRIER 2024". After a shorter piece, the outer spaces are
// dropped and one space is put between.
TEST(RemittanceTextJoiner, JoinsPiecesInOrderAndRunsOnFullPieces) {
  // 70 characters that end in the middle of a word.
  const std::string cut =
      "REGLEMENT DES FACTURES 2024-118, 2024-119 ET 2024-120 DU MOIS DE FEVRI";
  // Being full is what makes a piece run on. A text edited to 69 characters would silently turn
  // the first two cases into short-piece cases.
  ASSERT_EQ(cut.size(), 70u);
  struct Piece {
    std::string_view qualifier;
    std::string text;
  };
  struct Case {
    std::string_view name;
    std::vector<Piece> pieces;
    std::string_view text;
    std::size_t taken;
  };
  // Skipped qualifiers neither add text nor break the join between the pieces around them. A blank
  // piece is still counted as taken, but it adds no text and no separating space.
  const Case cases[] = {
      {"cut word goes on",
       {{"LCC", cut}, {"LC2", "ER 2024 MERCI"}},
       "REGLEMENT DES FACTURES 2024-118, 2024-119 ET 2024-120 DU MOIS DE "
       "FEVRIER 2024 MERCI",
       2},
      {"space at the start of the next piece kept",
       {{"LCC", cut}, {"LC2", " 2024"}},
       "REGLEMENT DES FACTURES 2024-118, 2024-119 ET 2024-120 DU MOIS DE "
       "FEVRI 2024",
       2},
      {"short pieces spaced",
       {{"LCC", "FACTURE 12"}, {"LC2", "  ET 13  "}},
       "FACTURE 12 ET 13",
       2},
      {"other qualifiers skipped",
       {{"LCC", "FACTURE 12"},
        {"LIB", "NOT THIS"},
        {"NPY", "NOR THIS"},
        {"LC2", "ET 13"}},
       "FACTURE 12 ET 13",
       2},
      {"structured reference",
       {{"LCC", "FACTURE 12"}, {"LCS", "RF18539007547034"}},
       "FACTURE 12 RF18539007547034",
       2},
      {"blank piece", {{"LCC", ""}, {"LC2", "ET 13"}}, "ET 13", 2},
      {"no piece", {{"LIB", "ONLY A LABEL"}}, "", 0},
  };
  for (const Case& c : cases) {
    // A joiner gathers pieces until it is read, so each case needs a fresh one.
    RemittanceTextJoiner joiner;
    for (const Piece& piece : c.pieces) {
      // This record is gone at the end of each pass, yet the joined text is read after the loop.
      // The joiner therefore has to hold its own copy of the characters.
      const std::string record =
          testing::complement(piece.qualifier, piece.text);
      const bool taken =
          joiner.add(field_of(record, relvex::COMPLEMENT_QUALIFIER),
                     field_of(record, relvex::COMPLEMENT_TEXT));
      const bool remittance = piece.qualifier == "LCC" ||
                              piece.qualifier == "LC2" ||
                              piece.qualifier == "LCS";
      EXPECT_EQ(taken, remittance) << c.name << " " << piece.qualifier;
    }
    EXPECT_EQ(joiner.text(), c.text) << c.name;
    EXPECT_EQ(joiner.pieces(), c.taken) << c.name;
  }
}

}  // namespace
}  // namespace afb120

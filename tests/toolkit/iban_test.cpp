// SPDX-License-Identifier: MIT
// RIB keys and IBANs of French and Monaco accounts.
#include "toolkit/iban.h"

#include <gtest/gtest.h>

#include <string_view>

namespace afb120 {
namespace {

TEST(RibKey, WorkedExamplesIncludingLettersInTheAccount) {
  struct Case {
    std::string_view bank, branch, account;
    int key;
  };
  constexpr Case cases[] = {
      {"30004", "00823", "00012345678", 19},
      {"20041", "01005", "0500013M026", 6},   // M counts as 4
      {"12345", "12345", "1234567891A", 16},  // A counts as 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rib_key(c.bank, c.branch, c.account), c.key) << c.account;
  }
}

TEST(RibKey, LetterTableSkipsADigitBetweenRAndS) {
  // Each letter must give the key of the account with its table digit in its
  // place: A J -> 1, B K S -> 2, ..., I R Z -> 9 (S is 2, not 1).
  struct Case {
    std::string_view letter_account, digit_account;
  };
  constexpr Case cases[] = {
      {"0000000000A", "00000000001"}, {"0000000000J", "00000000001"},
      {"0000000000S", "00000000002"}, {"0000000000R", "00000000009"},
      {"0000000000Z", "00000000009"}, {"0000000000T", "00000000003"},
      {"00000000Y00", "00000000800"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rib_key("30004", "00823", c.letter_account),
              rib_key("30004", "00823", c.digit_account))
        << c.letter_account;
  }
}

TEST(RibKey, RefusesPartsOfWrongLengthOrCharacters) {
  EXPECT_EQ(rib_key("3000", "00823", "00012345678"), -1);
  EXPECT_EQ(rib_key("30004", "0082A", "00012345678"), -1);
  EXPECT_EQ(rib_key("30004", "00823", "0001234567"), -1);
  EXPECT_EQ(rib_key("30004", "00823", "0001234567a"), -1);
  EXPECT_EQ(rib_key("30004", "00823", "0001234567 "), -1);
}

TEST(IbanFromRib, WorkedExamples) {
  EXPECT_EQ(iban_from_rib(IbanCountry::Fr, "30004", "00823", "00012345678"),
            "FR7630004008230001234567819");
  EXPECT_EQ(iban_from_rib(IbanCountry::Fr, "20041", "01005", "0500013M026"),
            "FR1420041010050500013M02606");
  EXPECT_EQ(iban_from_rib(IbanCountry::Fr, "12345", "12345", "1234567891A"),
            "FR8412345123451234567891A16");
}

TEST(IbanFromRib, MonacoChangesPrefixAndCheckDigitsOnly) {
  // M is 22 and C is 12: 98 - (BBAN "221200" mod 97) is 58 for this BBAN.
  const std::string iban =
      iban_from_rib(IbanCountry::Mc, "30004", "00823", "00012345678");
  EXPECT_EQ(iban, "MC5830004008230001234567819");
  EXPECT_TRUE(iban_is_valid(iban));
  EXPECT_EQ(iban_from_rib(IbanCountry::Mc, "30004", "0082", "00012345678"), "");
}

TEST(IbanIsValid, ChecksShapeAndRemainder) {
  EXPECT_TRUE(iban_is_valid("FR7630004008230001234567819"));
  EXPECT_TRUE(iban_is_valid("FR1420041010050500013M02606"));
  EXPECT_FALSE(iban_is_valid("FR7730004008230001234567819"));  // check digit
  EXPECT_FALSE(iban_is_valid("FR7630004008230001234567818"));  // last digit
  EXPECT_FALSE(iban_is_valid("fr7630004008230001234567819"));
  EXPECT_FALSE(iban_is_valid("FR76 3000 4008 2300 0123 4567 819"));
  EXPECT_FALSE(iban_is_valid("FR76"));
}

}  // namespace
}  // namespace afb120

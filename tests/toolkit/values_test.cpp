// SPDX-License-Identifier: MIT
// Exact amounts with their own decimals, calendar dates, qualifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/afb_values.h"
#include "toolkit/complements.h"
#include "toolkit/statement.h"

namespace afb120 {
namespace {

TEST(DecodeAmount, DecimalsFieldPlacesThePoint) {
  struct Case {
    std::string_view field;
    char decimals;
    std::int64_t minor;
    std::string_view text;
  };
  constexpr Case cases[] = {
      {"0000000001234A", '2', 12341, "123.41"},
      {"0000000001234J", '2', -12341, "-123.41"},
      {"0000000001234A", '0', 12341, "12341"},
      {"0000000001234A", '3', 12341, "12.341"},
      {"0000000000005E", '3', 55, "0.055"},
      {"0000000000000{", '3', 0, "0.000"},
      {"0000000000000{", '0', 0, "0"},
      {"0000000000001R", '0', -19, "-19"},
      {"1234567890123M", '2', -12345678901234, "-123456789012.34"},
      {"9999999999999I", '3', 99999999999999, "99999999999.999"},
      {"0000000000005E", '1', 55, "5.5"},
  };
  for (const Case& c : cases) {
    const Amount amount = decode_amount(c.field, c.decimals);
    EXPECT_TRUE(amount.valid) << c.field;
    EXPECT_EQ(amount.minor, c.minor) << c.field;
    EXPECT_EQ(amount.decimals, c.decimals - '0') << c.field;
    EXPECT_EQ(amount_text(amount), c.text) << c.field << " " << c.decimals;
  }
}

TEST(DecodeAmount, NegativeZeroKeepsItsSign) {
  const Amount amount = decode_amount("0000000000000}", '2');
  EXPECT_TRUE(amount.valid);
  EXPECT_EQ(amount.minor, 0);
  EXPECT_TRUE(amount.negative);
  EXPECT_EQ(amount_text(amount), "-0.00");
  EXPECT_EQ(amount_text(decode_amount("0000000000000{", '2')), "0.00");
}

TEST(DecodeAmount, MalformedFieldOrDecimalsIsInvalid) {
  struct Case {
    std::string_view field;
    char decimals;
  };
  constexpr Case cases[] = {
      {"0000000001234 ", '2'},  // no sign character
      {"00000000012340", '2'},  // a digit where the sign goes
      {"00000000 1234A", '2'},  // a space among the digits
      {"0000000001234A", ' '},  // decimals not a digit
      {"0000000001234A", 'X'}, {"0000000001234", '2'},  // too short
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(decode_amount(c.field, c.decimals).valid)
        << "'" << c.field << "' decimals '" << c.decimals << "'";
  }
}

// The amount is read eight digits at a time: a digit or a stray byte at
// each position must land where the byte-wise decoder puts it.
TEST(DecodeAmount, EveryPositionAgreesWithTheInputLibrary) {
  for (std::size_t at = 0; at < 14; ++at) {
    for (const char digit : {'1', '7', '9'}) {
      std::string field = "0000000000000{";
      field[at] = at == 13 ? static_cast<char>('A' + (digit - '1')) : digit;
      std::int64_t expected = 0;
      ASSERT_EQ(relvex::afb_amount_to_minor_units(field.data(), &expected), 0);
      const Amount amount = decode_amount(field, '2');
      EXPECT_TRUE(amount.valid) << field;
      EXPECT_EQ(amount.minor, expected) << field;
    }
    for (const char stray : {'/', ':', ' ', '\xB0', '\0'}) {
      std::string field = "1234567890123R";
      field[at] = stray;
      EXPECT_FALSE(decode_amount(field, '2').valid) << at << " " << +stray;
    }
  }
  EXPECT_EQ(decode_amount("1234567890123R", '2').minor, -12345678901239);
  EXPECT_EQ(decode_amount("9876543210987{", '2').minor, 98765432109870);
}

// A movement's and a balance's amount are read from their record in one
// sixteen-byte load that starts three bytes early: whatever lies there, and
// every digit, stray byte or sign at each position, must read as the
// field's own decoder reads it.
TEST(DecodeAmount, TheRecordsAmountIsTheFieldsAmount) {
  const auto same = [](const Amount& got, const Amount& expected) {
    return got.valid == expected.valid && got.minor == expected.minor &&
           got.decimals == expected.decimals &&
           got.negative == expected.negative;
  };
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < 14; ++at) {
    for (const char byte : {'1', '9', '/', ':', ' ', '\xB0', '\x89', '\0'}) {
      std::string field = "1234567890123R";
      field[at] = byte;
      fields.push_back(field);
    }
  }
  for (int sign = 0; sign < 256; ++sign) {
    fields.push_back("9999999999999" + std::string(1, static_cast<char>(sign)));
  }
  RecordIndex index;
  for (const std::string& field : fields) {
    for (const char before : {'0', '9', 'X', '\xFF'}) {
      for (const char decimals : {'2', '0', ' ', 'A'}) {
        std::string record(relvex::AFB_RECORD_LENGTH, before);
        record.replace(0, 2, "04");
        record[places::DECIMALS.offset] = decimals;
        record.replace(places::MOVEMENT_AMOUNT.offset, field.size(), field);
        const Amount expected = decode_amount(field, decimals);
        const Movement movement(&index, record.data(), 1, {});
        const Balance balance(record.data(), 1);
        EXPECT_TRUE(same(movement.amount(), expected))
            << "'" << field << "' after '" << before << "' decimals '"
            << decimals << "'";
        EXPECT_TRUE(same(balance.amount(), expected)) << "'" << field << "'";
      }
    }
  }
  EXPECT_FALSE(Movement().amount().valid);
  EXPECT_FALSE(Balance().amount().valid);
}

TEST(DecodeDate, OnlyRealCalendarDates) {
  struct Case {
    std::string_view field;
    bool valid;
    std::string_view iso;
  };
  constexpr Case cases[] = {
      {"150324", true, "2024-03-15"}, {"290224", true, "2024-02-29"},
      {"290223", false, ""},          {"290200", true, "2000-02-29"},
      {"310424", false, ""},          {"311299", true, "2099-12-31"},
      {"000124", false, ""},          {"011324", false, ""},
      {"010024", false, ""},          {"3103 4", false, ""},
      {"      ", false, ""},          {"0101", false, ""},
  };
  for (const Case& c : cases) {
    const Date date = decode_date(c.field);
    EXPECT_EQ(date.valid, c.valid) << c.field;
    EXPECT_EQ(iso_date_text(date), c.iso) << c.field;
  }
}

TEST(DecodeDate, AStrayByteAnywhereIsNoDate) {
  for (std::size_t at = 0; at < 6; ++at) {
    for (const char stray : {'/', ':', ' ', '\xB1', '\0'}) {
      std::string field = "150324";
      field[at] = stray;
      EXPECT_FALSE(decode_date(field).valid) << at << " " << +stray;
    }
  }
}

// Tested sixteen, then eight bytes at a time, then one by one: an offender
// at any position of any length, at both ends of the printable range.
TEST(PrintableAscii, AnyOffenderAtAnyPositionOfAnyLength) {
  for (std::size_t size = 0; size <= 80; ++size) {
    std::string text(size, 'A');
    EXPECT_TRUE(is_printable_ascii(text)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      for (const char edge : {' ', '~'}) {
        text[at] = edge;
        EXPECT_TRUE(is_printable_ascii(text)) << size << " " << at;
      }
      for (const char offender : {'\x1F', '\x7F', '\x80', '\xFF', '\0'}) {
        text[at] = offender;
        EXPECT_FALSE(is_printable_ascii(text))
            << size << " " << at << " " << +offender;
      }
      text[at] = 'A';
    }
  }
}

// Eight bytes at a time from the end: the last character kept at every
// position of texts of every length to 40, spaces before it or not.
TEST(TrimTrailingSpaces, KeepsEverythingUpToTheLastOtherCharacter) {
  for (std::size_t size = 0; size <= 40; ++size) {
    EXPECT_EQ(trim_trailing_spaces(std::string(size, ' ')).size(), 0u) << size;
    for (std::size_t last = 0; last < size; ++last) {
      std::string text(size, ' ');
      text[last] = '\0';
      if (last > 0) text[0] = 'X';
      EXPECT_EQ(trim_trailing_spaces(text), text.substr(0, last + 1))
          << size << " " << last;
    }
  }
}

TEST(TrimTrailingSpaces, KeepsTheTextsPointerEvenWhenNothingRemains) {
  const std::string_view blank = "    ";
  const std::string_view label = "PAY  ";
  EXPECT_EQ(trim_trailing_spaces(label), "PAY");
  EXPECT_TRUE(trim_trailing_spaces(blank).empty());
  // A copy of the result must never be handed a null pointer.
  EXPECT_EQ(trim_trailing_spaces(blank).data(), blank.data());
}

TEST(CfonbQualifier, EveryListedQualifierAndNoOther) {
  for (std::string_view q :
       {"LIB", "NPY", "IPY", "NBE", "IBE", "NPO", "IPO", "NBU", "IBU", "LCC",
        "LC2", "LCS", "RCN", "REF", "MMO", "CBE", "CPY", "RUM"}) {
    EXPECT_TRUE(is_cfonb_qualifier(q)) << q;
  }
  for (std::string_view q : {"   ", "lib", "XYZ", "LI", "LIBX", "LC3"}) {
    EXPECT_FALSE(is_cfonb_qualifier(q)) << q;
  }
}

// Looked up in a table: every three bytes that are no qualifier, NUL ones
// included, are refused.
TEST(CfonbQualifier, NoOtherThreeBytesPass) {
  std::size_t passed = 0;
  std::string q(3, ' ');
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (const char c :
           {'\0', '2', 'B', 'C', 'E', 'F', 'M', 'N', 'O', 'S', 'U', 'Y'}) {
        q[0] = static_cast<char>(a);
        q[1] = static_cast<char>(b);
        q[2] = c;
        const bool listed = std::find(COMPLEMENT_QUALIFIERS.begin(),
                                      COMPLEMENT_QUALIFIERS.end(),
                                      q) != COMPLEMENT_QUALIFIERS.end();
        EXPECT_EQ(is_cfonb_qualifier(q), listed) << q;
        passed += listed ? 1 : 0;
      }
    }
  }
  EXPECT_EQ(passed, COMPLEMENT_QUALIFIERS.size());
}

}  // namespace
}  // namespace afb120

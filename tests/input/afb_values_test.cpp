// SPDX-License-Identifier: MIT
// AFB amount and date decoding.
#include "input/afb_values.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace relvex {
namespace {

// Each amount is decoded twice, to text and to minor units. The last character gives both the sign
// and the final digit: after 0000000001234 an A gives 123.41 and 12341, a J the same with a minus.
// A negative zero keeps its sign only in the text, as -0.00, because the integer has no such
// value.
TEST(AfbAmount, SignAndLastDigitComeFromLastCharacter) {
  struct Case {
    std::string_view amount, text;
    std::int64_t minor;
  };
  constexpr Case cases[] = {
      {"0000000001234A", "123.41", 12341},
      {"0000000001234J", "-123.41", -12341},
      {"0000000001234{", "123.40", 12340},
      {"0000000001234}", "-123.40", -12340},
      {"0000000000000{", "0.00", 0},
      {"0000000000000}", "-0.00", 0},
      {"0000000000005E", "0.55", 55},
      {"0000000000001R", "-0.19", -19},
      {"0000000000100{", "10.00", 1000},
      {"1234567890123D", "123456789012.34", 12345678901234},
      {"1234567890123M", "-123456789012.34", -12345678901234},
      {"0000000000000I", "0.09", 9},
      {"9999999999999R", "-999999999999.99", -99999999999999},
      // Leading zeros ending inside the first eight characters.
      {"0012345678901B", "1234567890.12", 123456789012},
      {"0000012345678K", "-1234567.82", -123456782},
      {"0000000100000{", "10000.00", 1000000},
  };
  for (const Case& c : cases) {
    // The extra place is for the closing zero byte, which the text comparison below depends on, as
    // it builds its view from the bare pointer. The decoder gets no length either, so an amount in
    // the table must have all 14 characters.
    char text[AFB_AMOUNT_TEXT_MAX + 1];
    std::int32_t length = -1;
    ASSERT_EQ(afb_amount_to_decimal(text, &length, c.amount.data()), 0)
        << c.amount;
    EXPECT_EQ(std::string_view(text), c.text) << c.amount;
    EXPECT_EQ(length, static_cast<std::int32_t>(c.text.size())) << c.amount;
    // No case expects 1, so a call that returned 0 without writing would show.
    std::int64_t minor = 1;
    ASSERT_EQ(afb_amount_to_minor_units(c.amount.data(), &minor), 0);
    EXPECT_EQ(minor, c.minor) << c.amount;
  }
}

TEST(AfbAmount, RefusesWhatWouldDecodeToAWrongAmount) {
  constexpr std::string_view cases[] = {
      "00000000012340",  // digit as sign character: once a control character
      "0000000001234 ",  // space as sign character
      "0000000001234S",  // just past "R"
      "0000000001234@",  // just before "A"
      "0000000001234a",  // lower case
      " 000000001234{",  // space among the digits
      "000000000123X{",  // letter in the first decimal
      "-000000001234{",  // a sign where a digit belongs
      "00000000\n1234{",
  };
  // The check and both decoders must agree on a bad amount, and a refusal must leave the outputs
  // alone: text, length and minor start with values that reveal a write.
  for (const std::string_view amount : cases) {
    EXPECT_FALSE(afb_amount_is_well_formed(amount.data())) << amount;
    char text[AFB_AMOUNT_TEXT_MAX + 1] = "untouched";
    std::int32_t length = 99;
    EXPECT_EQ(afb_amount_to_decimal(text, &length, amount.data()),
              AFB_MALFORMED);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(length, 99);
    std::int64_t minor = 7;
    EXPECT_EQ(afb_amount_to_minor_units(amount.data(), &minor), AFB_MALFORMED);
    EXPECT_EQ(minor, 7);
  }
}

TEST(AfbDate, ReordersDayMonthYear) {
  struct Case {
    std::string_view ddmmyy, yymmdd;
  };
  constexpr Case cases[] = {
      {"311202", "021231"},
      {"010103", "030101"},
      {"150324", "240315"},
      {"999999", "999999"},  // the calendar is not checked
  };
  // The outer pairs of digits change places and the month stays in the middle: 150324 becomes
  // 240315.
  for (const Case& c : cases) {
    std::string out(6, '#');
    ASSERT_EQ(ddmmyy_to_yymmdd(out.data(), c.ddmmyy.data()), 0) << c.ddmmyy;
    EXPECT_EQ(out, c.yymmdd);
  }
}

TEST(AfbDate, RefusesAnythingButSixDigits) {
  constexpr std::string_view cases[] = {"      ", "15032A", "1503 4", "-10324",
                                        "15/03/"};
  // A date such as -10324 could be parsed as a number, yet it is refused, because each of the six
  // positions must hold a digit.
  for (const std::string_view date : cases) {
    std::string out(6, '#');
    EXPECT_FALSE(afb_date_is_well_formed(date.data())) << date;
    EXPECT_EQ(ddmmyy_to_yymmdd(out.data(), date.data()), AFB_MALFORMED);
    EXPECT_EQ(out, "######");
  }
}

}  // namespace
}  // namespace relvex

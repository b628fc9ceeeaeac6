// SPDX-License-Identifier: MIT
// Segment composition at its edges: the widest numbers, the longest values,
// values that end early, and texts too long for a segment.
#include "finsta/finsta_segments.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace relvex {
namespace {

// Compares the composers with literal texts, then the append_ functions with the composers. A
// composer fills the caller's SegmentText and returns the length it wrote, or a negative number
// when the text would not fit; text_of turns that pair into a string, "refused" for a negative
// length. It takes text by reference, so a composer called in the same argument list has filled it
// before the body reads it. Most FinstaAppend tests take the composed text as the expected one, so
// they are only as good as the literals checked before them.
std::string text_of(const SegmentText& text, int length) {
  return length < 0
             ? "refused"
             : std::string(text.data(), static_cast<std::size_t>(length));
}

TEST(FinstaSegments, NumbersAreWrittenInFullDecimal) {
  struct Case {
    long long number;
    std::string_view sequence;
  };
  // 0 must still give one digit, 2147483648 is one more than a 32-bit int holds, and LLONG_MIN has
  // no positive counterpart in long long, so negating it before taking its digits would overflow.
  constexpr Case cases[] = {
      {0, "SEQ++0'"},
      {7, "SEQ++7'"},
      {10, "SEQ++10'"},
      {2147483648LL, "SEQ++2147483648'"},
      {LLONG_MAX, "SEQ++9223372036854775807'"},
      {-1, "SEQ++-1'"},
      {LLONG_MIN, "SEQ++-9223372036854775808'"},
  };
  for (const Case& c : cases) {
    SegmentText text{};
    EXPECT_EQ(text_of(text, compose_sequence(text, c.number)), c.sequence)
        << c.number;
    EXPECT_EQ(text[c.sequence.size()], '\0') << c.number;
  }
  SegmentText text{};
  EXPECT_EQ(text_of(text, compose_message_trailer(text, LLONG_MAX, INT_MIN)),
            "UNT+9223372036854775807+-2147483648'");
  EXPECT_EQ(text_of(text, compose_line(text, INT_MAX)), "LIN+2147483647'");
}

TEST(FinstaSegments, LabelKeepsThirtyOneCharactersAndEscapesEach) {
  struct Case {
    std::string_view label, segment;
  };
  constexpr Case cases[] = {
      {"", "RFF+ZZZ:'"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
       "RFF+ZZZ:ABCDEFGHIJKLMNOPQRSTUVWXYZ01234'"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678",
       "RFF+ZZZ:ABCDEFGHIJKLMNOPQRSTUVWXYZ01234'"},
      {"A?B'C+D:E", "RFF+ZZZ:A??B?'C?+D?:E'"},
      {"?'+:?'+:?'+:?'+:?'+:?'+:?'+:?'+:",
       "RFF+ZZZ:??"
       "?'?+?:??"
       "?'?+?:??"
       "?'?+?:??"
       "?'?+?:??"
       "?'?+?:??"
       "?'?+?:??"
       "?'?+?:??"
       "?'?+'"},
  };
  for (const Case& c : cases) {
    SegmentText text{};
    EXPECT_EQ(text_of(text, compose_label(text, c.label)), c.segment)
        << c.label;
  }
}

// A value handed over as text ends at its first zero byte, wherever it goes;
// a fixed-width one is then filled with spaces before it.
TEST(FinstaSegments, ValuesEndAtTheirFirstZeroByte) {
  using namespace std::string_view_literals;
  SegmentText text{};
  EXPECT_EQ(text_of(text, compose_label(text, "AB\0C'D"sv)), "RFF+ZZZ:AB'");
  EXPECT_EQ(text_of(text, compose_movement_amount(text, "12\0.50"sv, "E\0R"sv)),
            "MOA+348:12:E'");
  // The literals are split after \0 because digits that follow would join the octal escape: "\05"
  // is one byte. The first date is "2403", filled to six as "  2403" after the century "20"; the
  // second is empty and becomes six spaces.
  EXPECT_EQ(text_of(text, compose_movement_dates(text,
                                                 "2403\0"
                                                 "5"sv,
                                                 "\0"
                                                 "40306"sv)),
            "DTM+202:20  2403:102'DTM+209:20      :102'");
  // Account parts are not filled when they end early: "1", "67890" and "0000000123" are simply
  // joined, and the shortened first part appears again after the currency.
  EXPECT_EQ(
      text_of(text, compose_account(text,
                                    "1\0"
                                    "345"sv,
                                    "67890"sv, "0000000123\0"sv, "EUR"sv)),
      "FII+AS+1678900000000123:::EUR+1:25:108+FR'");
}

TEST(FinstaSegments, FixedWidthValuesUseOnlyTheirWidth) {
  SegmentText text{};
  EXPECT_EQ(text_of(text, compose_movement_dates(text, "2403059", "2403068")),
            "DTM+202:20240305:102'DTM+209:20240306:102'");
  EXPECT_EQ(text_of(text, compose_business(text, "INX")), "BUS+1:ZZZ+IN:'");
  EXPECT_EQ(text_of(text, compose_movement_amount(text, "1.00", "USDX")),
            "MOA+348:1.00:USD'");
  // The widths here are 5, 5, 11 and 3. The currency is cut to "E:R" before it is escaped; the
  // other order would leave "E?:".
  EXPECT_EQ(text_of(text, compose_account(text, "12345X", "67890X",
                                          "00000001234X", "E:RX")),
            "FII+AS+123456789000000001234:::E?:R+12345:25:108+FR'");
}

// 255 characters and the terminator fill the text; one more is refused.
TEST(FinstaSegments, TextThatWouldNotFitIsRefused) {
  SegmentText text{};
  const std::string amount(242, '9');  // "MOA+348:" + 242 + ":EUR'" = 255
  EXPECT_EQ(compose_movement_amount(text, amount, "EUR"), 255);
  EXPECT_EQ(text[255], '\0');
  EXPECT_EQ(compose_movement_amount(text, amount + "9", "EUR"), -1);
  EXPECT_EQ(compose_movement_amount(text, amount, "E:R"), -1);  // escaped: 256
  EXPECT_EQ(compose_movement_amount(text, std::string(1000, '1'), "EUR"), -1);

  const std::string opening(100, '1');
  // The limit holds for the whole text, not for one value: two amounts of 100 leave 55 characters,
  // too few for the rest, while two of 70 leave 115, which is enough.
  EXPECT_EQ(compose_balances(text, opening, "240301", opening, "240331", "EUR"),
            -1);
  EXPECT_GT(compose_balances(text, opening.substr(0, 70), "240301",
                             opening.substr(0, 70), "240331", "EUR"),
            0);
}

// What an append_ function wrote into group, up to the end it returned.
std::string written(const std::array<char, MOVEMENT_GROUP_SIZE>& group,
                    const char* end) {
  return {group.data(), end};
}

// The movement group's fast path writes what the compose_ functions write.
std::string appended(char* (*append)(char*)) {
  std::array<char, MOVEMENT_GROUP_SIZE> group{};
  const char* end = append(group.data());
  return {group.data(), static_cast<std::size_t>(end - group.data())};
}

// The label as the run used to write it: its trailing spaces cut, then
// composed as "RFF+ZZZ:%s'", escaped.
std::string label_by_compose(std::string_view label31) {
  // For a label of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // trimmed label is empty.
  const std::string trimmed(
      label31.substr(0, label31.find_last_not_of(' ') + 1));
  SegmentText text{};
  return text_of(text, compose_label(text, trimmed));
}

TEST(FinstaAppend, LabelIsCutAndEscapedInOnePassAsComposed) {
  // Labels with a zero byte state their length, since a view made from a plain literal would end
  // there. In "SPACES   \0BEFORE" the three spaces before the zero byte stay: only spaces at the
  // end of all 31 characters are cut.
  const std::string_view labels[] = {
      "PAYMENT INVOICE 12             ",
      "                               ",
      "  LEADING AND INNER  SPACES    ",
      "NO TRAILING SPACE AT ALL 123456",
      "'''''''''''''''''''''''''''''''",
      "?+:' SERVICE CHARACTERS ?+:'   ",
      "O'NEIL RENT                   '",
      {"ZERO\0BYTE AFTER THE FOURTH     ", 31},
      {"SPACES   \0BEFORE A ZERO BYTE   ", 31},
      {"\0 A ZERO BYTE FIRST            ", 31},
      "LINE\nFEED                      ",
  };
  for (const std::string_view label : labels) {
    ASSERT_EQ(label.size(), LABEL_LENGTH);
    std::array<char, MOVEMENT_GROUP_SIZE> group{};
    LabelMarks marks;
    const char* end = append_label(group.data(), label.data(), &marks);
    EXPECT_EQ(written(group, end), label_by_compose(label)) << label;
    // The marks are expected to cover the whole label, including what the cut or a zero byte keeps
    // out of the segment.
    EXPECT_EQ(marks.line_feed, label.find('\n') != std::string_view::npos)
        << label;
    EXPECT_EQ(marks.zero_byte, label.find('\0') != std::string_view::npos)
        << label;
  }
  // Labels drawn from the characters that matter, each compared the same
  // way.
  std::mt19937 random(12);
  constexpr std::string_view ALPHABET = "  A?':+\n";
  for (int i = 0; i < 5000; ++i) {
    std::string label(LABEL_LENGTH, ' ');
    for (char& c : label) {
      // One chance in 40 for each of 31 characters puts a zero byte in roughly half of the labels,
      // so labels with and without one are both well covered.
      c = random() % 40 == 0 ? '\0' : ALPHABET[random() % ALPHABET.size()];
    }
    std::array<char, MOVEMENT_GROUP_SIZE> group{};
    const char* end = append_label(group.data(), label.data());
    ASSERT_EQ(written(group, end), label_by_compose(label))
        << testing::PrintToString(label);
  }
}

TEST(FinstaAppend, OtherPiecesAsComposed) {
  SegmentText text{};
  // The last number has 20 digits, more than a long long holds, so the expected text is built by
  // hand and not by compose_sequence.
  for (const std::string_view digits :
       {"1", "9", "10", "99999", "12345678901234567890"}) {
    // The digits at the start of a padded area, as the run keeps them.
    std::array<char, 40> padded{};
    std::memcpy(padded.data(), digits.data(), digits.size());
    std::array<char, MOVEMENT_GROUP_SIZE> group{};
    const char* end =
        append_sequence_digits(group.data(), padded.data(), digits.size());
    EXPECT_EQ(written(group, end), "SEQ++" + std::string(digits) + "'");
  }
  EXPECT_EQ(appended([](char* out) {
              return append_movement_dates(out, "240305", "240306");
            }),
            text_of(text, compose_movement_dates(text, "240305", "240306")));
  EXPECT_EQ(appended([](char* out) { return append_business(out, "IN"); }),
            text_of(text, compose_business(text, "IN")));
  struct AmountCase {
    std::string_view amount, currency;
  };
  // "-123456789012.34" fills the 16-byte array below exactly; a longer amount needs a larger
  // array. Currencies must have three characters, because append_movement_amount gets only a
  // pointer to them.
  const AmountCase amounts[] = {
      {"0.00", "EUR"},   {"-123456789012.34", "USD"},
      {"250.00", "E:R"}, {"250.00", {"E\0R", 3}},
      {"1.50", "?'+"},
  };
  for (const AmountCase& c : amounts) {
    std::array<char, 16> amount{};
    std::memcpy(amount.data(), c.amount.data(), c.amount.size());
    std::array<char, MOVEMENT_GROUP_SIZE> group{};
    const char* end = append_movement_amount(
        group.data(), amount.data(), c.amount.size(), c.currency.data());
    EXPECT_EQ(
        written(group, end),
        text_of(text, compose_movement_amount(text, c.amount, c.currency)))
        << c.amount << " " << c.currency;
  }
}

}  // namespace
}  // namespace relvex

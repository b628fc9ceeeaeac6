// SPDX-License-Identifier: MIT
// RFC 4180 quoting, the formula guard, the separator and decimal-mark
// options, exact amounts.
#include "export/csv_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "export/text_out.h"
#include "io/output_buffer.h"
#include "toolkit/decimal_text.h"

namespace afb120 {
namespace {

// What one row writer with options composes, handed on and flushed.
template <typename Compose>
std::string composed(CsvOptions options, Compose compose) {
  std::string text;
  relvex::OutputBuffer out(&text);
  {
    TextOut buffer(out);
    CsvRowWriter writer(buffer, options);
    compose(writer);
    EXPECT_EQ(buffer.finish(), Status::ok);
  }
  EXPECT_EQ(out.flush(), 0);
  return text;
}

TEST(CsvRowWriter, QuotesOnlyWhatNeedsItAndDoublesQuotes) {
  struct Case {
    std::string_view field;
    char separator;
    std::string_view written;
  };
  constexpr Case cases[] = {
      {"PAYMENT INVOICE 12", ',', "PAYMENT INVOICE 12"},
      {"", ',', ""},
      {"VIREMENT \xC3\x89T\xC3\x89", ',', "VIREMENT \xC3\x89T\xC3\x89"},
      {"SHOP; \"BIO\"\nPARIS", ',', "\"SHOP; \"\"BIO\"\"\nPARIS\""},
      {"SHOP; \"BIO\"\nPARIS", ';', "\"SHOP; \"\"BIO\"\"\nPARIS\""},
      {"A;B", ';', "\"A;B\""},
      {"A;B", ',', "A;B"},
      {"A,B", ',', "\"A,B\""},
      {"A,B", ';', "A,B"},
      {"\"", ',', "\"\"\"\""},
      {"LINE\rEND", ';', "\"LINE\rEND\""},
      {"  PADDED  ", ',', "  PADDED  "},
      {"BELL\x07 ESC\x1B DEL\x7F", ',', "BELL\x07 ESC\x1B DEL\x7F"},
  };
  for (const Case& c : cases) {
    CsvOptions options;
    options.separator = c.separator;
    const std::string text = composed(options, [&](CsvRowWriter& writer) {
      writer.plain("x");
      writer.text(c.field);
      writer.end_row();
    });
    std::string expected = "x";
    expected += c.separator;
    expected += c.written;
    expected += "\r\n";
    EXPECT_EQ(text, expected) << c.field << " with " << c.separator;
  }
}

TEST(CsvRowWriter, GuardsTextThatStartsAFormula) {
  struct Case {
    std::string_view field, guarded, unguarded;
  };
  constexpr Case cases[] = {
      {"=HYPERLINK(\"http://x\";\"y\")",
       "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"",
       "\"=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\""},
      {"+33 1 23", "'+33 1 23", "+33 1 23"},
      {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0",
       "-2+3+cmd|' /C calc'!A0"},
      {"@SUM(A1:A9)", "'@SUM(A1:A9)", "@SUM(A1:A9)"},
      {"\t=1+1", "'\t=1+1", "\t=1+1"},
      {"\r=1+1", "\"'\r=1+1\"", "\"\r=1+1\""},
      // Only the first byte counts; a formula sign further on is text.
      {"A=1+1", "A=1+1", "A=1+1"},
      {" =1+1", " =1+1", " =1+1"},
      {"'QUOTED", "'QUOTED", "'QUOTED"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    for (const bool guard : {true, false}) {
      CsvOptions options;
      options.separator = ';';
      options.formula_guard = guard;
      const std::string text = composed(options, [&](CsvRowWriter& writer) {
        writer.text(c.field);
        writer.end_row();
      });
      EXPECT_EQ(text, std::string(guard ? c.guarded : c.unguarded) + "\r\n")
          << c.field << " guard " << guard;
    }
  }
}

TEST(CsvRowWriter, AFieldLargerThanTheBufferIsWrittenWhole) {
  std::string field = "=" + std::string(TextOut::CAPACITY, 'A') + "\"";
  const std::string text = composed({}, [&](CsvRowWriter& writer) {
    writer.text(field);
    writer.end_row();
  });
  EXPECT_EQ(text, "\"'=" + std::string(TextOut::CAPACITY, 'A') + "\"\"\"\r\n");
}

TEST(AppendDecimalText, WritesEveryAmountExactly) {
  struct Case {
    std::int64_t minor;
    int decimals;
    char mark;
    std::string_view text;
  };
  constexpr std::int64_t MOST_NEGATIVE =
      std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t MOST_POSITIVE =
      std::numeric_limits<std::int64_t>::max();
  constexpr Case cases[] = {
      {123456, 2, '.', "1234.56"},
      {-123456, 2, '.', "-1234.56"},
      {123456, 2, ',', "1234,56"},
      {-5, 2, ',', "-0,05"},
      {5, 2, '.', "0.05"},
      {0, 2, '.', "0.00"},
      {-5, 3, '.', "-0.005"},
      {100, 5, '.', "0.00100"},
      {12, 0, '.', "12"},
      {0, 0, '.', "0"},
      {7, -1, '.', "7"},
      {1234567890123, 9, '.', "1234.567890123"},
      {MOST_NEGATIVE, 2, '.', "-92233720368547758.08"},
      {MOST_POSITIVE, 0, '.', "9223372036854775807"},
  };
  for (const Case& c : cases) {
    std::string out = "=";
    append_decimal_text(out, c.minor, c.decimals, c.mark);
    EXPECT_EQ(out.substr(0, 1), "=") << c.minor;
    EXPECT_EQ(out.substr(1), c.text)
        << c.minor << " with " << c.decimals << " decimals";
  }
}

TEST(CsvRowWriter, RowsEndWithCrLfAndAmountsFollowTheOptions) {
  struct Case {
    CsvOptions options;
    std::string_view written;
  };
  const Case cases[] = {
      {{',', '.'},
       "label,amount\r\n\"SHOP; \"\"BIO\"\"\nPARIS\",-1234.56\r\n,0.05\r\n"},
      {{';', ','},
       "label;amount\r\n\"SHOP; \"\"BIO\"\"\nPARIS\";-1234,56\r\n;0,05\r\n"},
      // A decimal comma under a comma separator must be quoted.
      {{',', ','},
       "label,amount\r\n\"SHOP; \"\"BIO\"\"\nPARIS\",\"-1234,56\"\r\n,"
       "\"0,05\"\r\n"},
  };
  for (const Case& c : cases) {
    // A negative amount is a number: the guard leaves it alone.
    ASSERT_TRUE(c.options.formula_guard);
    const std::string text = composed(c.options, [](CsvRowWriter& writer) {
      writer.row({"label", "amount"});
      writer.text("SHOP; \"BIO\"\nPARIS");
      writer.amount(-123456, 2);
      writer.end_row();
      writer.text("");
      writer.amount(5, 2);
      writer.end_row();
    });
    EXPECT_EQ(text, c.written) << c.options.separator << c.options.decimal_mark;
  }
}

TEST(CsvRowWriter, NumbersAndExtremeAmounts) {
  const std::string text = composed({}, [](CsvRowWriter& writer) {
    writer.number(0);
    writer.number(UINT64_MAX);
    writer.amount(std::numeric_limits<std::int64_t>::min(), 9);
    writer.amount(7, 0);
    writer.end_row();
  });
  EXPECT_EQ(text, "0,18446744073709551615,-9223372036.854775808,7\r\n");
}

}  // namespace
}  // namespace afb120

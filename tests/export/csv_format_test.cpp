// RFC 4180 quoting, the separator and decimal-mark options, exact amounts.
#include "export/csv_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "toolkit/decimal_text.h"

namespace afb120 {
namespace {

TEST(CsvAppendField, QuotesOnlyWhatNeedsItAndDoublesQuotes) {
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
  };
  for (const Case& c : cases) {
    std::string out = "x";
    csv_append_field(out, c.field, c.separator);
    EXPECT_EQ(out.substr(0, 1), "x") << c.field;
    EXPECT_EQ(out.substr(1), c.written) << c.field << " with " << c.separator;
  }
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
    std::string out;
    CsvRowWriter writer(out, c.options);
    writer.row({"label", "amount"});
    writer.field("SHOP; \"BIO\"\nPARIS");
    writer.amount(-123456, 2);
    writer.end_row();
    writer.field("");
    writer.amount(5, 2);
    writer.end_row();
    EXPECT_EQ(out, c.written) << c.options.separator << c.options.decimal_mark;
  }
}

}  // namespace
}  // namespace afb120

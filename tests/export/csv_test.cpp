// The rows of `afb120 csv`: columns, quoting, separator, decimal mark, text.
#include "export/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/records.h"

namespace afb120 {
namespace {

using testing::closing;
using testing::complement;
using testing::file_of;
using testing::movement;
using testing::opening;
using testing::put;

constexpr std::string_view HEADER =
    "statement,bank,branch,account,currency,iban,line,operation_date,"
    "value_date,interbank_code,internal_code,label,entry_number,reference,"
    "amount,direction,complements\r\n";

std::string csv_of(const std::vector<std::string>& records,
                   const CsvExportOptions& options = {},
                   std::string_view line_end = "\n") {
  return csv_text(read_statement_file(file_of(records, line_end)), options);
}

TEST(CsvExport, HeaderThenOneRowPerMovementWithEveryColumn) {
  const std::vector<std::string> ibans = {"FR7612345000110001234567855"};
  CsvExportOptions options;
  options.ibans = ibans;
  const std::string text =
      csv_of({opening("0000000100000{"),
              put(put(movement("0000000002500{", "PAYMENT  X"), 105, "REF-1"),
                  8, "B7Z1"),
              complement("NPY", "ACME SA"), complement("LIB", "INVOICE 12"),
              movement("0000000007500}", "FEE", "43", "120324"),
              closing("0000000095000{")},
             options);
  EXPECT_EQ(text,
            std::string(HEADER) +
                "1,12345,00011,00012345678,EUR,FR7612345000110001234567855,2,"
                "2024-03-05,2024-03-05,05,B7Z1,PAYMENT  X,0000001,REF-1,"
                "250.00,credit,NPY ACME SA | LIB INVOICE 12\r\n"
                "1,12345,00011,00012345678,EUR,FR7612345000110001234567855,5,"
                "2024-03-12,2024-03-12,43,,FEE,0000001,,-750.00,debit,\r\n");
}

TEST(CsvExport, SeparatorAndDecimalMark) {
  struct Case {
    char separator, mark;
    std::string_view row;
  };
  constexpr Case cases[] = {
      {',', '.', "-750.00,debit,"},
      {';', '.', "-750.00;debit;"},
      {';', ',', "-750,00;debit;"},
      // The mark is the separator: the amount is quoted.
      {',', ',', "\"-750,00\",debit,"},
  };
  for (const Case& c : cases) {
    CsvExportOptions options;
    options.format = {c.separator, c.mark};
    const std::string text =
        csv_of({opening("0000000100000{"),
                movement("0000000007500}", "FEE", "43", "120324"),
                closing("0000000092500{")},
               options);
    const std::string_view body = std::string_view(text).substr(HEADER.size());
    EXPECT_NE(body.find(c.row), std::string_view::npos)
        << c.separator << c.mark << ": " << body;
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.substr(0, 10), std::string("statement") + c.separator)
        << c.separator;
  }
}

TEST(CsvExport, LabelWithSeparatorQuoteAndLineFeedIsQuoted) {
  // Raw records: the line feed is a byte of the label, not a line end.
  CsvExportOptions options;
  options.format = {';', ','};
  const std::string text = csv_of(
      {opening("0000000100000{"), movement("0000000002500{", "A;B \"C\"\nD"),
       closing("0000000102500{")},
      options, "");
  EXPECT_NE(text.find(";\"A;B \"\"C\"\"\nD\";0000001;;250,00;credit;\r\n"),
            std::string::npos)
      << text;
}

TEST(CsvExport, TextIsReadInTheEncodingAndWrittenAsUtf8) {
  struct Case {
    TextEncoding encoding;
    std::string_view label;
  };
  constexpr Case cases[] = {
      {TextEncoding::latin1, "VIREMENT \xC3\x89T\xC3\x89"},
      {TextEncoding::utf8, "VIREMENT \xC3\x89T\xC3\x89"},
  };
  for (const Case& c : cases) {
    CsvExportOptions options;
    options.encoding = c.encoding;
    const std::string label = c.encoding == TextEncoding::latin1
                                  ? "VIREMENT \xC9T\xC9"
                                  : "VIREMENT \xC3\x89T\xC3\x89";
    const std::string text =
        csv_of({opening("0000000100000{"), movement("0000000002500{", label),
                complement("LIB", "\xC0 NO\xCBL"), closing("0000000102500{")},
               options);
    std::string field = ",";
    field.append(c.label).append(",");
    EXPECT_NE(text.find(field), std::string::npos)
        << text_encoding_name(c.encoding) << ": " << text;
    if (c.encoding == TextEncoding::latin1) {
      EXPECT_NE(text.find(",LIB \xC3\x80 NO\xC3\x8BL\r\n"), std::string::npos)
          << text;
    }
  }
}

TEST(CsvExport, UndecodedFieldsStayAsWritten) {
  const std::string text =
      csv_of({opening("0000000100000{"),
              movement("00000000025X0{", "BAD", "05", "310224"),
              closing("0000000100000{")});
  // 31 February is no date; the amount does not decode.
  EXPECT_NE(text.find(",2,310224,310224,05,,BAD,0000001,,,,\r\n"),
            std::string::npos)
      << text;
}

TEST(CsvExport, OnlyTheHeaderWithoutMovements) {
  EXPECT_EQ(csv_of({opening("0000000100000{"), closing("0000000100000{")}),
            HEADER);
  EXPECT_EQ(csv_of({}), HEADER);
}

}  // namespace
}  // namespace afb120

// SPDX-License-Identifier: MIT
// The rows of `afb120 csv`: columns, quoting, separator, decimal mark, text,
// the formula guard, the byte-order mark, cells that do not decode.
#include "export/csv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/text_out.h"
#include "support/cli_run.h"
#include "support/files.h"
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

TEST(CsvExport, AFieldThatDoesNotDecodeIsAnEmptyCellWithItsFinding) {
  struct Case {
    std::string_view operation_date, value_date, amount, row, finding;
  };
  constexpr Case cases[] = {
      // 31 February, zeros, 31 November 2014, blanks: no date. The row's
      // other cells stay in place.
      {"310224", "310224", "0000000002500{",
       ",2,,,05,,BAD,0000001,,250.00,credit,",
       "operation date '310224' is not a calendar date (DDMMYY)"},
      {"000000", "060324", "0000000002500{",
       ",2,,2024-03-06,05,,BAD,0000001,,250.00,credit,",
       "operation date '000000' is not a calendar date (DDMMYY)"},
      {"050324", "311114", "0000000002500{",
       ",2,2024-03-05,,05,,BAD,0000001,,250.00,credit,",
       "value date '311114' is not a calendar date (DDMMYY)"},
      {"050324", "      ", "0000000002500{",
       ",2,2024-03-05,,05,,BAD,0000001,,250.00,credit,",
       "value date '      ' is not a calendar date (DDMMYY)"},
      // An amount that does not decode leaves amount and direction empty.
      {"050324", "050324", "00000000025X0{",
       ",2,2024-03-05,2024-03-05,05,,BAD,0000001,,,,",
       "malformed amount '00000000025X0{'"},
  };
  for (const Case& c : cases) {
    const StatementFile file = read_statement_file(
        file_of({opening("0000000100000{"),
                 put(put(movement(c.amount, "BAD"), 35, c.operation_date), 43,
                     c.value_date),
                 closing("0000000102500{")},
                "\n"));
    const std::string text = csv_text(file, {});
    EXPECT_NE(text.find(std::string(c.row) + "\r\n"), std::string::npos)
        << c.operation_date << " " << c.value_date << ": " << text;
    const bool found = std::any_of(
        file.findings.begin(), file.findings.end(), [&](const Finding& f) {
          return f.line == 2 && f.severity == Severity::Error &&
                 f.message == c.finding;
        });
    EXPECT_TRUE(found) << c.finding;
  }
}

TEST(CsvExport, EveryTextColumnIsGuardedAndTheAmountStaysANumber) {
  // Raw records: the CR is a byte of the reference.
  const std::string hostile =
      put(put(put(movement("0000000007500}", "=HYPERLINK(\"http://x\")"), 8,
                  "+1+1"),
              82, "@A1    "),
          105, "\r=2+2");
  const std::vector<std::string> records = {
      opening("0000000100000{"), hostile,
      complement("-1+", "=cmd|' /C calc'!A0"), closing("0000000092500{")};
  CsvExportOptions options;
  options.format.separator = ';';
  const std::string guarded = csv_of(records, options, "");
  EXPECT_EQ(guarded.substr(HEADER.size()),
            "1;12345;00011;00012345678;EUR;;2;2024-03-05;2024-03-05;05;'+1+1;"
            "\"'=HYPERLINK(\"\"http://x\"\")\";'@A1;\"'\r=2+2\";-750.00;debit;"
            "'-1+ =cmd|' /C calc'!A0\r\n")
      << guarded;

  options.format.formula_guard = false;
  const std::string raw = csv_of(records, options, "");
  EXPECT_EQ(raw.substr(HEADER.size()),
            "1;12345;00011;00012345678;EUR;;2;2024-03-05;2024-03-05;05;+1+1;"
            "\"=HYPERLINK(\"\"http://x\"\")\";@A1;\"\r=2+2\";-750.00;debit;"
            "-1+ =cmd|' /C calc'!A0\r\n")
      << raw;
}

TEST(CsvExport, ByteOrderMarkOnlyWhenAskedForBeforeTheHeader) {
  const std::vector<std::string> records = {opening("0000000100000{"),
                                            closing("0000000100000{")};
  CsvExportOptions options;
  EXPECT_EQ(csv_of(records, options), HEADER);
  options.format.byte_order_mark = true;
  EXPECT_EQ(csv_of(records, options), "\xEF\xBB\xBF" + std::string(HEADER));
}

// Python's csv module, a reader nobody here wrote, reads the spreadsheet
// form back: the mark taken off as utf-8-sig does, 17 fields a row, a label
// holding the separator, quotes, a line feed and a Latin-1 letter whole, a
// formula guarded, the amount a bare number with its decimal comma.
TEST(CsvExport, PythonsCsvModuleReadsTheSpreadsheetFormBack) {
  const std::string python = "/usr/bin/python3";
  if (::access(python.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "/usr/bin/python3 is not installed";
  }
  const relvex::testing::TempDir dir;
  ASSERT_TRUE(dir.ok());
  CsvExportOptions options;
  options.format = {';', ',', true, true};
  // Raw records: the line feed is a byte of the label.
  relvex::testing::write_file(
      dir.file("out.csv"),
      csv_of({opening("0000000100000{"),
              movement("0000000002500{", "A;B \"C\"\nD \xC9T\xC9"),
              complement("LIB", "X"),
              movement("0000000007500}", "=1+1", "43", "120324"),
              closing("0000000095000{")},
             options, ""));
  const relvex::testing::CliRun run = relvex::testing::run_program(
      python,
      {"-c",
       "import csv, json, sys\n"
       "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
       "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n",
       dir.file("out.csv").string()},
      {}, dir.path(), false);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = nlohmann::json::parse(run.out);
  ASSERT_EQ(rows.size(), 3u) << run.out;
  for (const auto& row : rows) ASSERT_EQ(row.size(), 17u) << row.dump();
  EXPECT_EQ(rows[0][0], "statement");
  EXPECT_EQ(rows[1][11], "A;B \"C\"\nD \xC3\x89T\xC3\x89");
  EXPECT_EQ(rows[1][14], "250,00");
  EXPECT_EQ(rows[1][16], "LIB X");
  EXPECT_EQ(rows[2][11], "'=1+1");
  EXPECT_EQ(rows[2][14], "-750,00");
  EXPECT_EQ(rows[2][15], "debit");
}

TEST(CsvExport, OnlyTheHeaderWithoutMovements) {
  EXPECT_EQ(csv_of({opening("0000000100000{"), closing("0000000100000{")}),
            HEADER);
  EXPECT_EQ(csv_of({}), HEADER);
}

// The row of a movement of csv_of's account at line with the cells from the
// label to the complements as given; no IBAN.
std::string row_of(std::uint64_t line, std::string_view label,
                   std::string_view complements,
                   std::string_view amount = "250.00,credit") {
  std::string row = "1,12345,00011,00012345678,EUR,,";
  row.append(std::to_string(line))
      .append(",2024-03-05,2024-03-05,05,,")
      .append(label)
      .append(",0000001,,")
      .append(amount)
      .append(",")
      .append(complements)
      .append("\r\n");
  return row;
}

// Text fields are trimmed a word at a time from their end: labels and
// complement texts of every length, with inner spaces, lose their trailing
// spaces only.
TEST(CsvExport, TextOfEveryLengthLosesItsTrailingSpacesOnly) {
  const auto text_of = [](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(i + 1 == length ? 'Z' : i % 3 == 1 ? ' ' : 'A');
    }
    return text;
  };
  std::vector<std::string> records = {opening("0000000100000{")};
  std::string expected(HEADER);
  for (std::size_t length = 0; length <= 70; ++length) {
    const std::string label = text_of(std::min<std::size_t>(length, 31));
    const std::string text = text_of(length);
    records.push_back(movement("0000000002500{", label));
    records.push_back(complement("LIB", text));
    expected +=
        row_of(2 * length + 2, label, text.empty() ? "LIB" : "LIB " + text);
  }
  records.push_back(closing("0000000277500{"));
  EXPECT_EQ(csv_of(records), expected);
}

// A movement's complements are joined in place while each is plain; one
// further on that needs quotes or decoding, a separator that the joints
// hold, or more complements than the buffer has room for, write the whole
// field again apart, guard and quotes as the joined text asks.
TEST(CsvExport, ComplementsThatLeaveThePlainPathAreJoinedWhole) {
  struct Case {
    char separator;
    std::vector<std::string> complements;
    std::string_view cell;
  };
  const Case cases[] = {
      {',',
       {complement("=X1", "PLAIN"), complement("LIB", "A,B")},
       "\"'=X1 PLAIN | LIB A,B\""},
      {',',
       {complement("LIB", "PLAIN"), complement("LIB", "SAYS \"HI\"")},
       "\"LIB PLAIN | LIB SAYS \"\"HI\"\"\""},
      {',',
       {complement("LIB", "PLAIN"), complement("NPY", "NO\xCBL")},
       "LIB PLAIN | NPY NO\xC3\x8BL"},
      {';',
       {complement("@AB", "A,B"), complement("LIB", "C;D")},
       "\"'@AB A,B | LIB C;D\""},
      {'|', {complement("LIB", "A"), complement("LIB", "")}, "\"LIB A | LIB\""},
      {' ', {complement("LIB", "")}, "LIB"},
      {' ', {complement("LIB", "A")}, "\"LIB A\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> records = {opening("0000000100000{"),
                                        movement("0000000002500{", "PAYMENT")};
    records.insert(records.end(), c.complements.begin(), c.complements.end());
    records.push_back(closing("0000000102500{"));
    CsvExportOptions options;
    options.format.separator = c.separator;
    // The row's separators are this case's, then the cell is put in.
    std::string expected = row_of(2, "PAYMENT", "");
    std::replace(expected.begin(), expected.end(), ',', c.separator);
    expected.insert(expected.size() - 2, c.cell);
    const std::string text = csv_of(records, options);
    EXPECT_EQ(text.substr(HEADER.size()), expected) << c.cell;
  }

  // More complements than one buffer's room in place.
  std::vector<std::string> records = {opening("0000000100000{"),
                                      movement("0000000002500{", "PAYMENT")};
  std::string cell;
  for (std::size_t i = 0; i < 4000; ++i) {
    const std::string text = "PART " + std::to_string(i);
    records.push_back(complement("LIB", text));
    cell.append(i == 0 ? "" : " | ").append("LIB ").append(text);
  }
  records.push_back(closing("0000000102500{"));
  EXPECT_EQ(csv_of(records).substr(HEADER.size()), row_of(2, "PAYMENT", cell));
}

// Rows are composed in the buffer's room: across many buffers' worth of
// rows, none loses or repeats a byte where one buffer is handed on.
TEST(CsvExport, RowsAcrossManyBuffersAreWrittenWhole) {
  std::vector<std::string> records = {opening("0000000100000{")};
  std::string expected(HEADER);
  std::uint64_t line = 2;
  for (int i = 0; i < 10000; ++i) {
    const std::string label = "PAYMENT " + std::to_string(i);
    records.push_back(movement("0000000002500}", label));
    // Lines that follow by one, by two, and now and then by thirteen.
    const std::size_t complements = i % 101 == 5 ? 12 : i % 3 == 0 ? 1 : 0;
    std::string cell;
    for (std::size_t c = 0; c < complements; ++c) {
      records.push_back(complement("LIB", "INVOICE"));
      cell.append(c == 0 ? "" : " | ").append("LIB INVOICE");
    }
    expected += row_of(line, label, cell, "-250.00,debit");
    line += 1 + complements;
  }
  records.push_back(closing("0000000100000{"));
  const std::string text = csv_of(records);
  ASSERT_GT(text.size(), 3 * TextOut::CAPACITY);
  // Compared whole, the first difference shown rather than both texts.
  const auto [written, wanted] =
      std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
  EXPECT_TRUE(written == text.end() && wanted == expected.end())
      << "first difference at byte " << (written - text.begin());
}

}  // namespace
}  // namespace afb120

// SPDX-License-Identifier: MIT
// RFC 4180 quoting, the formula guard, the separator and decimal-mark
// options, exact amounts.
#include "export/csv_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "export/text_out.h"
#include "io/output_buffer.h"
#include "toolkit/decimal_text.h"
#include "toolkit/statement.h"

namespace afb120 {
namespace {

// What one row writer with options composes, handed on and flushed.
template <typename Compose>
std::string composed(CsvOptions options, Compose compose) {
  // Declared before the output buffer that holds its address, so the string is destroyed after
  // that buffer.
  std::string text;
  relvex::OutputBuffer out(&text);
  {
    // The inner scope ends the writer and its text buffer before the flush below. The order
    // matters: finish hands the composed bytes on to out, and only then can out.flush bring them
    // all into text.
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
  // The same field appears under both separators where the choice matters: A;B is quoted under a
  // semicolon and bare under a comma. Control bytes other than line breaks, padding and UTF-8
  // letters stay unquoted. The space after \x07 and \x1B ends the escape, since the E or D that
  // follows would otherwise be read as a further hex digit.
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
      // A first cell puts the tested field second, so the separator shows even when the field is
      // empty: that row comes out as x, then a comma, then CRLF.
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
  // The guard puts an apostrophe before the field but is no reason for quotes by itself: +33 1 23
  // becomes '+33 1 23, still bare. Where the content needs quotes anyway, the apostrophe goes
  // inside them, as in the =HYPERLINK and carriage return rows.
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
  // The only byte that needs quoting comes last, after more than a full buffer of plain ones, yet
  // the opening quote must precede them all. The field has CAPACITY + 2 bytes and its row CAPACITY
  // + 8: two outer quotes, the apostrophe, the equals sign, the doubled quote and CRLF around the
  // run of A.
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
  // This value has no positive counterpart in 64 bits, so a conversion that simply negated it
  // would overflow.
  constexpr std::int64_t MOST_NEGATIVE =
      std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t MOST_POSITIVE =
      std::numeric_limits<std::int64_t>::max();
  // Zeros are filled in up to one digit before the mark, with the sign in front: -5 with 2
  // decimals gives -0.05 and 100 with 5 gives 0.00100. With zero or negative decimals no mark is
  // written, so 7 with -1 stays 7.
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
    // Text already in the string shows that the function appends and leaves what was there alone.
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
  // The braces set the separator and the decimal mark only; formula_guard keeps its default, which
  // the assertion in the loop requires to be on.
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
      // row ends its own line, as the expected CRLF after the header shows, whereas cells written
      // one by one need end_row.
      writer.row({"label", "amount"});
      writer.text("SHOP; \"BIO\"\nPARIS");
      writer.amount(-123456, 2);
      writer.end_row();
      // An empty first cell must still count as a cell, or the amount after it would lose its
      // leading separator and move one column to the left.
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
    // The largest unsigned value lies beyond the signed 64-bit range, so a signed conversion on
    // the way would show up as a wrong number.
    writer.number(UINT64_MAX);
    writer.amount(std::numeric_limits<std::int64_t>::min(), 9);
    writer.amount(7, 0);
    writer.end_row();
  });
  EXPECT_EQ(text, "0,18446744073709551615,-9223372036.854775808,7\r\n");
}

// The look is 16 bytes at a time with the last one overlapping: a byte that
// needs quotes or decoding is seen at every place of spans of several
// sizes, and the bytes around a span are never read as its own.
TEST(CsvPlainBytes, SeesEveryByteThatNeedsQuotesOrDecodingWhereverItLies) {
  for (const char separator : {',', ';'}) {
    const char other = separator == ',' ? ';' : ',';
    // False covers more than the need for quotes: a tab or a byte from \x80 up also fails here,
    // though CsvRowWriter::text writes a tab bare. \x1F and \x80 are the edges of the accepted
    // range; \x7F, just below the upper edge, is among the plain bytes.
    const std::array<char, 10> offenders = {
        '\0', '\t', '\n', '\r', '\x1F', '"', separator, '\x80', '\xC9', '\xFF'};
    // Multiples of 16 need no overlap, the others do: at 17 bytes the last look starts at byte 1,
    // at 73 at byte 57. No size is below 16, the width of one look.
    for (const std::size_t size : {16u, 17u, 31u, 32u, 56u, 73u}) {
      // Offenders on both sides of the span, which must not count.
      constexpr std::string_view PLAIN = "AZ az09 =+-@'|:?~\x7F";
      std::string bytes = "\"\n";
      for (std::size_t i = 0; i < size; ++i) {
        bytes.push_back(PLAIN[i % PLAIN.size()]);
      }
      bytes += "\"\n\xC9";
      // The pointer stays good through the loops because bytes is only overwritten in place from
      // here on and never grows.
      const char* const span = bytes.data() + 2;
      EXPECT_TRUE(csv_plain_bytes(span, size, separator)) << size;
      for (std::size_t at = 0; at < size; ++at) {
        const char kept = span[at];
        for (const char offender : offenders) {
          bytes[2 + at] = offender;
          EXPECT_FALSE(csv_plain_bytes(span, size, separator))
              << "byte " << static_cast<int>(offender) << " at " << at << " of "
              << size << " with " << separator;
        }
        // The separator not in use is ordinary text, so it must pass at each place where the
        // offenders failed.
        bytes[2 + at] = other;
        EXPECT_TRUE(csv_plain_bytes(span, size, separator))
            << other << " at " << at << " of " << size;
        bytes[2 + at] = kept;
      }
    }
  }
}

// What decode_date and format_iso_date make of a field: the cell before.
std::string toolkit_date(std::string_view field) {
  // Ten bytes hold YYYY-MM-DD with no terminator, hence the explicit size below. A date that
  // cannot be formatted becomes an empty string.
  std::array<char, 10> iso{};
  return format_iso_date(decode_date(field), iso.data())
             ? std::string(iso.data(), iso.size())
             : std::string();
}

std::string csv_date(std::string_view field) {
  // The slack is room beyond the ten characters of a date; the returned count alone decides what
  // becomes the string. Only a pointer to the field is passed, so its length goes unchecked and
  // callers here give six characters.
  std::array<char, 10 + CSV_CELL_SLACK> out{};
  return {out.data(), put_csv_date(out.data(), field.data())};
}

TEST(PutCsvDate, WritesWhatTheToolkitDecodesForEverySixDigits) {
  std::size_t dates = 0;
  // Only the first failing field is kept, so a fault gives one readable report instead of up to a
  // million.
  std::string first_mismatch;
  std::string field = "000000";
  for (int day = 0; day < 100; ++day) {
    for (int month = 0; month < 100; ++month) {
      for (int year = 0; year < 100; ++year) {
        for (const int pair : {0, 1, 2}) {
          // The pairs are day, month, year: 29, 2 and 24 make 290224.
          const int value = pair == 0 ? day : pair == 1 ? month : year;
          field[static_cast<std::size_t>(2 * pair)] =
              static_cast<char>('0' + value / 10);
          field[static_cast<std::size_t>(2 * pair + 1)] =
              static_cast<char>('0' + value % 10);
        }
        const std::string expected = toolkit_date(field);
        dates += expected.empty() ? 0 : 1;
        if (csv_date(field) != expected && first_mismatch.empty()) {
          first_mismatch = field;
        }
      }
    }
  }
  // Agreement alone would also hold if both sides refused everything, so the count of accepted
  // dates is checked too: 36525. Year 00 has a 29 February, which fits 2000 but not 1900.
  EXPECT_EQ(first_mismatch, "");
  // 100 years of calendar days, 25 of them leap years.
  EXPECT_EQ(dates, 100u * 365 + 25);
  EXPECT_EQ(csv_date("290224"), "2024-02-29");
  EXPECT_EQ(csv_date("290200"), "2000-02-29");
  EXPECT_EQ(csv_date("290223"), "");
  // A byte that is no digit, at each place of a sound date.
  for (std::size_t at = 0; at < 6; ++at) {
    // The slash and the colon are the ASCII neighbours of 0 and 9, and \xB0 is the digit 0 with
    // its high bit set, so a range check off by one or a masked comparison would let them through.
    for (const char c : {' ', '/', ':', '\0', '\xB0', 'O'}) {
      field = "311299";
      field[at] = c;
      EXPECT_EQ(csv_date(field), "") << field;
      EXPECT_EQ(toolkit_date(field), "") << field;
    }
  }
}

// Every last byte of the amount and every decimals byte, under each
// separator and mark: the cells are those of decode_amount's value, as
// CsvRowWriter::amount writes it, and of its sign as written.
TEST(PutCsvAmount, WritesWhatTheToolkitDecodesForEveryLastByteAndDecimals) {
  // Thirteen bytes each; the loop adds the fourteenth, which carries both the last digit and the
  // sign. The final four entries hold a byte that is no digit and must be refused whatever
  // follows.
  constexpr std::string_view leading[] = {
      "0000000000000", "0000000000001", "0000000012345", "1234567890123",
      "9999999999999", "0000000000010", "000000000000A", " 000000000000",
      "00000/0000000", "0000000:00000"};
  const CsvOptions forms[] = {{',', '.'}, {';', ','}, {',', ','}};
  std::size_t valid = 0;
  for (const CsvOptions& options : forms) {
    for (const std::string_view digits : leading) {
      for (int last = 0; last < 256; ++last) {
        for (const char decimals : std::string_view("0123456789 x-")) {
          std::string field(digits);
          field.push_back(static_cast<char>(last));
          const Amount amount = decode_amount(field, decimals);
          // The bytes read past the field are digits too, which no cell
          // may show.
          std::array<char, CSV_AMOUNT_READ> bytes{};
          bytes.fill('7');
          std::copy(field.begin(), field.end(), bytes.begin());
          std::string expected;
          if (amount.valid) {
            ++valid;
            // Quotes depend on the options alone, not on whether a mark appears: with comma for
            // both, an amount with zero decimals is quoted as well.
            const bool quoted = options.decimal_mark == options.separator;
            if (quoted) expected += '"';
            append_decimal_text(expected, amount.minor, amount.decimals,
                                options.decimal_mark);
            if (quoted) expected += '"';
            expected += options.separator;
            // The word comes from the sign flag and not from the value, because a zero amount can
            // carry a debit sign that minor cannot show.
            expected += amount.negative ? "debit" : "credit";
          } else {
            // A refused amount still fills two cells, both empty, so the columns after it keep
            // their places.
            expected = options.separator;
          }
          std::array<char, CSV_AMOUNT_MOST> out{};
          const std::string written(
              out.data(),
              put_csv_amount(out.data(), bytes.data(), decimals, options));
          ASSERT_EQ(written, expected)
              << field << " with decimals '" << decimals << "'";
        }
      }
    }
  }
  // Six of the leading digits, the twenty sign bytes, ten decimals.
  EXPECT_EQ(valid, 3u * 6 * 20 * 10);
}

}  // namespace
}  // namespace afb120

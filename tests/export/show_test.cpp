// SPDX-License-Identifier: MIT
// The readable tables of `afb120 show`.
#include "export/show.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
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
using testing::trim;

TEST(ShowText, TableOfASoundStatement) {
  // The value date is overwritten at position 43 on the first movement, so that its two date
  // columns differ and a swap would show. The second keeps equal dates.
  const std::vector<std::string> records{
      opening("0000000100000{"),
      put(movement("0000000002500{", "PAYMENT"), 43, "060324"),
      complement("LIB", "INVOICE 12"),
      movement("0000000007500}", "FEE", "43", "120324"),
      closing("0000000095000{"),
  };
  // The text is compared whole, so each space counts. Complements are indented by 35, where the
  // label begins: 5 for the line number, 10 for each date, 2 for the code and four gaps of 2.
  // Movements carry a sign, balances do not.
  EXPECT_EQ(
      show_text("s.afb", read_statement_file(file_of(records, "\n"))),
      "s.afb: 1 statement, framing lf\n"
      "\n"
      "Statement 1 of 1, lines 1-5\n"
      "Account   bank 12345  branch 00011  account 00012345678  EUR, 2 "
      "decimals\n"
      "Period    2024-03-01 to 2024-03-15\n"
      "Opening balance  2024-03-01                                          "
      "         10000.00\n"
      " Line  Date        Value date  Op  Label                             "
      "           Amount\n"
      "    2  2024-03-05  2024-03-06  05  PAYMENT                           "
      "          +250.00\n"
      "                                   LIB INVOICE 12\n"
      "    4  2024-03-12  2024-03-12  43  FEE                               "
      "          -750.00\n"
      "Closing balance  2024-03-15                                          "
      "          9500.00\n"
      "Reconciles: yes (opening 10000.00 + movements -500.00 = 9500.00)\n");
}

TEST(ShowText, MarksEachRecordLeftOutInItsPlace) {
  const std::vector<std::string> records{
      movement("0000000000000{"),
      opening("0000000100000{"),
      movement("0000000002500{", "PAYMENT"),
      testing::account_record("09"),
      complement("LIB", "INVOICE 12"),
      movement("0000000000000{") + "X",
      closing("0000000102500{"),
      closing("0000000102500{"),
  };
  // A record left out keeps its place and its line number in the table. The sum counts the
  // movement that was read: 10000.00 + 250.00 = 10250.00.
  EXPECT_EQ(
      show_text("bad.afb", read_statement_file(file_of(records, "\n"))),
      "bad.afb: 1 statement, framing lf\n"
      "\n"
      "    1  (left out: movement (04) outside a statement: no opening "
      "balance (01) before it)\n"
      "Statement 1 of 1, lines 2-7\n"
      "Account   bank 12345  branch 00011  account 00012345678  EUR, 2 "
      "decimals\n"
      "Period    2024-03-01 to 2024-03-15\n"
      "Opening balance  2024-03-01                                          "
      "         10000.00\n"
      " Line  Date        Value date  Op  Label                             "
      "           Amount\n"
      "    3  2024-03-05  2024-03-05  05  PAYMENT                           "
      "          +250.00\n"
      "    4  (left out: unknown record code '09')\n"
      "                                   LIB INVOICE 12\n"
      "    6  (left out: line of 121 characters is longer than 120)\n"
      "Closing balance  2024-03-15                                          "
      "         10250.00\n"
      "Reconciles: yes (opening 10000.00 + movements 250.00 = 10250.00)\n"
      "\n"
      "    8  (left out: closing balance (07) outside a statement: no "
      "opening balance (01) before it)\n"
      "\n"
      "4 errors, 0 warnings: afb120 check bad.afb lists them\n");
}

// Text after the last line feed is not returned: "a\nb\n" gives two lines and "a\nb" gives one.
// Empty lines are kept as empty strings.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    // Moves past the line feed before the loop's next search, which would otherwise find the same
    // one again.
    start = end + 1;
  }
  return lines;
}

// The row that begins with head holds amount flush with the right end of
// the "Amount" heading.
void expect_row(const std::string& text, std::string_view head,
                std::string_view amount) {
  const std::vector<std::string> lines = lines_of(text);
  // The right edge is measured from the heading and not fixed as a number, so the helper follows a
  // change of the table's width. With several statements the last heading counts.
  std::size_t amount_end = 0;
  for (const std::string& line : lines) {
    if (line.rfind(" Line  Date", 0) == 0) amount_end = line.size();
  }
  // A failed ASSERT returns from this helper alone, and the calling test goes on. Zero means that
  // no heading was found.
  ASSERT_GT(amount_end, 0u) << text;
  for (const std::string& line : lines) {
    // The first row that begins with head is the one checked, so head must be long enough to tell
    // it from the rows before it.
    if (line.rfind(head, 0) != 0) continue;
    EXPECT_EQ(line.size(), amount_end) << line;
    // The space in front makes the amount match whole: "250.00" is not accepted as the tail of
    // "+250.00" or of "1250.00".
    std::string ending = " ";
    ending += amount;
    // The size is tested first because the subtraction after it is unsigned and would wrap round
    // for a line shorter than the ending.
    EXPECT_TRUE(
        line.size() >= ending.size() &&
        line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        << "'" << line << "' should end with '" << amount << "'";
    return;
  }
  // Reached when no row begins with head. Without it a misspelt head would pass unnoticed.
  ADD_FAILURE() << "no row '" << head << "' in\n" << text;
}

void expect_line(const std::string& text, std::string_view line) {
  // The line feeds on both sides make the line match whole. The first line of the text has none
  // before it, so it cannot be found this way and needs its own check.
  std::string whole_line = "\n";
  whole_line.append(line).append("\n");
  EXPECT_NE(text.find(whole_line), std::string::npos) << line << "\nin\n"
                                                      << text;
}

TEST(ShowText, AmountsAlignWithTheirOwnDecimals) {
  // Changes the currency at position 17 and the number of decimals at position 20. Each record of
  // the statement goes through it, so that their decimals agree.
  auto tnd = [](std::string record) {
    return put(put(record, 17, "TND"), 20, "3");
  };
  // Also replaces the account at position 22, which makes this statement one of a different
  // account from the one before it.
  auto jpy = [](std::string record) {
    return put(put(put(record, 17, "JPY"), 20, "0"), 22, "00000000009");
  };
  // The same kind of field reads differently by its decimals: "0000000001234E" holds the digits
  // 12345 and shows as 12.345 with three decimals, while "0000000001500{" shows as 15000 with
  // none.
  const std::string text = show_text(
      "m.afb",
      read_statement_file(file_of(
          {tnd(opening("0000000001234E")), tnd(movement("0000000000001A")),
           tnd(closing("0000000001235F")), jpy(opening("0000000001500{")),
           jpy(movement("0000000000050}")),
           jpy(closing("0000000001450{", "160324"))},
          "\r\n")));
  // Tests the start of the text: rfind from position 0 can match there and nowhere else.
  EXPECT_EQ(text.rfind("m.afb: 2 statements, framing crlf\n", 0), 0u);
  expect_line(text, "Statement 2 of 2, lines 4-6");
  expect_line(text,
              "Account   bank 12345  branch 00011  account 00000000009  JPY, "
              "0 decimals");
  expect_line(text, "Period    2024-03-01 to 2024-03-16");
  // Both statements open on 1 March, so this finds the first one's row.
  expect_row(text, "Opening balance  2024-03-01", "12.345");
  expect_row(text, "    2  2024-03-05  2024-03-05  05  PAYMENT", "+0.011");
  expect_row(text, "Closing balance  2024-03-15", "12.356");
  expect_row(text, "    5  2024-03-05  2024-03-05  05  PAYMENT", "-500");
  // The second statement closes on the 16th and not the 15th so that its row has a head of its
  // own. With equal dates the helper would stop at the first statement's closing balance.
  expect_row(text, "Closing balance  2024-03-16", "14500");
  expect_line(text,
              "Reconciles: yes (opening 12.345 + movements 0.011 = "
              "12.356)");
  expect_line(text, "Reconciles: yes (opening 15000 + movements -500 = 14500)");
}

TEST(ShowText, SaysWhatDoesNotAddUp) {
  const std::string text = show_text(
      "bad.afb",
      read_statement_file(file_of(
          {opening("0000000100000{"), movement("0000000002500{", "A\tB"),
           closing("0000000100000{"), opening("0000000100000{"),
           movement("00000000025 0{"), closing("0000000100000{", "160324"),
           opening("0000000100000{", "320324")})));
  // A control byte would upset the terminal: it shows as its escape.
  expect_row(text, "    2  2024-03-05  2024-03-05  05  A\\x09B ", "+250.00");
  // The difference is the closing balance less the computed one: 10000.00 - 10250.00 = -250.00.
  expect_line(text,
              "Reconciles: NO (opening 10000.00 + movements 250.00 = "
              "10250.00, closing 10000.00, difference -250.00)");
  // The undecodable amount is replaced by a word in the same column, flush right like a number, so
  // the table keeps its shape.
  expect_row(text, "    5  2024-03-05  2024-03-05  05  PAYMENT", "(malformed)");
  expect_line(text,
              "Reconciles: cannot tell (an amount does not decode, or the "
              "decimals differ)");
  // A statement of one record has a range that starts and ends on the same line.
  expect_line(text, "Statement 3 of 3, lines 7-7");
  // A date that does not decode is shown as the file wrote it, so the reader can find it there.
  expect_line(text, "Period    320324 to (no closing balance)");
  expect_line(text, "Closing balance  (none: the file ends before its 07)");
  expect_line(text, "Reconciles: cannot tell (no closing balance)");
  // The second statement opens before the first closes: the warning.
  EXPECT_EQ(text.substr(text.size() - 55),
            "\n4 errors, 2 warnings: afb120 check bad.afb lists them\n");
}

// Columns count characters: a label of Latin-1 letters, two bytes each in
// UTF-8, leaves the amount where an ASCII label of as many letters does.
TEST(ShowText, LettersPastAsciiKeepTheColumns) {
  // Gives the single movement's row, without its line feed, for a label in the given encoding.
  auto row = [](std::string_view label, TextEncoding encoding) {
    const std::string text = show_text(
        "s.afb",
        read_statement_file(file_of({opening("0000000100000{"),
                                     movement("0000000002500{", label),
                                     closing("0000000102500{")})),
        encoding);
    const std::size_t at = text.find("    2  ");
    return text.substr(at, text.find('\n', at) - at);
  };
  // The measure for the other rows: in plain ASCII the number of bytes is also the number of
  // characters. The labels below have 12 characters like this one.
  const std::string ascii = row("VIREMENT ETE", TextEncoding::latin1);
  struct Case {
    std::string_view label;
    TextEncoding encoding;
    std::string_view shown;
  };
  // The bytes per letter differ on both sides: Latin-1 has one byte for a letter that takes two in
  // UTF-8, and the Windows-1252 byte 0x80 becomes the three bytes of the euro sign.
  const Case cases[] = {
      {"VIREMENT \xC9T\xC9", TextEncoding::latin1,
       "VIREMENT \xC3\x89T\xC3\x89"},
      {"VIREMENT \xC3\x89T\xC3\x89", TextEncoding::utf8,
       "VIREMENT \xC3\x89T\xC3\x89"},
      {"VIREMENT \x80T\x9C", TextEncoding::cp1252,
       "VIREMENT \xE2\x82\xACT\xC5\x93"},
  };
  for (const Case& c : cases) {
    const std::string shown = row(c.label, c.encoding);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    // Counts characters and not bytes. The row with two accented letters is two bytes longer than
    // the ASCII one and still has to end in the same column.
    EXPECT_EQ(utf8_character_count(shown), ascii.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 8), " +250.00") << shown;
  }
}

// What a terminal would act on, or what would reorder the line (a bidi
// override with no closing mark before the amount), is shown escaped, in
// every encoding; the letters next to it stay, and the amount keeps its
// column counted over the escape's characters.
TEST(ShowText, ControlsAndBidiMarksAreEscaped) {
  struct Case {
    std::string_view label;
    TextEncoding encoding;
    std::string_view shown;
  };
  const Case cases[] = {
      {"A\x1B[2JB", TextEncoding::latin1, "A\\x1B[2JB"},
      {"A\x7F\x9B"
       "B",
       TextEncoding::latin1, "A\\x7F\\u009BB"},
      {"A\xC2\x85\xC3\xA9", TextEncoding::utf8, "A\\u0085\xC3\xA9"},
      {"PAY \xE2\x80\xAE"
       "09.052",
       TextEncoding::utf8, "PAY \\u202E09.052"},
      {"\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9",
       TextEncoding::utf8, "\\u200E\\u200F\\u202A\\u2066\\u2069"},
      // Windows-1252 reads 0x80-0x9F as letters and signs, not controls;
      // its unassigned 0x81 stays the control U+0081.
      {"\x80\x81\x9C", TextEncoding::cp1252, "\xE2\x82\xAC\\u0081\xC5\x93"},
  };
  for (const Case& c : cases) {
    const std::string text =
        show_text("s.afb",
                  read_statement_file(
                      file_of({opening("0000000100000{"),
                               movement("0000000002500{", std::string(c.label)),
                               closing("0000000102500{")})),
                  c.encoding);
    const std::size_t at = text.find("    2  ");
    // Stops the test here, since substr would throw if the row were not found.
    ASSERT_NE(at, std::string::npos) << c.shown;
    const std::string row = text.substr(at, text.find('\n', at) - at);
    // The code and its two spaces come first in the search, so the shown text must begin right at
    // the label's column.
    EXPECT_NE(row.find(std::string("05  ") + std::string(c.shown)),
              std::string::npos)
        << row;
    EXPECT_EQ(row.substr(row.size() - 8), " +250.00") << row;
    // Checks the whole text and not just the row. The cast matters where char is signed: the bytes
    // of an accented letter would be negative and count as controls.
    for (const char byte : text) {
      EXPECT_FALSE(byte != '\n' && static_cast<unsigned char>(byte) < 0x20)
          << row;
    }
  }
}

// The lines of text from the one that begins with first up to the closing
// balance's, exclusive.
std::vector<std::string> rows_from(const std::string& text,
                                   std::string_view first) {
  std::vector<std::string> rows;
  // Collecting starts at the line that begins with first and stops at the next closing balance,
  // including the "(none: ...)" line of a statement left open. If no line begins with first, the
  // result is empty.
  bool in = false;
  for (const std::string& line : lines_of(text)) {
    if (line.rfind(first, 0) == 0) in = true;
    if (line.rfind("Closing balance", 0) == 0) in = false;
    if (in) rows.push_back(line);
  }
  return rows;
}

// Plain ASCII is copied whole and everything else escaped: a control at
// any byte of a label, a qualifier or a complement's text (of fields full
// to their last byte, where no padding hides it) is escaped in place.
TEST(ShowText, AControlAnywhereInAFieldIsEscaped) {
  // The length comes from the layout's own constant, so the label fills its field and the loop
  // below reaches its last byte, however wide the field is.
  const std::string full_label(places::LABEL.length, 'L');
  const std::string full_text(places::COMPLEMENT_TEXT.length, 'T');
  auto with_escape = [](std::string field, std::size_t at) {
    // Copied before the raw byte goes in, so the pair holds the field as the file has it and the
    // text expected on screen. The second is three characters longer, as four characters stand for
    // one.
    std::string escaped = field;
    escaped.replace(at, 1, "\\x1B");
    field[at] = '\x1B';
    return std::pair{field, escaped};
  };
  auto shown = [](const std::string& record) {
    return show_text(
        "s.afb",
        read_statement_file(file_of({opening("0000000100000{"),
                                     movement("0000000002500{", "PAYMENT"),
                                     record, closing("0000000102500{")})));
  };
  auto expect_shown = [](const std::string& text, const std::string& row,
                         std::size_t at) {
    EXPECT_NE(text.find(row), std::string::npos) << at << "\n" << text;
    // Finding the escaped row is not enough: the raw byte must not appear anywhere else in the
    // text either.
    EXPECT_EQ(text.find('\x1B'), std::string::npos) << at;
  };
  for (std::size_t at = 0; at < full_label.size(); ++at) {
    const auto [field, escaped] = with_escape(full_label, at);
    const std::string text = show_text(
        "s.afb", read_statement_file(file_of({opening("0000000100000{"),
                                              movement("0000000002500{", field),
                                              closing("0000000102500{")})));
    // The two spaces on each side pin both ends of the label, so an escape at its first or last
    // byte cannot push a character out unnoticed.
    expect_shown(text, "  05  " + escaped + "  ", at);
  }
  for (std::size_t at = 0; at < full_text.size(); ++at) {
    const auto [field, escaped] = with_escape(full_text, at);
    // Ends with the line feed, so the text has to stop exactly at its last character.
    expect_shown(shown(complement("LIB", field)),
                 std::string(35, ' ') + "LIB " + escaped + "\n", at);
  }
  // The qualifier has three bytes. Its text is kept full here, to show that a longer qualifier
  // moves the text along and cuts nothing off.
  for (std::size_t at = 0; at < 3; ++at) {
    const auto [field, escaped] = with_escape("LIB", at);
    expect_shown(shown(complement(field, full_text)),
                 std::string(35, ' ') + escaped + " " + full_text + "\n", at);
  }
}

// A complement's line ends at the last byte of its text that is not a
// space, however long the runs of spaces inside it.
TEST(ShowText, ComplementTextEndsAtItsLastLetter) {
  // Covers each length from an empty text to a full field. For size 0 the expected line is "LIB "
  // with its one space and nothing after it.
  for (std::size_t size = 0; size <= places::COMPLEMENT_TEXT.length; ++size) {
    std::string text(size, ' ');
    // Leaves runs of ten spaces inside the text, and the Y then fixes where it ends: size 13 gives
    // X at 0 and 11 and Y at 12. Code that stops at the first long run of spaces would cut the
    // line there.
    for (std::size_t i = 0; i < size; i += 11) text[i] = 'X';
    if (size > 0) text[size - 1] = 'Y';
    const std::string shown = show_text(
        "s.afb", read_statement_file(file_of(
                     {opening("0000000100000{"), movement("0000000002500{"),
                      complement("LIB", text), closing("0000000102500{")})));
    expect_line(shown, std::string(35, ' ') + "LIB " + text);
  }
}

// Every amount as the model writes it (format_amount), with its sign, flush
// with the column's right end, for every number of decimals.
TEST(ShowText, AmountsAreWrittenAsTheModelWritesThem) {
  // Chosen at the edges: zero under both signs, values shorter than the number of decimals, and
  // the largest magnitude the field holds, fourteen nines, under both signs.
  const std::string_view fields[] = {
      "0000000000000{", "0000000000000}", "0000000000001A", "0000000000009R",
      "0000000000010{", "0000000000099}", "0000000001000{", "1234567890123C",
      "9999999999999I", "9999999999999R", "0000000100000{", "0000000000100}",
  };
  for (char decimals = '0'; decimals <= '9'; ++decimals) {
    // The opening balance takes the same number of decimals as the movements, so the decimals
    // agree throughout the statement.
    std::vector<std::string> records{
        put(opening("0000000000000{"), 20, std::string(1, decimals))};
    for (const std::string_view field : fields) {
      records.push_back(put(movement(field), 20, std::string(1, decimals)));
    }
    const std::string text =
        show_text("s.afb", read_statement_file(file_of(records)));
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      // The expected text comes from the model itself and not from a written list, so the table's
      // way of writing amounts is held to format_amount for 12 fields at 10 settings. With two
      // decimals, "0000000000009R" is -0.99.
      const AmountText model =
          format_amount(decode_amount(fields[i], decimals));
      std::string expected(model.view());
      // The table marks credits with a plus that the model does not write. Whatever the model
      // gives without a minus, zero included, gets one.
      if (expected[0] != '-') expected.insert(0, 1, '+');
      // Movement i stands on line i + 2, after the opening balance. The number is padded to five
      // characters as in the table, which gives each row a head of its own.
      std::string head = std::to_string(i + 2);
      head.insert(0, 5 - head.size(), ' ');
      expect_row(text, head + "  2024-03-05", expected);
    }
  }
}

// Each date cell is the ISO date of its own field, or the field as written
// when it holds no date, over more distinct dates than a table would keep.
TEST(ShowText, EachDateCellIsItsOwnField) {
  std::vector<std::string> fields;
  // Five days in each of twelve months make 60 fields, among them days that do not exist, such as
  // 30 February and 31 April, while 29 February is real in 2024.
  for (int month = 1; month <= 12; ++month) {
    for (const int day : {1, 28, 29, 30, 31}) {
      char field[7];
      std::snprintf(field, sizeof field, "%02d%02d24", day, month);
      fields.emplace_back(field);
    }
  }
  // 29 February 2023 does not exist, unlike the 2024 one near it in the list, and the other field
  // put in has a letter among its digits. With both there are 62 fields.
  fields.insert(fields.begin() + 7, "290223");
  fields.insert(fields.begin() + 20, "0A0324");
  std::vector<std::string> records{opening("0000000100000{")};
  // The value dates run through the list backwards. As the 62 fields all differ and their number
  // is even, no row has the same field in both columns, so a mix-up of the two shows.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    records.push_back(put(movement("0000000000001A", "M", "05", fields[i]), 43,
                          fields[fields.size() - 1 - i]));
  }
  const std::string text =
      show_text("s.afb", read_statement_file(file_of(records)));
  auto cell = [](const std::string& field) {
    std::string shown = iso_date_text(decode_date(field));
    // A field that holds no date keeps its six characters, and four spaces bring it to the ten of
    // an ISO date, so the next column stays in place.
    if (shown.empty()) shown = field + "    ";
    return shown;
  };
  const std::vector<std::string> rows = rows_from(text, "    2  ");
  // The rows are indexed by field below, so a different number of them has to stop the test first.
  ASSERT_EQ(rows.size(), fields.size()) << text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Skips the five characters of the line number and two spaces, then takes two dates of ten
    // with the two spaces between them: 22 in all.
    EXPECT_EQ(rows[i].substr(7, 22),
              cell(fields[i]) + "  " + cell(fields[fields.size() - 1 - i]))
        << rows[i];
  }
}

// The movements and their complements in file order across statements:
// one left open by the next opening balance, a record left out among the
// complements, a complement line cut short and a movement with none.
TEST(ShowText, ComplementsFollowTheirMovementAcrossStatements) {
  std::string short_complement = complement("NPY", "SOCIETE DUPONT");
  // Cuts the padding off, so the record is shorter than the others and ends at the last letter of
  // its text. The reader has to take it as a complement all the same.
  short_complement.resize(short_complement.find_last_not_of(' ') + 1);
  const std::vector<std::string> records{
      opening("0000000100000{"),
      movement("0000000002500{", "FIRST"),
      complement("LIB", "ONE"),
      complement("LIB", "TWO"),
      movement("0000000001000}", "SECOND"),
      testing::account_record("09"),
      complement("RCN", "THREE"),
      movement("0000000000100{", "THIRD"),
      opening("0000000101400{", "020324"),
      movement("0000000000100{", "FOURTH"),
      short_complement,
      complement("LIB", "FIVE"),
      closing("0000000101500{", "030324"),
  };
  const std::string text =
      show_text("s.afb", read_statement_file(file_of(records, "\n")));
  const std::string complement_column(35, ' ');
  const std::vector<std::string> expected_first{
      "    2  2024-03-05  2024-03-05  05  FIRST",
      complement_column + "LIB ONE",
      complement_column + "LIB TWO",
      "    5  2024-03-05  2024-03-05  05  SECOND",
      "    6  (left out: unknown record code '09')",
      complement_column + "RCN THREE",
      "    8  2024-03-05  2024-03-05  05  THIRD",
  };
  const std::vector<std::string> expected_second{
      "   10  2024-03-05  2024-03-05  05  FOURTH",
      complement_column + "NPY SOCIETE DUPONT",
      complement_column + "LIB FIVE",
  };
  // The movements' rows up to their label, the other lines whole.
  auto heads = [&complement_column](std::vector<std::string> rows) {
    for (std::string& row : rows) {
      if (row.rfind(complement_column, 0) != 0) {
        row = std::string(trim(row.substr(0, 50)));
      }
    }
    return rows;
  };
  // The first list ends at the line saying that there is no closing balance, so nothing of the
  // second statement can slip into it.
  EXPECT_EQ(heads(rows_from(text, "    2  ")), expected_first) << text;
  EXPECT_EQ(heads(rows_from(text, "   10  ")), expected_second) << text;
  expect_line(text, "Closing balance  (none: the file ends before its 07)");
  expect_line(text, "Statement 2 of 2, lines 9-13");
}

}  // namespace
}  // namespace afb120

namespace afb120 {
namespace {

// Far more text than the writers' buffers hold: every line arrives, in order.
TEST(WriteShow, LongStatementArrivesWhole) {
  constexpr int COUNT = 5000;
  std::vector<std::string> records{testing::opening("0000000000000{")};
  // Each movement and its complement carry the same number under different letters, so a lost,
  // doubled or misplaced line can be told from its neighbours.
  for (int i = 0; i < COUNT; ++i) {
    std::string number = std::to_string(i);
    records.push_back(testing::movement("0000000000001A", 'M' + number));
    records.push_back(testing::complement("LIB", 'D' + number));
  }
  records.push_back(testing::closing("0000000005500{"));  // 5000 x 0.11
  const std::string text =
      show_text("s.afb", read_statement_file(testing::file_of(records)));
  // Makes sure the text is large enough for the test to mean something: at more than four times
  // the capacity it cannot sit in one buffer, so the joins between several fillings are covered.
  ASSERT_GT(text.size(), 4u * relvex::OutputBuffer::CAPACITY);
  // The position moves forward through the text and is never set back, so a line that arrives out
  // of order is not found.
  std::size_t at = 0;
  for (int i = 0; i < COUNT; ++i) {
    // Each movement's line, then its complement's, in file order.
    at = text.find("  M" + std::to_string(i) + " ", at);
    ASSERT_NE(at, std::string::npos) << i;
    at = text.find("LIB D" + std::to_string(i) + "\n", at);
    ASSERT_NE(at, std::string::npos) << i;
  }
  // Searched from the last complement on, so the closing lines must come after the whole table.
  EXPECT_NE(text.find("Reconciles: yes (opening 0.00 + movements 550.00 = "
                      "550.00)\n",
                      at),
            std::string::npos);
}

TEST(WriteShow, FailedWriteIsReported) {
  // This device accepts the open and fails each write with ENOSPC. Where it does not exist the
  // test is skipped, not failed.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  relvex::OutputBuffer out(fd);
  // Past every buffer, so that the writer meets the failure itself.
  std::vector<std::string> lines(2000, testing::movement("0000000000000{"));
  // The first and last of the 2000 records are replaced, which leaves one statement of 1998
  // movements of zero that reconciles with balances of zero.
  lines.front() = testing::opening("0000000000000{");
  lines.back() = testing::closing("0000000000000{");
  const StatementFile file = read_statement_file(testing::file_of(lines));
  // The writer's own result is checked with no flush before it: it has to notice the failure while
  // it is still writing.
  EXPECT_EQ(write_show("s.afb", file, out), Status::write_failed);
  // The buffer keeps the error number of the failed write, so a caller can say why the output is
  // incomplete.
  EXPECT_EQ(out.error(), ENOSPC);
  ::close(fd);
}

}  // namespace
}  // namespace afb120

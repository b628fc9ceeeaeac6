// SPDX-License-Identifier: MIT
// The HTML report over small statements built in the test: safe text, the
// locale's amounts, the chart's day-end balances, gaps and breaks, findings
// linked at their records, the movement tables' caps, failed writes.
#include "export/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/records.h"

namespace afb120 {
namespace {

using namespace afb120::testing;
using relvex::testing::count_of;

// The 14-character amount field of cents: 13 digits, the last one carried by
// the sign character.
std::string amount_field(std::int64_t cents) {
  // Kept apart from the digits, because the sign chooses the set of characters that the last digit
  // is drawn from.
  const bool negative = cents < 0;
  // Subtracting in unsigned arithmetic gives the magnitude of a negative value without negating it
  // as signed, which would overflow for the smallest int64: -5 becomes 5.
  const std::uint64_t magnitude = negative
                                      ? 0 - static_cast<std::uint64_t>(cents)
                                      : static_cast<std::uint64_t>(cents);
  // The units digit is held back for the sign character: 123456789 leaves "12345678" here, and its
  // 9 is added as 'I'.
  std::string digits = std::to_string(magnitude / 10);
  // The amount must leave at most 13 digits here. With more, the unsigned difference wraps round
  // to a huge count and insert throws.
  digits.insert(0, 13 - digits.size(), '0');
  // The units digit indexes the set for its sign, so zero has a sign too: -3000 ends in '}' as
  // "0000000000300}", and 2500 ends in '{' as "0000000000250{".
  digits += (negative ? "}JKLMNOPQR" : "{ABCDEFGHI")[magnitude % 10];
  return digits;
}

// Joins the records with line feeds and reads them through the real reader, so the findings the
// report shows are the reader's own.
StatementFile read_lines(const std::vector<std::string>& records) {
  return read_statement_file(file_of(records, "\n"));
}

std::string report_of(const StatementFile& file, ReportOptions options = {},
                      std::string_view name = "a.afb",
                      const ExportContext& context = {}) {
  // The entry holds a pointer to the caller's statement file, so that file has to live until
  // report_html returns. The result is a string of its own.
  const ExportFile files[] = {{std::string(name), &file}};
  return report_html(files, options, context);
}

// The value of attribute `name` of every element that holds `marker` in its
// start tag, in document order.
std::vector<std::string> attributes(const std::string& html,
                                    std::string_view marker,
                                    std::string_view name) {
  // Elements that hold the marker but lack the attribute add nothing, so the result can be shorter
  // than the number of elements.
  std::vector<std::string> values;
  // The leading space and the closing =" make the whole name match: looking for "day" does not
  // stop at "data-day".
  std::string key = " ";
  key += name;
  key += "=\"";
  // From each marker the search goes back to the '<' and forward to the '>' around it. This relies
  // on the marker standing inside a start tag and on no attribute value of that tag holding a raw
  // '>'.
  for (std::size_t at = html.find(marker); at != std::string::npos;
       at = html.find(marker, at + 1)) {
    const std::size_t start = html.rfind('<', at);
    const std::size_t end = html.find('>', at);
    const std::string tag = html.substr(start, end - start);
    const std::size_t value = tag.find(key);
    if (value == std::string::npos) continue;
    // The value runs from just after the opening quote to the next quote. Entities in it are
    // returned as written, not decoded.
    const std::size_t from = value + key.size();
    values.push_back(tag.substr(from, tag.find('"', from) - from));
  }
  return values;
}

// The day points of the chart: data-day to data-balance.
std::vector<std::pair<std::string, std::string>> day_points(
    const std::string& html) {
  // Both lists come from the same elements in the same order, so equal positions belong to the
  // same point as long as each point carries both attributes.
  const std::vector<std::string> days =
      attributes(html, "class=\"day\"", "data-day");
  const std::vector<std::string> balances =
      attributes(html, "class=\"day\"", "data-balance");
  std::vector<std::pair<std::string, std::string>> points;
  // Stops at the shorter list, so a missing attribute shows up as too few points in the comparison
  // rather than as a read past the end.
  for (std::size_t i = 0; i < days.size() && i < balances.size(); ++i) {
    points.emplace_back(days[i], balances[i]);
  }
  return points;
}

// Markup is planted in three places that reach the page by different ways: a movement's label, a
// complement's text and the file's name.
TEST(Report, TextFromTheFileIsEscapedAndStaysText) {
  const StatementFile file =
      read_lines({opening(amount_field(100000)),
                  movement(amount_field(2500), "<script>alert(1)</script>"),
                  complement("LIB", "A & B \"quoted\" 'single' <b>bold</b>"),
                  closing(amount_field(102500))});
  const std::string html = report_of(file, {}, "<img src=x>.afb");
  // The tags are counted over the whole page, so the test also demands that the report uses no
  // script, <b> or img element for its own purposes.
  EXPECT_EQ(count_of(html, "<script"), 0U);
  EXPECT_EQ(count_of(html, "<b>"), 0U);
  EXPECT_EQ(count_of(html, "<img"), 0U);
  // Absence alone would also pass if the text were dropped. These checks ask for the escaped form,
  // so a reader still sees what the file said.
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(html.find("A &amp; B &quot;quoted&quot; &#39;single&#39; "
                      "&lt;b&gt;bold&lt;/b&gt;"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x&gt;.afb"), std::string::npos);
}

TEST(Report, ControlAndDirectionCharactersBecomeQuestionMarks) {
  // U+202E (right-to-left override) and U+2066 (left-to-right isolate) in a
  // UTF-8 label, a bell and an escape in a complement, a C1 byte in the
  // file's name.
  const StatementFile file = read_lines(
      {opening(amount_field(100000)),
       movement(amount_field(2500), "PAY\xE2\x80\xAEGNP\xE2\x81\xA6X"),
       complement("LIB", "RING\x07\x1B[2J"), closing(amount_field(102500))});
  ExportContext context;
  // Read as UTF-8, the three bytes of U+202E are one character and give one question mark, as the
  // expected "PAY?GNP?X" shows.
  context.encoding = TextEncoding::utf8;
  const std::string html = report_of(file, {}, "name\x85\x1b.afb", context);
  EXPECT_NE(html.find("PAY?GNP?X"), std::string::npos);
  // The bell and the escape give one mark each. The "[2J" after them is ordinary text and stays.
  EXPECT_NE(html.find("RING??[2J"), std::string::npos);
  EXPECT_NE(html.find("name??.afb"), std::string::npos);
  // Covers the whole page, not just the planted fields: below 0x20 the line feed is the one byte
  // allowed, so the report may not indent with tabs either.
  for (const char c : html) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would fail the comparison
    // with 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || byte == '\n') << static_cast<int>(byte);
  }
  EXPECT_EQ(count_of(html, "\xE2\x80\xAE"), 0U);
  EXPECT_EQ(count_of(html, "\xE2\x81\xA6"), 0U);
  EXPECT_EQ(count_of(html, "\xC2\x85"), 0U);  // U+0085 as UTF-8
}

TEST(Report, AmountsAndWordsFollowTheLocale) {
  struct Case {
    ReportLocale locale;
    std::string_view lang, credit, debit, opening, meaning;
  };
  // The amounts are 123456789, -5 and 1000000 cents. Movements carry a sign and the opening
  // balance does not. French groups digits with a no-break space, U+00A0, so a plain space in the
  // output would fail.
  const Case cases[] = {
      {ReportLocale::en, "<html lang=\"en\">", "+1,234,567.89", "-0.05",
       "10,000.00", "Transfer received"},
      {ReportLocale::fr, "<html lang=\"fr\">", "+1\u00a0234\u00a0567,89",
       "-0,05", "10\u00a0000,00", "Virement reçu"},
  };
  // One file serves both locales, so any difference between the two pages comes from the options.
  // The closing balance is the sum of the others, which keeps the statement reconciled.
  const StatementFile file =
      read_lines({opening(amount_field(1000000)),
                  movement(amount_field(123456789), "BIG", "05"),
                  movement(amount_field(-5), "SMALL", "62"),
                  closing(amount_field(1000000 + 123456789 - 5))});
  for (const Case& c : cases) {
    ReportOptions options;
    options.locale = c.locale;
    const std::string html = report_of(file, options);
    EXPECT_NE(html.find(c.lang), std::string::npos) << c.lang;
    EXPECT_NE(html.find(c.credit), std::string::npos) << c.credit;
    EXPECT_NE(html.find(c.debit), std::string::npos) << c.debit;
    EXPECT_NE(html.find(c.opening), std::string::npos) << c.opening;
    EXPECT_NE(html.find(c.meaning), std::string::npos) << c.meaning;
  }
}

TEST(Report, EachCodeShowsItsLabelOrIsMarkedUnknown) {
  // The labels come from the operation code table: the first and the last
  // of its labelled codes, a code it lists without a label (42), one it
  // does not list (40) and a lower-case one.
  struct Case {
    std::string_view code, en, fr;
  };
  // The expected text includes the muted span, so an unknown code must be marked as such and not
  // merely left with an empty cell.
  const std::string unknown_en = "<span class=\"muted\">unknown code</span>";
  const std::string unknown_fr = "<span class=\"muted\">code inconnu</span>";
  const Case cases[] = {
      {"01", "Cheque paid", "Chèque payé"},
      {"C3", "Instant transfer sent, recalled",
       "Virement instantané émis rappelé"},
      {"42", unknown_en, unknown_fr},
      {"40", unknown_en, unknown_fr},
      {"a1", unknown_en, unknown_fr},
  };
  // Each code gets a file with a single movement, which is what lets the cell be counted exactly
  // once below.
  for (const Case& c : cases) {
    const StatementFile file =
        read_lines({opening(amount_field(100000)),
                    movement(amount_field(2500), "X", c.code),
                    closing(amount_field(102500))});
    for (const ReportLocale locale : {ReportLocale::en, ReportLocale::fr}) {
      ReportOptions options;
      options.locale = locale;
      // The code's cell and its meaning's cell are searched as one string, so a right label beside
      // the wrong code does not count.
      const std::string cell =
          "<td>" + std::string(c.code) + "</td><td>" +
          std::string(locale == ReportLocale::fr ? c.fr : c.en) + "</td>";
      EXPECT_EQ(count_of(report_of(file, options), cell), 1U) << cell;
    }
  }
}

TEST(Report, ChartHasOnePointADayAtItsEndOfDayBalance) {
  // Two movements on the 5th, one on the 7th, one on the 3rd after them, one
  // on a day that does not exist and a third on the 5th: the balance at the end
  // of each day counts every movement of that day and before, in whatever order
  // the file lists them.
  const StatementFile file =
      read_lines({opening(amount_field(100000), "010324"),
                  movement(amount_field(10000), "A", "05", "050324"),
                  movement(amount_field(-3000), "B", "06", "050324"),
                  movement(amount_field(500), "C", "05", "070324"),
                  movement(amount_field(-1), "D", "62", "030324"),
                  movement(amount_field(7), "E", "05", "320324"),
                  movement(amount_field(9), "F", "05", "050324"),
                  closing(amount_field(107515), "150324")});
  const std::string html = report_of(file);
  // From 1000.00, the 3rd takes off 0.01 and gives 999.99. The 5th adds 100.00 - 30.00 + 0.09 and
  // gives 1070.08. The 7th adds 5.00 and gives 1075.08. The closing balance of 1075.15 also holds
  // the 0.07 of the date that does not exist.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"2024-03-03", "999.99"},
      {"2024-03-05", "1070.08"},
      {"2024-03-07", "1075.08"},
  };
  // The comparison is of the whole list, so an extra point, such as a second one for the 5th,
  // fails as well as a wrong balance.
  EXPECT_EQ(day_points(html), expected);
  // The movement of 32 March counts in the totals, not on the chart.
  EXPECT_NE(html.find("1 movement left off the chart"), std::string::npos);
  // Opening and closing are marked at their own dates and balances.
  EXPECT_EQ(attributes(html, "class=\"open\"", "data-balance"),
            std::vector<std::string>{"1000.00"});
  EXPECT_EQ(attributes(html, "class=\"close\"", "data-day"),
            std::vector<std::string>{"2024-03-15"});
  // The title names the account and the currency, and its period runs from the opening date to the
  // closing date, not from the first movement to the last.
  EXPECT_NE(html.find("<title>Balance of account 12345 00011 00012345678, "
                      "EUR, 2024-03-01 to 2024-03-15</title>"),
            std::string::npos);
}

TEST(Report, GapsAndBreaksBetweenStatementsAreDrawnAndLabelled) {
  struct Case {
    std::string_view name, second_opening, second_date;
    std::size_t events, gaps, breaks;
  };
  // The first statement closes at 10,000.00 - 500.00 = 9,500.00 on 15 March. A second opening of
  // 9,400.00 is therefore a break, and one on the 20th a gap, while opening on the 16th leaves no
  // day out.
  const Case cases[] = {
      // The next statement opens the day the one before closes, at its
      // closing balance: the line goes on.
      {"continuous", "0000000095000{", "150324", 0, 0, 0},
      {"next day", "0000000095000{", "160324", 0, 0, 0},
      {"gap", "0000000095000{", "200324", 1, 1, 0},
      {"break", "0000000094000{", "150324", 1, 0, 1},
      {"gap and break", "0000000094000{", "200324", 1, 1, 1},
  };
  for (const Case& c : cases) {
    // The second statement has no movements and closes at its own opening balance, so it
    // reconciles in every case and what varies is the join between the two.
    const StatementFile file =
        read_lines({opening("0000000100000{"), movement("0000000005000}"),
                    closing("0000000095000{", "150324"),
                    opening(c.second_opening, c.second_date),
                    closing(c.second_opening, "310324")});
    const std::string html = report_of(file);
    // A gap and a break at the same join share one event and one label, so the last case expects
    // one event although it counts one gap and one break.
    EXPECT_EQ(count_of(html, "<g class=\"event\">"), c.events) << c.name;
    EXPECT_EQ(count_of(html, "<text class=\"event-label\""), c.events)
        << c.name;
    // The summary's wording is checked with its singular and plural: "1 gap, 0 breaks." against "0
    // gaps, 0 breaks."
    EXPECT_NE(html.find(std::to_string(c.gaps) +
                        (c.gaps == 1 ? " gap, " : " gaps, ") +
                        std::to_string(c.breaks) +
                        (c.breaks == 1 ? " break." : " breaks.")),
              std::string::npos)
        << c.name;
    // One account, one chart, both statements on it.
    EXPECT_EQ(count_of(html, "<svg class=\"chart\""), 1U) << c.name;
    EXPECT_EQ(count_of(html, "<g class=\"statement\""), 2U) << c.name;
  }
}

TEST(Report, AccountsGatherTheirStatementsAcrossFiles) {
  const StatementFile march = read_lines(sound_statement());
  // Opens at 9,500.00, where the first file's statement closes, and adds 100.00 to reach 9,600.00.
  const StatementFile april = read_lines({opening("0000000095000{", "150324"),
                                          movement("0000000001000{"),
                                          closing("0000000096000{", "310324")});
  const ExportFile files[] = {{"march.afb", &march}, {"april.afb", &april}};
  const std::string html = report_html(files);
  // The chart belongs to the account, so two files give one chart, while each statement keeps its
  // own section of tables.
  EXPECT_EQ(count_of(html, "<svg class=\"chart\""), 1U);
  EXPECT_EQ(count_of(html, "<g class=\"statement\""), 2U);
  EXPECT_EQ(count_of(html, "<section class=\"statement\""), 2U);
  // Anchors number the files, then the statements within a file. The second number starts again at
  // 1 in the second file, so the file's number is what keeps the ids apart.
  EXPECT_NE(html.find("id=\"f1-s1\""), std::string::npos);
  EXPECT_NE(html.find("id=\"f2-s1\""), std::string::npos);
  EXPECT_NE(html.find("2 files, 2 statements, 1 account"), std::string::npos);
  // Totals over both files: in +250.00 +100.00, out -750.00.
  EXPECT_NE(html.find("+350.00"), std::string::npos);
  EXPECT_NE(html.find("-750.00"), std::string::npos);
}

TEST(Report, EveryFindingSitsInTheTablesAndTheSummaryLinksToIt) {
  // Unbalanced (an error at the closing), a record left out inside the
  // statement, and a stray line after it.
  const StatementFile file = read_lines(
      {opening("0000000100000{"), movement("0000000002500{"),
       std::string(120, 'Z'), closing("0000000099000{"), "TRAILING"});
  // Without this the loops below could pass over an empty list and prove nothing.
  ASSERT_GE(file.findings.size(), 3U);
  const std::string html = report_of(file);
  // Anchors count the findings from 1, in the order the reader lists them. One id and one link
  // each means that a link has exactly one place to lead to.
  for (std::size_t i = 1; i <= file.findings.size(); ++i) {
    const std::string id = "f1-n" + std::to_string(i);
    EXPECT_EQ(count_of(html, "id=\"" + id + "\""), 1U) << id;
    EXPECT_EQ(count_of(html, "href=\"#" + id + "\""), 1U) << id;
  }
  // Each line number of the summary's findings, as the link's text.
  for (const Finding& finding : file.findings) {
    EXPECT_NE(html.find("a.afb:" + std::to_string(finding.line) + "</a>"),
              std::string::npos)
        << finding.message;
  }
  // 10,000.00 + 250.00 makes 10,250.00 against a closing 9,900.00. The record left out adds
  // nothing to the sum.
  EXPECT_NE(html.find("Reconciles: NO"), std::string::npos);
}

TEST(Report, ReconciliationLineSaysYesNoOrCannotTell) {
  struct Case {
    std::vector<std::string> records;
    std::string_view line;
  };
  // The difference is the closing balance less the computed one: 9,900.00 - 10,250.00 = -350.00.
  // An amount that does not decode makes the answer unknown rather than NO, even though both
  // balances are present.
  const Case cases[] = {
      {sound_statement(),
       "Reconciles: yes</strong> (opening 10,000.00 + movements -500.00 = "
       "9,500.00)"},
      {{opening("0000000100000{"), movement("0000000002500{"),
        closing("0000000099000{")},
       "Reconciles: NO</strong> (opening 10,000.00 + movements +250.00 = "
       "10,250.00, closing 9,900.00, difference -350.00)"},
      {{opening("0000000100000{"), movement("0000000002500{")},
       "Reconciles: cannot tell (no closing balance)"},
      {{opening("0000000100000{"), movement("00000000025XX{"),
        closing("0000000099000{")},
       "Reconciles: cannot tell (an amount does not decode"},
  };
  for (const Case& c : cases) {
    const std::string html = report_of(read_lines(c.records));
    EXPECT_NE(html.find(c.line), std::string::npos) << c.line;
  }
}

TEST(Report, LongTablesAreSummarisedWhileTheChartCountsEveryMovement) {
  std::vector<std::string> records = {opening(amount_field(0), "010324")};
  std::int64_t balance = 0;
  for (int i = 0; i < 10; ++i) {
    const std::int64_t cents = i % 2 == 0 ? 1000 : -100;  // 5 in, 5 out
    balance += cents;
    // Six digits and the terminating zero. The day runs from 02 to 11, so it stays at two digits
    // and each movement has a day to itself.
    char date[7];
    std::snprintf(date, sizeof date, "%02d0324", 2 + i);
    records.push_back(movement(amount_field(cents), "M", "05", date));
  }
  records.push_back(closing(amount_field(balance), "310324"));
  const StatementFile file = read_lines(records);
  ReportOptions options;
  options.max_movements = 3;  // +10.00, -1.00, +10.00 listed
  const std::string html = report_of(file, options);
  // The balance rows, three movements and the summary row.
  EXPECT_EQ(count_of(html, "<tr id=\"f1-l"), 3U);
  EXPECT_EQ(count_of(html, "<tr class=\"more\""), 1U);
  // The summary row's totals let the reader account for the movements that are not shown: three
  // credits make +30.00 and four debits -4.00.
  EXPECT_NE(html.find("7 movements not listed (lines 5&#8211;11), among "
                      "them 3 credits <span class=\"credit\">+30.00</span>, "
                      "4 debits <span class=\"debit\">-4.00</span>"),
            std::string::npos);
  // Ten points although three rows are listed: the cap shortens the table and must not reach the
  // balances. The last is 5 x 10.00 - 5 x 1.00 = 45.00.
  EXPECT_EQ(day_points(html).size(), 10U);
  EXPECT_EQ(day_points(html).back(),
            (std::pair<std::string, std::string>{"2024-03-11", "45.00"}));
}

TEST(Report, ThePageSharesItsRowsBetweenStatements) {
  // Statements of 2, 10 and 10 movements over 12 rows: the first shows its
  // two, the others five each.
  std::vector<std::string> records;
  // An equal split of 12 rows would be four each. The first statement needs two, which leaves ten
  // for the other two.
  for (const int count : {2, 10, 10}) {
    records.push_back(opening(amount_field(0)));
    for (int i = 0; i < count; ++i) {
      records.push_back(movement(amount_field(100)));
    }
    records.push_back(closing(amount_field(100 * count)));
  }
  ReportOptions options;
  // Set far above ten so that the limit for one statement never applies and the limit for the page
  // decides alone.
  options.max_movements = 100;
  options.max_movements_in_all = 12;
  const std::string html = report_of(read_lines(records), options);
  // 2 + 5 + 5 fills the 12 rows exactly, and each long statement reports its other five movements
  // as not listed.
  EXPECT_EQ(count_of(html, "<tr id=\"f1-l"), 12U);
  EXPECT_EQ(count_of(html, "5 movements not listed"), 2U);
  EXPECT_EQ(count_of(html, "<section class=\"statement\""), 3U);
}

TEST(Report, AFailedWriteIsReported) {
  // This Linux device opens like a file but fails each write for lack of space, so the error path
  // runs without filling a disk.
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full to fail the writes";
  const StatementFile file = read_lines(sound_statement());
  const ExportFile files[] = {{"a.afb", &file}};
  relvex::OutputBuffer out(fd);
  const Status written = write_report(files, {}, {}, out);
  const int flushed = out.flush();
  ::close(fd);
  // The page may still lie partly in the buffer when write_report returns, so the failure can show
  // there or at the flush. Either is accepted, but the buffer itself must remember it.
  EXPECT_TRUE(written == Status::write_failed || flushed != 0);
  EXPECT_TRUE(out.failed());
}

TEST(Report, AFileWithoutStatementsStillMakesAPage) {
  const StatementFile file = read_statement_file("NOT A STATEMENT\n");
  const std::string html = report_of(file);
  // A file with nothing to show still has its finding listed under its usual anchor, and the page
  // is complete to its last tag.
  EXPECT_NE(html.find("0 statements"), std::string::npos);
  EXPECT_EQ(count_of(html, "<svg"), 0U);
  EXPECT_EQ(count_of(html, "id=\"f1-n1\""), 1U);
  EXPECT_NE(html.find("</html>\n"), std::string::npos);
}

TEST(Report, ComplementsAreDecoded) {
  // In the RCN text the reference fills 12 characters and 23 spaces bring it to 35, so the purpose
  // starts at offset 35. Fewer spaces would move SALA into the reference's part.
  const StatementFile file =
      read_lines({opening("0000000100000{"), movement("0000000002500{"),
                  complement("NPY", "ACME SARL"),
                  complement("RCN", std::string("INV-2024-031") +
                                        std::string(23, ' ') + "SALA"),
                  complement("LCC", "PART ONE "), complement("LC2", "PART TWO"),
                  closing("0000000102500{")});
  const std::string html = report_of(file);
  EXPECT_NE(html.find("Debtor name: ACME SARL"), std::string::npos);
  EXPECT_NE(html.find("End-to-end reference: INV-2024-031; purpose SALA"),
            std::string::npos);
  // The texts of LCC and LC2 come out as one remittance with a single space between the parts.
  EXPECT_NE(html.find("Remittance: PART ONE PART TWO"), std::string::npos);
}

}  // namespace
}  // namespace afb120

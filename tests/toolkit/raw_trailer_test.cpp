// SPDX-License-Identifier: MIT
// Raw records followed by line ends and an end-of-file byte, and the files
// that only look like that.
#include "toolkit/raw_trailer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/records.h"

namespace afb120 {
namespace {

using testing::file_of;
using testing::sound_statement;

// Checks when find_raw_trailer sees whole raw records followed by line ends, an end-of-file byte
// or both. The first two tests pass files with such a trailer and check how many bytes belong to
// the records; the last passes files that miss the form by a little and must give an empty
// optional. Callers can thus treat a value as proof of the raw form.
TEST(FindRawTrailer, EachTrailerLeavesTheRecords) {
  struct Case {
    std::string_view trailer;
    std::size_t line_ends;
    bool end_of_file_byte;
  };
  // LF and CR LF count as one line end each and may be mixed: "\n\r\n\n" is LF, CR LF, LF, so 3.
  // The end-of-file byte is not counted among them.
  constexpr Case cases[] = {
      {"\n", 1, false},       {"\r\n", 1, false},     {"\n\n", 2, false},
      {"\r\n\r\n", 2, false}, {"\n\r\n\n", 3, false}, {"\x1A", 0, true},
      {"\n\x1A", 1, true},    {"\r\n\x1A", 1, true},  {"\r\n\n\x1A", 2, true},
  };
  const std::string records = file_of(sound_statement());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string bytes = records + std::string(c.trailer);
    const auto trailer = find_raw_trailer(bytes);
    ASSERT_TRUE(trailer.has_value()) << "case " << i;
    EXPECT_EQ(trailer->records_length, records.size()) << "case " << i;
    EXPECT_EQ(trailer->line_ends, c.line_ends) << "case " << i;
    EXPECT_EQ(trailer->end_of_file_byte, c.end_of_file_byte) << "case " << i;
  }
}

TEST(FindRawTrailer, OneRecordWithALineFeedInItsLabelIsRaw) {
  // The label starts at 49, so position 60 lies inside it. The LF there belongs to the record, and
  // only the CR LF after byte 120 is the trailer.
  const std::string record =
      testing::put(testing::movement("0000000002500{"), 60, "\n");
  const auto trailer = find_raw_trailer(record + "\r\n");
  ASSERT_TRUE(trailer.has_value());
  EXPECT_EQ(trailer->records_length, 120u);
}

TEST(FindRawTrailer, NearMissesAreNotRawRecords) {
  const auto statement = sound_statement();
  const std::string records = file_of(statement);
  std::string line_end_between = file_of({statement[0], statement[1]});
  line_end_between += '\n';
  line_end_between += file_of({statement[2], statement[3]});
  line_end_between += '\n';
  // 121 lines of 120 characters: less the last LF, 122 times 120 bytes.
  const std::string lines_121 =
      file_of(std::vector<std::string>(121, statement[1]), "\n");
  ASSERT_EQ((lines_121.size() - 1) % 120, 0u);
  std::vector<std::string> short_lines;
  for (const std::string& record : statement) {
    // With its LF such a line is 120 bytes, so five lines and one more LF look like 600 bytes of
    // records with a trailer.
    short_lines.push_back(record.substr(0, 119));
  }
  struct Case {
    std::string_view name;
    std::string bytes;
  };
  // A trailer needs at least one record before it, a whole number of records, and 0x1A as the very
  // last byte and just once. A CR counts only as part of a CR LF.
  const Case cases[] = {
      {"no trailer", records},
      {"empty", ""},
      {"only a line feed", "\n"},
      {"only an end-of-file byte", "\x1A"},
      {"partial record", records + "0\n"},
      {"partial record and 0x1A", records.substr(0, 500) + "\x1A"},
      {"line end between records", line_end_between},
      {"0x1A not at the end", records + "\x1A\n"},
      {"two 0x1A", records + "\x1A\x1A"},
      {"0x1A between records",
       file_of({statement[0], "\x1A"}) + file_of({statement[1], "\n"})},
      {"CR without LF", records + "\r"},
      {"CR CR LF", records + "\r\r\n"},
      {"121 LF lines of 120 characters", lines_121},
      {"LF lines of 119 characters and a blank line",
       file_of(short_lines, "\n") + "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(find_raw_trailer(c.bytes).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace afb120

// SPDX-License-Identifier: MIT
// The layout tables and extract_field.
#include "input/layouts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/records.h"

namespace relvex {
namespace {

// A record whose every position holds a distinct printable character, so a
// copied field shows exactly which positions it came from.
std::string numbered_record() {
  std::string record;
  for (int i = 0; i < AFB_RECORD_LENGTH; ++i) {
    record += static_cast<char>('!' + i % 90);
  }
  return record;
}

TEST(ExtractField, CopiesTheFieldsPositionsAndReportsTheCount) {
  struct Case {
    std::int32_t selector, number, capacity;
    int start, expected_count;  // 1-based start position of the copy
  };
  constexpr Case cases[] = {
      {4, 13, 32, 49, 31},   // label: a larger capacity copies the field
      {4, 9, 3, 33, 2},      // operation code
      {4, 13, 10, 49, 10},   // a smaller capacity copies the first characters
      {4, 13, 0, 49, 0},     // capacity 0 copies nothing
      {4, 19, 16, 105, 16},  // last field of the movement layout
      {5, 14, 2, 119, 2},    // last field of the complement layout
      {5, 13, 70, 49, 70},   // complementary information
      {1, 13, 16, 105, 16},  // last field of the balance layouts
      {7, 13, 16, 105, 16}, {1, 12, 14, 91, 14},  // balance amount
      {1, 1, 2, 1, 2},                            // first field
  };
  const std::string record = numbered_record();
  for (const Case& c : cases) {
    std::string destination(80, '#');
    std::int32_t capacity = c.capacity;
    EXPECT_EQ(extract_field(record.data(), c.selector, c.number,
                            destination.data(), &capacity),
              0);
    EXPECT_EQ(capacity, c.expected_count) << c.selector << "/" << c.number;
    const std::string expected =
        record.substr(static_cast<std::size_t>(c.start - 1),
                      static_cast<std::size_t>(c.expected_count)) +
        std::string(80 - static_cast<std::size_t>(c.expected_count), '#');
    EXPECT_EQ(destination, expected) << c.selector << "/" << c.number;
  }
}

TEST(ExtractField, RefusesWithoutWritingAnything) {
  struct Case {
    std::int32_t selector, number, capacity;
  };
  constexpr Case cases[] = {
      {1, 14, 10}, {7, 14, 10}, {4, 20, 10}, {5, 15, 10},  // past the last
      {2, 1, 2},   {0, 1, 2},   {-1, 1, 2},  {8, 1, 2},    // unknown tables
      {4, 0, 2},   {4, -1, 2},                             // header and before
      {4, 13, -1},                                         // not a count
  };
  const std::string record = numbered_record();
  for (const Case& c : cases) {
    std::string destination(40, '#');
    std::int32_t capacity = c.capacity;
    EXPECT_EQ(extract_field(record.data(), c.selector, c.number,
                            destination.data(), &capacity),
              -1)
        << c.selector << "/" << c.number << "/" << c.capacity;
    EXPECT_EQ(capacity, c.capacity);
    EXPECT_EQ(destination, std::string(40, '#'));
  }
}

TEST(Layouts, BalanceTablesAreEqualButSeparate) {
  EXPECT_NE(static_cast<const void*>(LAYOUT_01.data()),
            static_cast<const void*>(LAYOUT_07.data()));
  ASSERT_EQ(LAYOUT_01.size(), LAYOUT_07.size());
  const std::string record = numbered_record();
  for (std::int32_t number = 1; number <= 13; ++number) {
    std::string from_01(120, '#'), from_07(120, '#');
    std::int32_t capacity_01 = 120, capacity_07 = 120;
    ASSERT_EQ(
        extract_field(record.data(), 1, number, from_01.data(), &capacity_01),
        0);
    ASSERT_EQ(
        extract_field(record.data(), 7, number, from_07.data(), &capacity_07),
        0);
    EXPECT_EQ(from_01, from_07) << number;
    EXPECT_EQ(capacity_01, capacity_07) << number;
  }
}

TEST(Layouts, SelectorsPickTheirTables) {
  EXPECT_EQ(layout_for(1).data(), LAYOUT_01.data());
  EXPECT_EQ(layout_for(4).data(), LAYOUT_04.data());
  EXPECT_EQ(layout_for(5).data(), LAYOUT_05.data());
  EXPECT_EQ(layout_for(7).data(), LAYOUT_07.data());
  EXPECT_TRUE(layout_for(3).empty());
  // Header rows: field count and record length.
  EXPECT_EQ(LAYOUT_01[0].start, 13);
  EXPECT_EQ(LAYOUT_04[0].start, 19);
  EXPECT_EQ(LAYOUT_05[0].start, 14);
  EXPECT_EQ(LAYOUT_07[0].start, 13);
}

// The tiling check refuses a gap, an overlap or a table short of the
// record's end; it runs when this file compiles.
constexpr std::array<FieldDef, 3> TILES_WITH_GAP{
    {{0, 'm', 'n', 2, 120}, {1, 'm', 'n', 1, 60}, {2, 'm', 'n', 62, 59}}};
constexpr std::array<FieldDef, 3> TILES_WITH_OVERLAP{
    {{0, 'm', 'n', 2, 120}, {1, 'm', 'n', 1, 60}, {2, 'm', 'n', 60, 61}}};
constexpr std::array<FieldDef, 3> TILES_SHORT_OF_END{
    {{0, 'm', 'n', 2, 120}, {1, 'm', 'n', 1, 60}, {2, 'm', 'n', 61, 59}}};
constexpr std::array<FieldDef, 3> TILES_WHOLE{
    {{0, 'm', 'n', 2, 120}, {1, 'm', 'n', 1, 60}, {2, 'm', 'n', 61, 60}}};
static_assert(!tiles_record(TILES_WITH_GAP));
static_assert(!tiles_record(TILES_WITH_OVERLAP));
static_assert(!tiles_record(TILES_SHORT_OF_END));
static_assert(tiles_record(TILES_WHOLE));

}  // namespace
}  // namespace relvex

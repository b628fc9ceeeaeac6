// SPDX-License-Identifier: MIT
// The clock seam and the timestamp written from it.
#include "io/clock.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/test_clock.h"

namespace relvex {
namespace {

using testing::FixedClock;

// Checks that format_timestamp turns the time set on the fixture into fourteen zero-padded digits,
// and that it leaves its buffer alone when there is no local time.
TEST_F(FixedClock, TimestampIsFourteenDigits) {
  struct Case {
    int year, month, day, hour, minute, second;
    std::string_view text;
  };
  // Year 999 must come out as 0999, and second 60 must pass through unchanged.
  constexpr Case cases[] = {
      {2024, 3, 15, 14, 5, 9, "20240315140509"},
      {2025, 1, 2, 9, 5, 0, "20250102090500"},
      {2099, 12, 31, 23, 59, 60, "20991231235960"},
      {999, 1, 1, 0, 0, 0, "09990101000000"},
  };
  for (const Case& c : cases) {
    set(c.year, c.month, c.day, c.hour, c.minute, c.second);
    Timestamp timestamp{};
    ASSERT_TRUE(format_timestamp(timestamp)) << c.text;
    EXPECT_EQ(std::string_view(timestamp.data()), c.text);
  }
}

TEST_F(FixedClock, NoLocalTimeWritesNothing) {
  set_no_time();
  Timestamp timestamp{};
  // The filler differs from a zeroed buffer, so even an empty string written there would show.
  timestamp.fill('#');
  EXPECT_FALSE(format_timestamp(timestamp));
  EXPECT_EQ(timestamp[0], '#');
  EXPECT_EQ(calls(), 1);
}

}  // namespace
}  // namespace relvex

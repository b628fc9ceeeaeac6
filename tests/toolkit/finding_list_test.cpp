// SPDX-License-Identifier: MIT
// The findings kept per kind and the line that counts the rest.
#include "toolkit/finding_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace afb120 {
namespace {

// Groups are counted from the right, so the first may have one to three digits, and zeros inside a
// later group stay, as in "1 000". The last case is the largest 64-bit value.
TEST(GroupedCount, PutsASpaceBetweenThousands) {
  struct Case {
    std::uint64_t count;
    std::string_view text;
  };
  constexpr Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1 000"},
      {150, "150"},
      {17899900, "17 899 900"},
      {100000, "100 000"},
      {18446744073709551615u, "18 446 744 073 709 551 615"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(grouped_count(c.count), c.text) << c.count;
}

// Of 250 unknown codes and 125 malformed amounts, 100 of each are kept, and each kind gets one
// counting line: 202 findings. Only leave_out also writes to the left-out list, which gives 100 +
// 1 = 101 entries there.
TEST(FindingList, KeepsTheFirstHundredOfAKindAndCountsTheRestUncomposed) {
  std::vector<Finding> findings;
  std::vector<LeftOut> left_out;
  // The list writes into these two vectors, so they are declared first and outlive it.
  FindingList list(findings, left_out);
  std::size_t composed = 0;
  for (std::uint64_t line = 1; line <= 250; ++line) {
    // The message is passed as a callable so that text is built only for findings that are kept.
    list.leave_out(FindingKind::unknown_record_code, line, [&] {
      ++composed;
      return "unknown record code 'XX' at " + std::to_string(line);
    });
    // Another kind on every other line keeps its own hundred.
    if (line % 2 == 0) {
      list.report(FindingKind::malformed_amount, line, Severity::Error, [&] {
        ++composed;
        return std::string("malformed amount");
      });
    }
  }
  // Must come before the checks, because the counting lines take their totals from all that was
  // reported.
  list.finish();
  EXPECT_EQ(composed, 200u);
  ASSERT_EQ(findings.size(), 202u);
  ASSERT_EQ(left_out.size(), 101u);
  EXPECT_EQ(findings[0].message, "unknown record code 'XX' at 1");
  EXPECT_EQ(left_out[99].reason, "unknown record code 'XX' at 100");
  std::size_t errors = 0;
  for (const Finding& f : findings) errors += f.count;
  // A kept finding counts as 1 and a counting line as the number it stands for, so the sum is
  // every finding reported: 100 + 150 and 100 + 25.
  EXPECT_EQ(errors, 250u + 125u);
  // The counting lines stand at the first finding not kept of their kind.
  const auto counting = [&](std::string_view message) {
    return std::find_if(findings.begin(), findings.end(),
                        [&](const Finding& f) { return f.message == message; });
  };
  const auto codes =
      counting("... and 150 more like this (unknown record code)");
  ASSERT_NE(codes, findings.end());
  EXPECT_EQ(codes->line, 101u);
  EXPECT_EQ(codes->count, 150u);
  EXPECT_EQ(codes->severity, Severity::Error);
  EXPECT_EQ(left_out[100].line, 101u);
  EXPECT_EQ(left_out[100].reason,
            "... and 150 more like this (unknown record code)");
  const auto amounts = counting("... and 25 more like this (malformed amount)");
  ASSERT_NE(amounts, findings.end());
  EXPECT_EQ(amounts->line, 202u);
  EXPECT_EQ(amounts->count, 25u);
}

// The limit itself: exactly the kept number must not produce a line saying "0 more".
TEST(FindingList, AHundredOfAKindHasNoCountingLine) {
  std::vector<Finding> findings;
  std::vector<LeftOut> left_out;
  FindingList list(findings, left_out);
  for (std::uint64_t line = 1; line <= FINDINGS_KEPT_PER_KIND; ++line) {
    list.add(FindingKind::outside_period, {line, Severity::Warning, "outside"});
  }
  list.finish();
  EXPECT_EQ(findings.size(), FINDINGS_KEPT_PER_KIND);
  EXPECT_TRUE(left_out.empty());
  for (const Finding& f : findings) {
    EXPECT_EQ(f.message, "outside");
    EXPECT_EQ(f.count, 1u);
  }
}

TEST(FindingList, ComposedMessagesAreCountedForTests) {
  std::vector<Finding> findings;
  std::vector<LeftOut> left_out;
  FindingList list(findings, left_out);
  // The counter is not tied to one list and may already have moved in other tests, so only the
  // difference is checked: 130 reports, 100 messages composed.
  const std::size_t before = finding_messages_composed();
  for (std::uint64_t line = 1; line <= 130; ++line) {
    list.report(FindingKind::label_bytes, line, Severity::Warning,
                [] { return std::string("label"); });
  }
  EXPECT_EQ(finding_messages_composed() - before, 100u);
}

}  // namespace
}  // namespace afb120

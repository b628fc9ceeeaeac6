// SPDX-License-Identifier: MIT
// The check that the fuzzer asserts must itself refuse each kind of broken
// interchange, or a green fuzzing run would prove nothing.
#include "interchange_check.h"

#include <gtest/gtest.h>

#include <string>

#include "support/records.h"
#include "support/worked_example.h"

namespace relvex::hostile {
namespace {

using namespace relvex::testing;

// Changes the first occurrence only. The text searched for must be present: otherwise find gives
// npos and replace throws std::out_of_range, so a case cannot silently test unchanged text.
std::string replaced(std::string text, std::string_view from,
                     std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The refusals below start from this same text, so they mean something only while it passes
// unchanged.
TEST(InterchangeCheck, AcceptsTheWorkedExample) {
  EXPECT_EQ(interchange_fault(worked_example_interchange(), 2), "");
}

TEST(InterchangeCheck, RefusesEachBrokenRule) {
  const std::string good = worked_example_interchange();
  struct Case {
    std::string text;
    std::uint64_t movements;
    const char* fault;
  };
  // The checks run in a fixed order, which shapes the cases. Dropping a BUS segment alone trips
  // the UNT count, so the next case also lowers the count to 22 to reach the group check. The
  // stray apostrophe in "PAYMENT'S" ends its segment early and leaves a remainder without a tag.
  const Case cases[] = {
      {good.substr(0, good.size() - 1), 2, "does not end with a terminator"},
      {replaced(good, "PAYMENT INVOICE", "PAYMENT'S INVOICE"), 2, "has no tag"},
      {replaced(good, "PAYMENT INVOICE", "PAY?MENT"), 2, "release character"},
      {good + "?", 2, "release character"},
      {replaced(good, "UNT+23+1", "UNT+22+1"), 2, "UNT counts 22"},
      {replaced(good, "UNT+23+1", "UNT+23+2"), 2, "UNT and UNH references"},
      {replaced(good, "UNZ+1+", "UNZ+2+"), 2, "UNZ does not count 1"},
      {replaced(good, "UNZ+1+STATUS240315", "UNZ+1+STATUS240316"), 2,
       "UNB and UNZ references"},
      {replaced(good, "SEQ++2", "SEQ++3"), 2, "numbered SEQ++3"},
      {replaced(good, "BUS+1:ZZZ+IN:'", ""), 2, "UNT counts"},
      {replaced(replaced(good, "BUS+1:ZZZ+IN:'", ""), "UNT+23", "UNT+22"), 2,
       "incomplete"},
      {good, 3, "2 movement groups for 3"},
      {std::string(WORKED_EXAMPLE_HEAD), 0, "envelope"},
      {"UNB+UNOA:2+X+Y+1:2+R'UNH+1+F'UNH+1+F'UNT+3+1'UNZ+1+R'", 0,
       "service segment UNH"},
  };
  for (const Case& c : cases) {
    const std::string fault = interchange_fault(c.text, c.movements);
    // Matching a part of the message shows that the intended rule refused the text, not some other
    // one. An empty result fails here too.
    EXPECT_NE(fault.find(c.fault), std::string::npos)
        << c.text << "\ngave: " << fault;
  }
}

// Two messages as afb120 finsta writes them: the worked example's message,
// and a second one holding its second movement only.
std::string two_messages() {
  const std::string head(WORKED_EXAMPLE_HEAD);
  const std::size_t unh = head.find("UNH");
  // The head begins with UNB, which an interchange holds once, so the second message repeats it
  // only from UNH on.
  const std::string message_head = head.substr(unh);
  // The second message has one group of six segments fewer than the first, so its UNT counts 23 -
  // 6 = 17. Its group is renumbered because numbering starts again at 1 in each message.
  return head + std::string(WORKED_EXAMPLE_FIRST_GROUP) +
         std::string(WORKED_EXAMPLE_SECOND_GROUP) + "UNT+23+1'" +
         replaced(message_head, "UNH+1", "UNH+2") +
         replaced(std::string(WORKED_EXAMPLE_SECOND_GROUP), "SEQ++2",
                  "SEQ++1") +
         "UNT+17+2'UNZ+2+STATUS240315'";
}

// A single-message interchange must pass this check as well, and so must one with no message at
// all, whose UNZ counts 0. The two messages hold 2 + 1 = 3 movements.
TEST(InterchangeCheck, AcceptsMessagesAsAfb120WritesThem) {
  EXPECT_EQ(interchange_messages_fault(worked_example_interchange(), 1, 2), "");
  EXPECT_EQ(interchange_messages_fault(two_messages(), 2, 3), "");
  EXPECT_EQ(interchange_messages_fault(
                "UNB+UNOA:2+MYBANK+COMPANY+240315:1405+STATUS240315'"
                "UNZ+0+STATUS240315'",
                0, 0),
            "");
}

TEST(InterchangeCheck, RefusesEachBrokenRuleOfSeveralMessages) {
  const std::string good = two_messages();
  // The head is cut before its LIN and a bare one added, so that all the groups that follow fall
  // under a single LIN.
  std::string over_full_line_group = std::string(
      WORKED_EXAMPLE_HEAD.substr(0, WORKED_EXAMPLE_HEAD.find("LIN+1'")));
  over_full_line_group += "LIN+1'";
  const std::string group(
      WORKED_EXAMPLE_FIRST_GROUP.substr(7));  // after SEQ++1'
  // One group more than the limit allows, each numbered correctly so that the numbering check does
  // not refuse the text first.
  for (int k = 1; k <= 10'000; ++k) {
    over_full_line_group += "SEQ++" + std::to_string(k) + "'" + group;
  }
  // The count is the true one: 10 000 groups of six segments, the four from UNH to LIN, and the
  // UNT itself.
  over_full_line_group += "UNT+60005+1'UNZ+1+STATUS240315'";
  struct Case {
    std::string text;
    std::uint64_t messages, movements;
    const char* fault;
  };
  // Without the first UNT, message 1 runs into the next UNH; without the second, message 2 runs
  // into UNZ, so the two give different faults. The SEQ case includes the start of the RFF after
  // it, because "SEQ++1'" alone would match the first message.
  const Case cases[] = {
      {good.substr(0, good.size() - 1), 2, 3, "does not end with a terminator"},
      {replaced(good, "PAYMENT INVOICE", "PAY?MENT"), 2, 3,
       "release character"},
      {replaced(good, "UNT+17+2", "UNT+16+2"), 2, 3,
       "message 2: UNT counts 16"},
      {replaced(good, "UNT+17+2", "UNT+17+1"), 2, 3,
       "message 2: UNT and UNH references"},
      {replaced(good, "UNH+2", "UNH+3"), 2, 3, "message 2: UNH reference is 3"},
      {replaced(good, "UNT+23+1'", ""), 2, 3, "service segment UNH"},
      {replaced(good, "UNT+17+2'", ""), 2, 3, "message 2: no UNT"},
      {replaced(good, "UNZ+2+", "UNZ+1+"), 2, 3, "UNZ counts 1"},
      {replaced(good, "UNZ+2+STATUS240315", "UNZ+2+X"), 2, 3,
       "UNB and UNZ references"},
      {replaced(good, "SEQ++1'RFF+ZZZ:TRANSFER", "SEQ++2'RFF+ZZZ:TRANSFER"), 2,
       3, "message 2: movement group 1 is numbered SEQ++2"},
      {good, 3, 3, "2 messages, not 3"},
      {good, 2, 4, "3 movement groups, not 4"},
      {"UNB+UNOA:2+X+Y+1:2+R'BGM+54'UNZ+0+R'", 0, 0, "does not begin with UNH"},
      {over_full_line_group, 1, 10'000, "a LIN holds over 9 999 groups"},
  };
  for (const Case& c : cases) {
    const std::string fault =
        interchange_messages_fault(c.text, c.messages, c.movements);
    // The text with 10 000 groups would swamp a failure report, so only its start is printed.
    EXPECT_NE(fault.find(c.fault), std::string::npos)
        << c.text.substr(0, 400) << "\ngave: " << fault;
  }
}

// The apostrophe before "UNT" is released, so no segment starts there and the count stays 23. The
// plus signs inside "UNT+1+1" are not released, but they merely add elements to the RFF segment,
// which no rule reads.
TEST(InterchangeCheck, ReleasedServiceCharactersAreData) {
  const std::string good = worked_example_interchange();
  EXPECT_EQ(interchange_fault(
                replaced(good, "PAYMENT INVOICE 12", "?'?+?:?? UNT+1+1?'"), 2),
            "");
}

TEST(InterchangeCheck, PartialOutputMustEndOnAWholeSegmentWithoutTrailer) {
  const std::string good = worked_example_interchange();
  EXPECT_EQ(partial_output_fault(""), "");
  EXPECT_EQ(partial_output_fault(WORKED_EXAMPLE_HEAD), "");
  // Thirty characters end inside the UNB segment.
  EXPECT_NE(partial_output_fault(good.substr(0, 30)), "");
  // A complete interchange is refused here because it holds UNT and UNZ, which a failed run must
  // not write.
  EXPECT_NE(partial_output_fault(good), "");
  EXPECT_NE(partial_output_fault("UNB+A?"), "");
}

// In the second case the first movement stands in the skipped place of record 1, the second is
// counted, and "17" stops the loop before the last, which leaves 1.
TEST(InterchangeCheck, MovementRecordsAreCountedUpToTheFirstSevenCode) {
  EXPECT_EQ(movement_records_in(worked_example()), 2u);
  // Record 1 is never a movement; a code ending in 7 ends the count.
  EXPECT_EQ(movement_records_in(file_of(
                {movement(), movement(), record_with("17"), movement()})),
            1u);
  EXPECT_EQ(movement_records_in(""), 0u);
}

}  // namespace
}  // namespace relvex::hostile

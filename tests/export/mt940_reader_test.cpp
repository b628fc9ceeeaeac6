// SPDX-License-Identifier: MIT
// The tests' MT940 reader refuses each fault the writer must never make, so
// that a test reading the writer's output through it can fail.
#include "mt940_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace afb120::testing {
namespace {

// Feeds read_mt940 one sound text of two messages, then copies of it with one edit each, and
// checks which stage refuses them: faults of notation stop the reader, while faults between
// messages pass it and stop join_mt940. The cases rest on the balances of SOUND, which chain:
// 10,00 less 2,50 closes the first part at 7,50, the second part opens with that 7,50, and 1,00
// more closes it at 8,50.
constexpr std::string_view SOUND =
    ":20:AFB24031500001\r\n:25:FR7612345000110001234567834\r\n"
    ":28C:00001/00001\r\n:60F:C240301EUR10,00\r\n"
    ":61:2403050305D2,50NTRFNONREF//B1\r\n:86:TEXT\r\n"
    ":62M:C240315EUR7,50\r\n-\r\n"
    ":20:AFB24031500001\r\n:25:FR7612345000110001234567834\r\n"
    ":28C:00001/00002\r\n:60M:C240315EUR7,50\r\n"
    ":61:2403050305C1,00NMSCNONREF\r\n"
    ":62F:C240315EUR8,50\r\n-\r\n";

TEST(Mt940Reader, ReadsAndJoinsSoundMessages) {
  const Mt940Read read = read_mt940(SOUND);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.messages.size(), 2u);
  EXPECT_EQ(read.messages[0].entries[0].minor, -250);
  EXPECT_EQ(read.messages[0].entries[0].bank_reference, "B1");
  const Mt940Statements joined = join_mt940(read.messages);
  ASSERT_EQ(joined.error, "");
  ASSERT_EQ(joined.statements.size(), 1u);
  EXPECT_EQ(joined.statements[0].entries.size(), 2u);
  EXPECT_EQ(joined.statements[0].closing.minor, 850);
}

TEST(Mt940Reader, RefusesEachFault) {
  struct Case {
    std::string_view from, to, error;
  };
  constexpr Case cases[] = {
      {":86:TEXT\r\n", ":86:TEXT\n", "a line not ended by CR LF"},
      {":86:TEXT\r\n", ":86:TEXT\r\n-MORE\r\n", "starts with '-'"},
      {":86:TEXT\r\n", ":86:TEXT\r\n:NOT A TAG\r\n", "starts with ':'"},
      {":86:TEXT\r\n", ":86:T{XT\r\n", "outside the X set"},
      {":86:TEXT\r\n", ":86:TEXT\r\n  \r\n", "an empty line"},
      {"D2,50", "D2.50", "bad amount"},
      {"NONREF//B1", "//B1", "owner's reference"},
      {":20:AFB24031500001\r\n:25:FR", ":20:AB//C\r\n:25:FR", ":20:"},
  };
  for (const Case& c : cases) {
    std::string text(SOUND);
    // find takes the first match and replace throws on npos, so each from text must occur in
    // SOUND. The :20: and :25: pair occurs twice; only the first message's is changed.
    text.replace(text.find(c.from), c.from.size(), c.to);
    const Mt940Read read = read_mt940(text);
    EXPECT_NE(read.error.find(c.error), std::string::npos)
        << c.error << ": " << read.error;
  }
}

TEST(Mt940Reader, RefusesABrokenChain) {
  struct Case {
    std::string_view from, to, error;
  };
  // A closing of 7,40 also differs from the 60M after it, but 10,00 less 2,50 is 7,50, so the
  // expected error is the first part's own sum.
  constexpr Case cases[] = {
      {":60M:C240315EUR7,50", ":60M:C240315EUR7,51", "differs from the"},
      {":62M:C240315EUR7,50", ":62M:C240315EUR7,40", "do not lead"},
      {"00001/00002", "00001/00003", "out of sequence"},
      {":60M:", ":60F:", "later part opens 60F"},
  };
  for (const Case& c : cases) {
    std::string text(SOUND);
    const std::size_t at = text.find(c.from);
    text.replace(at, c.from.size(), c.to);
    const Mt940Read read = read_mt940(text);
    // The edited fields are still well formed, so an error here would mean the reader refused what
    // only the join can judge.
    ASSERT_EQ(read.error, "") << c.error;
    const Mt940Statements joined = join_mt940(read.messages);
    EXPECT_NE(joined.error.find(c.error), std::string::npos)
        << c.error << ": " << joined.error;
  }
}

}  // namespace
}  // namespace afb120::testing

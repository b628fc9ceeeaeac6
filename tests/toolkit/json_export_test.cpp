// The JSON of `afb120 json`, read back as JSON.
#include "toolkit/json_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/records.h"

namespace afb120 {
namespace {

using nlohmann::json;
using testing::closing;
using testing::complement;
using testing::file_of;
using testing::movement;
using testing::opening;
using testing::put;

// Builds statements, writes them as JSON and reads the text back with nlohmann::json, so the tests
// compare values and do not depend on spacing or key order. parsed runs the whole path from bytes
// through read_statement_file and json_text to json::parse, which throws on malformed text and so
// fails the test. The last two tests aim at the output buffer instead: a text several times its
// capacity, and a device that refuses the write.
json parsed(const std::string& bytes) {
  const std::string text = json_text(read_statement_file(bytes));
  EXPECT_EQ(text.back(), '\n');
  return json::parse(text);
}

TEST(JsonText, StatementWithAccountBalancesMovementsAndComplements) {
  // The last character of an amount carries both a digit and the sign: "{" is +0 and "}" is -0, so
  // 0000000002500{ is 25000 cents and 0000000007500} is -75000. Position 105, where the reference
  // goes, is the first one after the amount.
  const json document = parsed(
      file_of({opening("0000000100000{"),
               put(movement("0000000002500{", "PAYMENT  X"), 105, "REF-1"),
               complement("NPY", "ACME SA"), complement("LIB", "INVOICE 12"),
               movement("0000000007500}", "FEE", "43", "120324"),
               closing("0000000095000{")},
              "\n"));
  EXPECT_EQ(document["framing"], "lf");
  EXPECT_EQ(document["findings"], json::array());
  ASSERT_EQ(document["statements"].size(), 1u);
  const json& statement = document["statements"][0];
  // Whole objects are compared, so a missing key or an additional one fails as well as a wrong
  // value.
  EXPECT_EQ(statement["account"],
            json::parse(R"({"bank": "12345", "branch": "00011",
                            "number": "00012345678", "currency": "EUR"})"));
  EXPECT_EQ(statement["decimals"], 2);
  EXPECT_EQ(statement["opening"],
            json::parse(R"({"line": 1, "date": "2024-03-01",
                            "amount": "10000.00", "minor": 1000000})"));
  EXPECT_EQ(statement["closing"],
            json::parse(R"({"line": 6, "date": "2024-03-15",
                            "amount": "9500.00", "minor": 950000})"));
  ASSERT_EQ(statement["movements"].size(), 2u);
  // The two spaces inside the label stay while the padding after it goes. Both complements are
  // nested under the movement they follow and keep their own line numbers.
  EXPECT_EQ(statement["movements"][0],
            json::parse(R"({"line": 2, "operation_code": "05",
                            "operation_date": "2024-03-05",
                            "value_date": "2024-03-05",
                            "label": "PAYMENT  X", "entry_number": "0000001",
                            "reference": "REF-1", "amount": "250.00",
                            "minor": 25000,
                            "complements": [
                              {"line": 3, "qualifier": "NPY",
                               "text": "ACME SA"},
                              {"line": 4, "qualifier": "LIB",
                               "text": "INVOICE 12"}]})"));
  EXPECT_EQ(statement["movements"][1]["amount"], "-750.00");
  EXPECT_EQ(statement["movements"][1]["minor"], -75000);
  // A movement without complements has an empty array, not null, so a consumer can loop over it
  // without a check.
  EXPECT_EQ(statement["movements"][1]["complements"], json::array());
  // 25000 - 75000 = -50000, and 1000000 - 50000 is the closing 950000, which leaves a difference
  // of 0.
  EXPECT_EQ(statement["reconciliation"],
            json::parse(R"({"balanced": true, "movements": "-500.00",
                            "movements_minor": -50000, "difference": "0.00",
                            "difference_minor": 0})"));
}

TEST(JsonText, DecimalsInvalidValuesAndFindings) {
  // Overwrites EUR at position 17 and the decimals at position 20, so the same digits count whole
  // yen: 0000000001500{ is 15000.
  auto jpy = [](std::string record) {
    return put(put(record, 17, "JPY"), 20, "0");
  };
  // The second statement starts at record 4 with a space inside its amount and the date 30
  // February. Its movement has 31 April as operation date at position 35 but keeps a good value
  // date at 43, and no closing follows.
  const json document = parsed(file_of(
      {jpy(opening("0000000001500{")), jpy(movement("0000000000050}")),
       jpy(closing("0000000001450{")), opening("00000001000 0{", "300224"),
       put(movement("0000000000000{"), 35, "310424")}));
  EXPECT_EQ(document["framing"], "raw");
  ASSERT_EQ(document["statements"].size(), 2u);
  const json& yen = document["statements"][0];
  EXPECT_EQ(yen["decimals"], 0);
  EXPECT_EQ(yen["opening"]["amount"], "15000");
  EXPECT_EQ(yen["movements"][0]["minor"], -500);
  EXPECT_EQ(yen["reconciliation"]["balanced"], true);

  const json& broken = document["statements"][1];
  // A value that does not decode becomes null, not 0, which would pass for a real balance. The
  // object is const, and [] on a const json requires the key to exist, so the keys must be written
  // even when their values are null.
  EXPECT_EQ(broken["opening"]["amount"], nullptr);
  EXPECT_EQ(broken["opening"]["minor"], nullptr);
  EXPECT_EQ(broken["opening"]["date"], nullptr);
  EXPECT_EQ(broken["movements"][0]["operation_date"], nullptr);
  EXPECT_EQ(broken["movements"][0]["value_date"], "2024-03-05");
  EXPECT_EQ(broken["closing"], nullptr);
  // Without a decoded opening and a closing there is nothing to reconcile, so the whole object is
  // null and balanced is not false.
  EXPECT_EQ(broken["reconciliation"], nullptr);

  const json& findings = document["findings"];
  ASSERT_EQ(findings.size(), 4u);
  EXPECT_EQ(findings[0], json::parse(R"({"line": 4, "severity": "error",
      "message": "malformed amount '00000001000 0{'"})"));
  EXPECT_EQ(findings[2]["message"],
            "the statement opened here has no closing balance (07) before "
            "the end of the file");
  EXPECT_EQ(findings[3]["line"], 5);
}

TEST(JsonText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // Position 52 is the fourth letter of the label, so CAFE becomes CAF and the byte E9, which is
  // not UTF-8 on its own. It must come out as U+FFFD (EF BF BD), because json::parse rejects
  // strings that are not valid UTF-8.
  const json document = parsed(file_of(
      {opening("0000000100000{"),
       put(movement("0000000000000{", "CAFE"), 52, "\xE9"),
       complement("LIB", "D\xC3\xA9J\xC3\xA0"), closing("0000000100000{")}));
  const json& movement_json = document["statements"][0]["movements"][0];
  EXPECT_EQ(movement_json["label"], "CAF\xEF\xBF\xBD");
  // Text that is UTF-8 already passes unchanged.
  EXPECT_EQ(movement_json["complements"][0]["text"], "D\xC3\xA9J\xC3\xA0");
}

}  // namespace
}  // namespace afb120

namespace afb120 {
namespace {

// Far more text than the writers' buffers hold: every movement arrives,
// in order, whatever buffer boundary it straddles.
TEST(WriteJson, LongStatementArrivesWhole) {
  constexpr int COUNT = 6000;
  std::vector<std::string> records{opening("0000000000000{")};
  for (int i = 0; i < COUNT; ++i) {
    records.push_back(movement("0000000000001A", "LABEL " + std::to_string(i)));
    // The quote in the text has to be escaped in the JSON, so escapes also fall at many different
    // places in the buffer.
    records.push_back(complement("LIB", "DETAIL \"" + std::to_string(i)));
  }
  records.push_back(closing("0000000006600{"));  // 6000 x 0.11
  const std::string text = json_text(read_statement_file(file_of(records)));
  // Guards the test itself: a shorter text might never cross a buffer boundary.
  ASSERT_GT(text.size(), 4u * relvex::OutputBuffer::CAPACITY);
  const json document = json::parse(text);
  const json& movements = document["statements"][0]["movements"];
  ASSERT_EQ(movements.size(), static_cast<std::size_t>(COUNT));
  for (int i = 0; i < COUNT; ++i) {
    const json& m = movements[static_cast<std::size_t>(i)];
    ASSERT_EQ(m["line"], 2 + 2 * i) << i;
    ASSERT_EQ(m["label"], "LABEL " + std::to_string(i)) << i;
    ASSERT_EQ(m["complements"][0]["text"], "DETAIL \"" + std::to_string(i))
        << i;
  }
  EXPECT_EQ(document["statements"][0]["reconciliation"]["balanced"], true);
}

TEST(WriteJson, FailedWriteIsReported) {
  // On Linux, writes to /dev/full fail with ENOSPC. Where the device cannot be opened, the test is
  // skipped.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  relvex::OutputBuffer out(fd);
  const StatementFile file = read_statement_file(
      file_of({opening("0000000000000{"), closing("0000000000000{")}));
  const int written = write_json(file, out);
  // So short a text may still sit in the buffer when write_json returns 0, and then the failure
  // shows in flush. Either one may report it.
  EXPECT_TRUE(written != 0 || out.flush() != 0);
  EXPECT_EQ(out.error(), ENOSPC);
  ::close(fd);
}

}  // namespace
}  // namespace afb120

// SPDX-License-Identifier: MIT
// Whole runs through the gathering segment writer: their output, successful
// or failed, is byte for byte what one write per writing step leaves.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "finsta/segment_writer.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/records.h"

namespace relvex {
namespace {

using namespace relvex::testing;

using Record = std::string;

// A movement of the worked example's account with the values that matter
// here.
Record movement_of(std::string_view label,
                   std::string_view operation_code = "05",
                   std::string_view date = "050324",
                   std::string_view amount = "0000000002500{") {
  return movement({{MOVEMENT_LABEL, std::string(label)},
                   {MOVEMENT_OPERATION_CODE, std::string(operation_code)},
                   {MOVEMENT_OPERATION_DATE, std::string(date)},
                   {MOVEMENT_AMOUNT, std::string(amount)}});
}

const Record OPENING = opening_balance();
const Record CLOSING = closing_balance();

// An opening balance, `count` movements each with a complement (the one at
// index `odd_at`, if any, replaced by `odd`), and the closing balance.
std::string statement(int count, int odd_at = -1, const Record& odd = {}) {
  const std::string_view labels[] = {"PAYMENT INVOICE 12", "O'NEIL+CO: RENT?",
                                     "TRANSFER ABROAD",
                                     "''''''''''''''''''"
                                     "'''''''''''''"};
  std::string bytes = OPENING;
  for (int i = 0; i < count; ++i) {
    if (i == odd_at) {
      bytes += odd;
      continue;
    }
    bytes += movement_of(labels[i % 4], i % 2 == 0 ? "05" : "43");
    bytes += complement();
  }
  return bytes + CLOSING;
}

// `count` movements whose labels hold line feeds, one in three with a line
// feed in its currency too: groups of varying length once translated.
std::string line_feed_statement(int count) {
  const std::string_view labels[] = {"LINE\nFEED", "\n", "A\n\nB'C?\n",
                                     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
                                     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"};
  std::string bytes = OPENING;
  for (int i = 0; i < count; ++i) {
    const std::string_view currency =
        i % 3 != 0 ? "EUR" : (i % 2 == 0 ? "E\nR" : "\n\n\n");
    bytes += movement({{MOVEMENT_LABEL, std::string(labels[i % 4])},
                       {MOVEMENT_CURRENCY, std::string(currency)}});
  }
  return bytes + CLOSING;
}

const Timestamp TIME{"20240315140509"};

struct Outcome {
  int result;
  std::uint64_t movements;
  std::string output;
};

class GatheredRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  void TearDown() override { segment_writer_capacity = SEGMENT_BUFFER_SIZE; }
  std::string path(std::string_view name) const { return dir_.file(name); }

  TempDir dir_;

  Outcome convert(const std::string& input_bytes, std::size_t capacity,
                  const std::string& output) {
    write_input(input_bytes);
    return run(capacity, output);
  }
  void write_input(const std::string& input_bytes) {
    write_file(path("in.afb"), input_bytes);
  }
  // Converts the input last written.
  Outcome run(std::size_t capacity, const std::string& output) {
    segment_writer_capacity = capacity;
    const RunReport report =
        convert_statement_at(output.c_str(), path("in.afb").c_str(), TIME);
    segment_writer_capacity = SEGMENT_BUFFER_SIZE;
    return {report.result, report.movements,
            output == "/dev/full" ? "" : read_file(output)};
  }
};

// The capacities compared with the reference (0: one write per step): the
// run's own, and small ones that make the buffer fill many times over.
constexpr std::size_t GATHERING_CAPACITIES[] = {SEGMENT_BUFFER_SIZE, 4096, 100};

struct RunCase {
  std::string name;
  std::string input;
  int result;
};

std::vector<RunCase> run_cases() {
  return {
      {"small statement", statement(2), RESULT_OK},
      {"no movement", OPENING + CLOSING, RESULT_OK},
      {"20000 movements", statement(20000), RESULT_OK},
      {"label with a line feed", OPENING + movement_of("LINE\nFEED") + CLOSING,
       RESULT_OK},
      {"20000 movements with line feeds", line_feed_statement(20000),
       RESULT_OK},
      {"empty file", "", RESULT_NO_RECORD},
      {"first record not 01", CLOSING + OPENING, RESULT_BAD_STATEMENT},
      {"no closing balance", statement(3).substr(0, 7 * 120),
       RESULT_BAD_STATEMENT},
      {"03 record after 15000 movements",
       statement(20000, 15000, record_with("03")), RESULT_BAD_STATEMENT},
      {"unknown code after 3 movements", statement(5, 3, record_with("0X")),
       RESULT_BAD_STATEMENT},
      {"bad amount at movement 12000",
       statement(20000, 12000,
                 movement_of("BAD AMOUNT", "05", "050324", "00000000025X0{")),
       RESULT_BAD_STATEMENT},
      {"bad date at movement 9000",
       statement(20000, 9000, movement_of("BAD DATE", "05", "05O324")),
       RESULT_BAD_STATEMENT},
  };
}

TEST_F(GatheredRunTest, OutputIsWhatOneWritePerStepLeaves) {
  for (const RunCase& c : run_cases()) {
    const Outcome reference = convert(c.input, 0, path("reference.edi"));
    ASSERT_EQ(reference.result, c.result) << c.name;
    for (const std::size_t capacity : GATHERING_CAPACITIES) {
      const Outcome gathered = convert(c.input, capacity, path("gathered.edi"));
      EXPECT_EQ(gathered.result, reference.result) << c.name << " " << capacity;
      EXPECT_EQ(gathered.movements, reference.movements)
          << c.name << " " << capacity;
      EXPECT_TRUE(gathered.output == reference.output)
          << c.name << " at capacity " << capacity << ": "
          << gathered.output.size() << " bytes against "
          << reference.output.size();
    }
  }
}

TEST_F(GatheredRunTest, FailedLargeRunEndsAfterTheLastCompleteGroup) {
  // Independent of the reference: the failing record is the 15001st movement
  // place, so 15000 groups precede it, long after the first buffer left.
  const Outcome outcome = convert(statement(20000, 15000, record_with("03")),
                                  SEGMENT_BUFFER_SIZE, path("out.edi"));
  ASSERT_EQ(outcome.result, RESULT_BAD_STATEMENT);
  EXPECT_GT(outcome.output.size(), 10 * SEGMENT_BUFFER_SIZE);
  EXPECT_NE(outcome.output.find("SEQ++15000'"), std::string::npos);
  EXPECT_EQ(outcome.output.find("SEQ++15001'"), std::string::npos);
  EXPECT_EQ(outcome.output.find("UNT+"), std::string::npos);
  const std::string_view last_group = "BUS+1:ZZZ+IN:'MOA+348:250.00:EUR'";
  ASSERT_GE(outcome.output.size(), last_group.size());
  EXPECT_EQ(outcome.output.substr(outcome.output.size() - last_group.size()),
            last_group);
}

TEST_F(GatheredRunTest, WriteFailureGivesTwoWhateverTheCapacity) {
  const std::string inputs[] = {statement(2), statement(20000)};
  for (const std::string& input : inputs) {
    for (const std::size_t capacity : {std::size_t{0}, SEGMENT_BUFFER_SIZE}) {
      const Outcome outcome = convert(input, capacity, "/dev/full");
      EXPECT_EQ(outcome.result, RESULT_BAD_STATEMENT)
          << input.size() << " bytes in, capacity " << capacity;
    }
  }
}

TEST_F(GatheredRunTest, ShortWriteMidRunLeavesTheReferenceBytes) {
  // The limit falls inside the second buffer and inside some segment: both
  // writers stop at the same byte, and both give 2.
  constexpr rlim_t LIMIT = 100'000;
  write_input(statement(20000));
  Outcome reference{}, gathered{};
  {
    FileSizeLimit limit(LIMIT);
    ASSERT_TRUE(limit.ok());
    reference = run(0, path("reference.edi"));
    gathered = run(SEGMENT_BUFFER_SIZE, path("gathered.edi"));
  }
  EXPECT_EQ(reference.result, RESULT_BAD_STATEMENT);
  EXPECT_EQ(gathered.result, RESULT_BAD_STATEMENT);
  EXPECT_EQ(reference.output.size(), LIMIT);
  EXPECT_TRUE(gathered.output == reference.output);
}

TEST_F(GatheredRunTest, LabelLineFeedReachesTheFileAsCrLf) {
  const Outcome outcome = convert(OPENING + movement_of("LINE\nFEED") + CLOSING,
                                  SEGMENT_BUFFER_SIZE, path("out.edi"));
  ASSERT_EQ(outcome.result, RESULT_OK);
  EXPECT_NE(outcome.output.find("'RFF+ZZZ:LINE\r\nFEED'"), std::string::npos)
      << outcome.output;
}

TEST_F(GatheredRunTest, InMemoryRunMatchesTheFile) {
  const std::string input = statement(20000, 15000, record_with("03"));
  const Outcome from_file = convert(input, 0, path("reference.edi"));
  std::string memory;
  const RunReport report = convert_statement_in_memory(input, &memory, TIME);
  EXPECT_EQ(report.result, from_file.result);
  EXPECT_TRUE(memory == from_file.output)
      << memory.size() << " bytes against " << from_file.output.size();
}

}  // namespace
}  // namespace relvex

// SPDX-License-Identifier: MIT
// A mapped input cut short while the run reads it: the run ends with 24 and
// writes nothing composed from the bytes that vanished.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "convert/conversion.h"
#include "convert/run_data.h"
#include "support/files.h"
#include "support/records.h"

namespace relvex {
namespace {

using namespace relvex::testing;

constexpr Timestamp AT{"20240315140509"};
constexpr int MOVEMENTS = 200;  // 402 records, 48 240 bytes: 12 pages

// Where the run is held, and how short the file is made there.
struct Hold {
  int next_record_calls;  // the input is cut before this call of step 21
  off_t cut_to;
};
Hold hold{};
int next_record_calls = 0;
std::string held_path;

void cut_when_held(int step) {
  if (step != STEP_NEXT_RECORD || ++next_record_calls != hold.next_record_calls)
    return;
  ASSERT_EQ(::truncate(held_path.c_str(), hold.cut_to), 0);
}

std::string statement() {
  std::string bytes = opening_balance();
  for (int i = 0; i < MOVEMENTS; ++i) bytes += movement() + complement();
  return bytes + closing_balance();
}

// The interchange up to the end of movement group `groups`.
std::string up_to_group(const std::string& interchange, int groups) {
  std::size_t at = interchange.find("SEQ++1'");
  for (int i = 0; i < groups; ++i) {
    at = interchange.find(":EUR'", interchange.find("MOA+348:", at)) + 5;
  }
  return interchange.substr(0, at);
}

TEST(InputShrinks, RunEndsWith24AndWritesNothingOfTheVanishedBytes) {
  struct Case {
    Hold hold;
    int groups;  // complete groups the output keeps
  };
  // Movement k (from 1) is record 2k - 1, its complement record 2k; a page
  // is 4096 bytes, so records from 34 on lie partly or wholly past page 0.
  const Case cases[] = {
      // Cut to page 0 with the cursor far beyond it: the next record read
      // lies in a vanished page (or, where the kernel keeps a larger page
      // mapped past the end, reads as zeros: the same end either way).
      {{40, 4096}, 39},
      // Cut to two pages right after movement 34 (record 67, whole in page
      // 1) and its complement: the next record, 69, lies past the cut.
      {{35, 8192}, 34},
      // Cut inside a page: the rest of that page reads as zeros, with no
      // fault; the next record, all zeros, ends the run.
      {{30, 6000}, 29},
      // Cut to nothing before the first record of the loop is read.
      {{1, 0}, 0},
  };
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page != 4096) GTEST_SKIP() << "the cases are laid out for 4 KiB pages";
  TempDir dir;
  held_path = dir.file("statement.afb").string();
  const std::string out = dir.file("out.edi").string();
  write_file(held_path, statement());
  ASSERT_EQ(convert_statement_at(out.c_str(), held_path.c_str(), AT).result,
            RESULT_OK);
  const std::string whole = read_file(out);

  for (const Case& c : cases) {
    write_file(held_path, statement());
    hold = c.hold;
    next_record_calls = 0;
    run_before_step = cut_when_held;
    const RunReport report =
        convert_statement_at(out.c_str(), held_path.c_str(), AT);
    run_before_step = nullptr;
    const std::string name = "cut to " + std::to_string(c.hold.cut_to) +
                             " at record read " +
                             std::to_string(c.hold.next_record_calls);
    EXPECT_EQ(report.result, RECFILE_CANNOT_READ) << name;
    EXPECT_EQ(report.cause, RunCause::INPUT_SHRANK) << name;
    EXPECT_EQ(report.movements, static_cast<std::uint64_t>(c.groups)) << name;
    EXPECT_EQ(read_file(out), up_to_group(whole, c.groups)) << name;
  }
}

// The same file as output: its data is copied off it before it is emptied,
// so nothing vanishes and the run succeeds.
TEST(InputShrinks, OutputOverTheInputIsNoShrinking) {
  TempDir dir;
  const std::string path = dir.file("statement.afb").string();
  write_file(path, statement());
  const RunReport report = convert_statement_at(path.c_str(), path.c_str(), AT);
  EXPECT_EQ(report.result, RESULT_OK);
  EXPECT_EQ(report.movements, static_cast<std::uint64_t>(MOVEMENTS));
  EXPECT_TRUE(read_file(path).starts_with("UNB+"))
      << read_file(path).substr(0, 40);
}

}  // namespace
}  // namespace relvex

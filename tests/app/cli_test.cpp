// SPDX-License-Identifier: MIT
// relvex as a black box: arguments, console text, exit status, output file.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/records.h"
#include "support/worked_example.h"

namespace relvex {
namespace {

using namespace relvex::testing;

// Starts the built relvex program in a temporary folder and compares its console text, exit status
// and output file with exact expected values. Most tests go through relvex_at(), which fixes the
// clock so that the dates inside the output are known beforehand and whole files can be compared.
// The last test runs the ordinary binary instead and works the time of the run into the expected
// text. The banner opens the expected console text of successful, refused and failed runs alike.
const std::string BANNER =
    "Simple AFB 120 -> KVX/FINSTA  Convertor\n"
    "No REC05 Management- ONE LIN - Simple BUS\n"
    "by ZORBEL, Version 0.0 \n";

// relvex built with its clock fixed at time, run in dir.
CliRun relvex_at(const TempDir& dir, const std::string& time,
                 const std::vector<std::string>& args) {
  // The time travels in the environment because the command line itself is under test and must
  // hold nothing but args.
  return run_program(RELVEX_FIXED_CLOCK_BINARY, args,
                     {"RELVEX_TEST_TIME=" + time}, dir.path());
}

// Holds the dates of 20240315140509, so tests that compare against it unchanged must run at that
// time.
const std::string WORKED_EXAMPLE_OUTPUT = worked_example_interchange();

TEST(RelvexCommand, ConvertsTheWorkedExampleByteForByte) {
  TempDir dir;
  write_file(dir.file("statement.afb"), worked_example());
  const CliRun result =
      relvex_at(dir, "20240315140509",
                {"convert", dir.file("statement.afb").string(),
                 dir.file("out.edi").string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, BANNER + "Conversion result: (0)");
  EXPECT_EQ(read_file(dir.file("out.edi")), WORKED_EXAMPLE_OUTPUT);
}

TEST(RelvexCommand, TheBundledExampleIsTheWorkedExample) {
  TempDir dir;
  const CliRun result =
      relvex_at(dir, "20240315140509",
                {"x", RELVEX_EXAMPLE_STATEMENT, dir.file("out.edi").string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir.file("out.edi")), WORKED_EXAMPLE_OUTPUT);
  // Guards the bundled file itself: if it drifted from worked_example(), this would fail even
  // where the converted output happened to stay the same.
  EXPECT_EQ(read_file(RELVEX_EXAMPLE_STATEMENT), worked_example());
}

TEST(RelvexCommand, ModeChangesNothing) {
  TempDir dir;
  write_file(dir.file("statement.afb"), worked_example());
  // Even an empty mode or one that looks like an option counts as the first argument and has no
  // effect. The runs share out.edi, so later ones also show that an existing output is replaced,
  // not appended to.
  for (const std::string mode : {"", "1", "strict", "--help", "-x"}) {
    const CliRun result = relvex_at(dir, "20240315140509",
                                    {mode, dir.file("statement.afb").string(),
                                     dir.file("out.edi").string()});
    EXPECT_EQ(result.status, 0) << mode;
    EXPECT_EQ(result.out, BANNER + "Conversion result: (0)") << mode;
    EXPECT_EQ(read_file(dir.file("out.edi")), WORKED_EXAMPLE_OUTPUT) << mode;
  }
}

TEST(RelvexCommand, FewerThanThreeArgumentsGiveTheUsageLine) {
  TempDir dir;
  write_file(dir.file("statement.afb"), worked_example());
  // Zero, one and two arguments, each too few for mode, input and output.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"convert"},
      {"convert", dir.file("statement.afb").string()},
  };
  for (const auto& args : cases) {
    const CliRun result = relvex_at(dir, "20240315140509", args);
    EXPECT_EQ(result.status, 2) << args.size();
    EXPECT_EQ(result.out, BANNER + "Syntax relvex mode inputfile outputfile\n");
  }
  // With a fourth argument the run goes on; extra arguments are ignored.
  const CliRun result =
      relvex_at(dir, "20240315140509",
                {"convert", dir.file("statement.afb").string(),
                 dir.file("out.edi").string(), "extra"});
  EXPECT_EQ(result.status, 0);
  // The two entries are statement.afb and out.edi, so neither the refused runs nor the extra
  // argument left a file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(RelvexCommand, ExitStatusIsTheResultCode) {
  TempDir dir;
  write_file(dir.file("empty.afb"), "");
  // One byte short of a 120-character record.
  write_file(dir.file("short.afb"), std::string(119, '0'));
  write_file(dir.file("bad.afb"),
             opening_balance() + record_with("03") + closing_balance());
  struct Case {
    std::string input, output, time;
    int result;
  };
  // Each case has its own output name, so the checks after the loop can tell the runs apart. The
  // last case reuses bad.afb, which gives 2 with a working clock; getting 3 shows that the clock
  // failure takes precedence over the bad record.
  const Case cases[] = {
      {"empty.afb", "a.edi", "20240315140509", 1},
      {"bad.afb", "b.edi", "20240315140509", 2},
      {"missing.afb", "c.edi", "20240315140509", 24},
      {"short.afb", "d.edi", "20240315140509", 24},
      {std::string(300, 'p'), "e.edi", "20240315140509", 14},
      {"bad.afb", "f.edi", "none", 3},  // the clock gives no local time
  };
  for (const Case& c : cases) {
    const CliRun result = relvex_at(
        dir, c.time,
        {"m", dir.file(c.input).string(), dir.file(c.output).string()});
    EXPECT_EQ(result.status, c.result) << c.input;
    EXPECT_EQ(result.out,
              BANNER + "Conversion result: (" + std::to_string(c.result) + ")")
        << c.input;
  }
  // A missing input and a failed clock leave no output file at all.
  EXPECT_FALSE(std::filesystem::exists(dir.file("c.edi")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("f.edi")));
  EXPECT_EQ(read_file(dir.file("a.edi")), "");
}

TEST(RelvexCommand, RealClockGivesTheTimeOfTheRun) {
  TempDir dir;
  write_file(dir.file("statement.afb"), worked_example());
  // Local time to the minute, the precision of the stamp in the output.
  auto now = [] {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d:%H%M", &local);
    return std::string(text);  // YYYYMMDD:hhmm
  };
  // The minute may change while the program runs, so the time is taken on both sides and the stamp
  // has to equal one of them.
  const std::string before = now();
  const CliRun result = run_program(
      RELVEX_BINARY,
      {"m", dir.file("statement.afb").string(), dir.file("out.edi").string()},
      {}, dir.path());
  const std::string after = now();
  ASSERT_EQ(result.status, 0);
  const std::string output = read_file(dir.file("out.edi"));
  const std::string stamp = output.substr(26, 11);  // YYMMDD:hhmm in UNB
  // substr(2) drops the century: 20240315:1405 becomes 240315:1405. If neither time matches, after
  // is chosen and the next check fails.
  const std::string& run_time = stamp == before.substr(2) ? before : after;
  EXPECT_EQ(stamp, run_time.substr(2))
      << "not in [" << before << ", " << after << "]";
  std::string expected = WORKED_EXAMPLE_OUTPUT;
  expected.replace(26, 11, stamp);
  // The day comes from the time that matched the stamp, so a run across midnight still expects the
  // right date.
  const std::string date = run_time.substr(0, 8);
  for (const std::string tag : {"DTM+137:", "RFF+ADP:"}) {
    // Overwrites the eight date digits right after the first occurrence of the tag; the length of
    // the text does not change.
    expected.replace(expected.find(tag) + tag.size(), 8, date);
  }
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace relvex

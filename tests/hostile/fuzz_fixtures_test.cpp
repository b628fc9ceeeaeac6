// SPDX-License-Identifier: MIT
// Replays the fuzzing seeds and every input the fuzzer ever found at fault
// (fuzz_fixtures/) through the invariants the fuzzing target asserts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "conversion_invariants.h"
#include "seed_statements.h"
#include "support/cli_run.h"

namespace relvex::hostile {
namespace {

using namespace relvex::testing;

TEST(FuzzInvariants, HoldForEverySeed) {
  for (const Seed& seed : seed_statements()) {
    EXPECT_EQ(conversion_fault(seed.bytes), "") << seed.name;
  }
}

TEST(FuzzInvariants, HoldForEveryFixtureTheFuzzerFound) {
  int replayed = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(RELVEX_FUZZ_FIXTURES)) {
    if (entry.path().extension() != ".afb") continue;
    EXPECT_EQ(conversion_fault(read_file(entry.path())), "")
        << entry.path().filename();
    ++replayed;
  }
  if (replayed == 0) GTEST_SKIP() << "the fuzzer has found nothing yet";
}

}  // namespace
}  // namespace relvex::hostile

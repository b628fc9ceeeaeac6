// SPDX-License-Identifier: MIT
// relvex with its clock fixed by RELVEX_TEST_TIME=YYYYMMDDhhmmss, so that
// command-line tests can check whole output files.
// RELVEX_TEST_WRITER_CAPACITY=0 makes it write every segment text at once (one
// write per writing step), the reference that the gathering writer is compared
// with. Built for tests only.
#include <cstdlib>

#include "app/relvex_main.h"
#include "convert/conversion.h"
#include "finsta/segment_writer.h"
#include "support/fixed_clock.h"

int main(int argc, char** argv) {
  relvex::local_time_source = relvex::testing::time_from_environment;
  if (const char* capacity = std::getenv("RELVEX_TEST_WRITER_CAPACITY")) {
    relvex::segment_writer_capacity =
        static_cast<std::size_t>(std::strtoul(capacity, nullptr, 10));
  }
  return relvex::relvex_main(argc, argv);
}

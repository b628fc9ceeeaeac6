// SPDX-License-Identifier: MIT
// afb120 with its clock fixed by RELVEX_TEST_TIME=YYYYMMDDhhmmss, the same
// seam as relvex_fixed_clock, so that tests can compare whole interchanges.
// With RELVEX_TEST_PAUSE_BEFORE_COMMIT=PATH, a run whose OUT is written to
// its temporary file but not yet in place creates PATH and waits there, so
// that a test can signal it at that point.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "afb120/afb120_main.h"
#include "io/clock.h"
#include "io/safe_output.h"
#include "support/fixed_clock.h"

namespace {

const char* pause_marker = nullptr;

void pause_before_commit() {
  const int fd = ::open(pause_marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  // Bounded, so that a signal that never comes fails the test, not hangs it.
  for (int tenth = 0; tenth < 600; ++tenth) ::usleep(100000);
}

}  // namespace

int main(int argc, char** argv) {
  relvex::local_time_source = relvex::testing::time_from_environment;
  pause_marker = std::getenv("RELVEX_TEST_PAUSE_BEFORE_COMMIT");
  if (pause_marker != nullptr) {
    relvex::safe_output_before_commit = pause_before_commit;
  }
  return afb120::afb120_main(argc, argv);
}

// afb120 with its clock fixed by RELVEX_TEST_TIME=YYYYMMDDhhmmss, the same
// seam as relvex_fixed_clock, so that tests can compare whole interchanges.
#include "afb120/afb120_main.h"
#include "io/clock.h"
#include "support/fixed_clock.h"

int main(int argc, char** argv) {
  relvex::local_time_source = relvex::testing::time_from_environment;
  return afb120::afb120_main(argc, argv);
}

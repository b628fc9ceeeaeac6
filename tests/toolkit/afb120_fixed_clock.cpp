// afb120 with its clock fixed by RELVEX_TEST_TIME=YYYYMMDDhhmmss, the same
// seam as relvex_fixed_clock, so that tests can compare whole interchanges.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "afb120/afb120_main.h"
#include "convert/conversion.h"

namespace {

int digits(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Anything but 14 digits stands for a platform that gives no local time.
bool fixed_time(std::tm* time) {
  const char* text = std::getenv("RELVEX_TEST_TIME");
  if (text == nullptr || std::strlen(text) != 14) return false;
  for (int i = 0; i < 14; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  *time = std::tm{};
  time->tm_year = digits(text, 4) - 1900;
  time->tm_mon = digits(text + 4, 2) - 1;
  time->tm_mday = digits(text + 6, 2);
  time->tm_hour = digits(text + 8, 2);
  time->tm_min = digits(text + 10, 2);
  time->tm_sec = digits(text + 12, 2);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  relvex::local_time_source = fixed_time;
  return afb120::afb120_main(argc, argv);
}

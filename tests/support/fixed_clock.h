// SPDX-License-Identifier: MIT
// The clock of the test builds of relvex and afb120: RELVEX_TEST_TIME holds
// YYYYMMDDhhmmss; anything else stands for a platform that gives no local
// time.
#pragma once

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace relvex::testing {

inline int clock_digits(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

inline bool time_from_environment(std::tm* time) {
  const char* text = std::getenv("RELVEX_TEST_TIME");
  if (text == nullptr || std::strlen(text) != 14) return false;
  for (int i = 0; i < 14; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  *time = std::tm{};
  time->tm_year = clock_digits(text, 4) - 1900;
  time->tm_mon = clock_digits(text + 4, 2) - 1;
  time->tm_mday = clock_digits(text + 6, 2);
  time->tm_hour = clock_digits(text + 8, 2);
  time->tm_min = clock_digits(text + 10, 2);
  time->tm_sec = clock_digits(text + 12, 2);
  return true;
}

}  // namespace relvex::testing

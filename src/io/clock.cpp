// SPDX-License-Identifier: MIT
// The local clock, read through the seam that tests replace.
#include "io/clock.h"

#include <cstdio>

namespace relvex {
namespace {

// Builds 14-digit timestamps from a replaceable clock: the one-argument format_timestamp reads the
// time through read_local_time, then passes it to the two-argument one, which checks and formats
// it.
bool platform_local_time(std::tm* time) {
  const std::time_t now = std::time(nullptr);
  return now != static_cast<std::time_t>(-1) &&
         ::localtime_r(&now, time) != nullptr;
}

}  // namespace

bool read_local_time(std::tm* time) {
  return local_time_source != nullptr ? local_time_source(time)
                                      : platform_local_time(time);
}

bool format_timestamp(Timestamp& timestamp) {
  std::tm time{};
  return read_local_time(&time) && format_timestamp(time, timestamp);
}

bool format_timestamp(const std::tm& time, Timestamp& timestamp) {
  const long long year = 1900LL + time.tm_year;
  if (year < 0 || year > 9999) return false;
  Timestamp text{};
  const int written = std::snprintf(
      text.data(), text.size(), "%4.4lld%2.2d%2.2d%2.2d%2.2d%2.2d", year,
      time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  // snprintf returns the full length without the terminator, even when the text was cut: a tm_mday
  // of 100 gives 15 and is refused, with the caller's timestamp still unchanged.
  if (written != 14) return false;
  timestamp = text;
  return true;
}

}  // namespace relvex

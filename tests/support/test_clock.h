// SPDX-License-Identifier: MIT
// The clock seam fixed for in-process tests: the time that set() gives, or
// none after set_no_time(), and a count of the calls so that a test can say how
// often a run asked.
#pragma once

#include <gtest/gtest.h>

#include <ctime>

#include "io/clock.h"

namespace relvex::testing {

class FixedClock : public ::testing::Test {
 protected:
  void SetUp() override {
    time_ = std::tm{};
    has_time_ = true;
    calls_ = 0;
    local_time_source = clock;
  }
  void TearDown() override { local_time_source = nullptr; }

  static void set(int year, int month, int day, int hour, int minute,
                  int second) {
    has_time_ = true;
    time_ = std::tm{};
    time_.tm_year = year - 1900;
    time_.tm_mon = month - 1;
    time_.tm_mday = day;
    time_.tm_hour = hour;
    time_.tm_min = minute;
    time_.tm_sec = second;
  }
  static void set_no_time() { has_time_ = false; }
  static int calls() { return calls_; }

 private:
  static bool clock(std::tm* time) {
    ++calls_;
    *time = time_;
    return has_time_;
  }

  static inline std::tm time_{};
  static inline bool has_time_ = true;
  static inline int calls_ = 0;
};

}  // namespace relvex::testing

// SPDX-License-Identifier: MIT
// The local clock behind every run's timestamp, with the one seam that tests
// use to fix it.
#pragma once

#include <array>
#include <ctime>

namespace relvex {

// YYYYMMDDhhmmss and a terminator.
using Timestamp = std::array<char, 15>;

// The clock behind read_local_time; only tests replace it. It fills the
// broken-down local time and returns false when there is none.
using LocalTimeFn = bool (*)(std::tm*);
inline LocalTimeFn local_time_source = nullptr;  // nullptr: the platform

// Fills *time with the current local time. Returns false when the platform
// cannot give one.
[[nodiscard]] bool read_local_time(std::tm* time);

// Writes the local time as YYYYMMDDhhmmss with a terminator. Returns false,
// writing nothing, when there is no local time or its year has not 4 digits.
[[nodiscard]] bool format_timestamp(Timestamp& timestamp);

// The same of a time already read.
[[nodiscard]] bool format_timestamp(const std::tm& time, Timestamp& timestamp);

}  // namespace relvex

// SPDX-License-Identifier: MIT
// The worked example: its five records and, checked by hand, the interchange
// that relvex writes of them at 2024-03-15 14:05:09, cut in pieces so that a
// test can name the prefix a failed run must leave.
#pragma once

#include <string>
#include <string_view>

#include "support/records.h"

namespace relvex::testing {

// The records as examples/statement.afb holds them.
inline std::string worked_example() {
  return opening_balance() + movement() + complement() + second_movement() +
         closing_balance();
}

// The clock of the run, as RELVEX_TEST_TIME takes it.
inline constexpr std::string_view WORKED_EXAMPLE_TIME = "20240315140509";

// The eleven segments before the movements.
inline constexpr std::string_view WORKED_EXAMPLE_HEAD =
    "UNB+UNOA:2+MYBANK+COMPANY+240315:1405+STATUS240315'"
    "UNH+1+FINSTA:D:96A:UN'"
    "BGM+54+240315+9'"
    "DTM+137:20240315:102'"
    "LIN+1'"
    "FII+AS+123450001100012345678:::EUR+12345:25:108+FR'"
    "RFF+ADP:20240315:1'"
    "MOA+315:10000.00:EUR'"
    "DTM+171:20240301:102'"
    "MOA+315:9500.00:EUR'"
    "DTM+171:20240315:102'";
inline constexpr std::string_view WORKED_EXAMPLE_FIRST_GROUP =
    "SEQ++1'"
    "RFF+ZZZ:PAYMENT INVOICE 12'"
    "DTM+202:20240305:102'"
    "DTM+209:20240306:102'"
    "BUS+1:ZZZ+DO:'"
    "MOA+348:250.00:EUR'";
inline constexpr std::string_view WORKED_EXAMPLE_SECOND_GROUP =
    "SEQ++2'"
    "RFF+ZZZ:TRANSFER ABROAD'"
    "DTM+202:20240312:102'"
    "DTM+209:20240312:102'"
    "BUS+1:ZZZ+IN:'"
    "MOA+348:-750.00:EUR'";
inline constexpr std::string_view WORKED_EXAMPLE_TRAILER =
    "UNT+23+1'UNZ+1+STATUS240315'";

// Both movement groups.
inline std::string worked_example_movements() {
  return std::string(WORKED_EXAMPLE_FIRST_GROUP) +
         std::string(WORKED_EXAMPLE_SECOND_GROUP);
}

// The whole interchange.
inline std::string worked_example_interchange() {
  return std::string(WORKED_EXAMPLE_HEAD) + worked_example_movements() +
         std::string(WORKED_EXAMPLE_TRAILER);
}

}  // namespace relvex::testing

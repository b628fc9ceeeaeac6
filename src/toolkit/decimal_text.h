// Exact decimal text of an amount held in minor units: the one writing of
// amount text that every output and every message shares.
#pragma once

#include <cstdint>
#include <string>

namespace afb120 {

// Appends the decimal text of minor / 10^decimals to out: "-" for a negative
// value, at least one digit before the mark, exactly `decimals` digits after
// it and no mark for 0 decimals ("-1234.56", "0.05", "12"). A negative
// decimals counts as 0. Every int64 value, the most negative included, is
// written exactly.
void append_decimal_text(std::string& out, std::int64_t minor, int decimals,
                         char decimal_mark = '.');

}  // namespace afb120

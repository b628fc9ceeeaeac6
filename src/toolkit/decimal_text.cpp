// Exact decimal text of amounts held in minor units.
#include "toolkit/decimal_text.h"

#include <algorithm>
#include <array>

namespace afb120 {

void append_decimal_text(std::string& out, std::int64_t minor, int decimals,
                         char decimal_mark) {
  // Through unsigned arithmetic, so that the most negative value has a
  // magnitude too.
  const auto bits = static_cast<std::uint64_t>(minor);
  std::uint64_t magnitude = minor < 0 ? 0 - bits : bits;
  const auto places = static_cast<std::size_t>(std::max(decimals, 0));
  std::array<char, 20> digits{};  // 2^64 has 20 digits
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (minor < 0) out.push_back('-');
  // One digit before the mark at least: 5 with two decimals is "0.05".
  const std::size_t width = std::max(count, places + 1);
  for (std::size_t i = width; i-- > 0;) {
    if (i + 1 == places) out.push_back(decimal_mark);
    out.push_back(i < count ? digits[i] : '0');
  }
}

}  // namespace afb120

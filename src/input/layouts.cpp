// SPDX-License-Identifier: MIT
// Field extraction through the layout tables.
#include "input/layouts.h"

#include <algorithm>
#include <cstring>

namespace relvex {

namespace {

// The tables by selector, so that a lookup is one load that extract_field
// can take inline: it runs six times for every movement.
constexpr std::array<std::span<const FieldDef>, 8> LAYOUTS{{
    {},
    LAYOUT_01,
    {},
    {},
    LAYOUT_04,
    LAYOUT_05,
    {},
    LAYOUT_07,
}};

}  // namespace

std::span<const FieldDef> layout_for(std::int32_t selector) {
  return selector >= 0 && selector < static_cast<std::int32_t>(LAYOUTS.size())
             ? LAYOUTS[static_cast<std::size_t>(selector)]
             : std::span<const FieldDef>{};
}

int extract_field(const char* record, std::int32_t selector,
                  std::int32_t field_number, char* destination,
                  std::int32_t* capacity) {
  const std::span<const FieldDef> table = layout_for(selector);
  if (table.empty() || field_number < 1 || field_number > table[0].start ||
      *capacity < 0) {
    return -1;
  }
  const FieldDef& field = table[static_cast<std::size_t>(field_number)];
  const std::int32_t count = std::min(*capacity, field.length);
  std::memcpy(destination, record + (field.start - 1),
              static_cast<std::size_t>(count));
  *capacity = count;
  return 0;
}

}  // namespace relvex

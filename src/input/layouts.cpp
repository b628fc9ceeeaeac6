// Field extraction through the layout tables.
#include "input/layouts.h"

#include <algorithm>
#include <cstring>

namespace relvex {

std::span<const FieldDef> layout_for(std::int32_t selector) {
  switch (selector) {
    case 1: return LAYOUT_01;
    case 4: return LAYOUT_04;
    case 5: return LAYOUT_05;
    case 7: return LAYOUT_07;
    default: return {};
  }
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

// SPDX-License-Identifier: MIT
// The record builder's one out-of-line piece.
#include "support/records.h"

namespace relvex::testing {

std::string put(std::string record, std::size_t position,
                std::string_view text) {
  record.replace(position - 1, text.size(), text);
  return record;
}

}  // namespace relvex::testing

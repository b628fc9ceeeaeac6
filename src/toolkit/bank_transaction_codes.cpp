// SPDX-License-Identifier: MIT
// Lookup in the CFONB to ISO bank transaction code table, through an index
// built at compile time: one step an entry, whatever the table's length.
#include "toolkit/bank_transaction_codes.h"

#include <cstdint>

namespace afb120 {
namespace {

// The place of a CFONB code among CFONB_CODE_COUNT, or -1 for another.
constexpr int code_slot(char first, char second) {
  const bool digit = second >= '0' && second <= '9';
  if (first >= '0' && first <= '9' && digit) {
    const int value = (first - '0') * 10 + (second - '0');
    return value >= 1 ? value - 1 : -1;
  }
  const int index = second - '1';
  if (first == 'A' && index >= 0 && index < 6) return 99 + index;
  if (first == 'B' && index >= 0 && index < 6) return 105 + index;
  if (first == 'C' && index >= 0 && index < 5) return 111 + index;
  return -1;
}

// For each code and sign (credit 0, debit 1), its row; -1 for none, -2 for
// a code and sign that two rows claim.
struct CodeIndex {
  std::array<std::int16_t, CFONB_CODE_COUNT * 2> rows{};
};

constexpr CodeIndex build_index() {
  CodeIndex index;
  for (std::int16_t& row : index.rows) row = -1;
  for (std::size_t i = 0; i < CFONB_DOMAIN_CODES.size(); ++i) {
    const DomainCode& row = CFONB_DOMAIN_CODES[i];
    const int slot = code_slot(row.cfonb[0], row.cfonb[1]);
    if (slot < 0) {  // not a CFONB code: refused below
      for (std::int16_t& place : index.rows) place = -1;
      return index;
    }
    for (int sign = 0; sign < 2; ++sign) {
      const char direction = sign == 0 ? 'C' : 'D';
      if (row.direction != '*' && row.direction != direction) continue;
      std::int16_t& place =
          index.rows[static_cast<std::size_t>(slot * 2 + sign)];
      place = place == -1 ? static_cast<std::int16_t>(i) : std::int16_t{-2};
    }
  }
  return index;
}

constexpr CodeIndex INDEX = build_index();

// Every code has exactly one row for each sign, every row two characters.
static_assert([] {
  for (const DomainCode& row : CFONB_DOMAIN_CODES) {
    if (row.cfonb.size() != 2) return false;
  }
  for (const std::int16_t row : INDEX.rows) {
    if (row < 0) return false;
  }
  return true;
}());

}  // namespace

const DomainCode* find_domain_code(std::string_view cfonb, bool credit) {
  if (cfonb.size() != 2) return nullptr;  // every code has two characters
  const int slot = code_slot(cfonb[0], cfonb[1]);
  if (slot < 0) return nullptr;
  const std::int16_t row =
      INDEX.rows[static_cast<std::size_t>(slot * 2 + (credit ? 0 : 1))];
  return &CFONB_DOMAIN_CODES[static_cast<std::size_t>(row)];
}

}  // namespace afb120

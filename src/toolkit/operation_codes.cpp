// SPDX-License-Identifier: MIT
// Lookup in the operation code table: one index per possible code, built at
// compile time, since every movement of a statement asks.
#include "toolkit/operation_codes.h"

namespace afb120 {
namespace {

// Codes are two digits or capitals: 36 x 36 places.
constexpr int code_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

constexpr int code_place(std::string_view code) {
  if (code.size() != 2) return -1;
  const int high = code_digit(code[0]);
  const int low = code_digit(code[1]);
  return high < 0 || low < 0 ? -1 : high * 36 + low;
}

constexpr std::size_t NONE = OPERATION_CODES.size();

// The row of every place, NONE where there is no row.
constexpr std::array<std::uint8_t, 36 * 36> ROW_OF = [] {
  std::array<std::uint8_t, 36 * 36> rows{};
  for (auto& row : rows) row = static_cast<std::uint8_t>(NONE);
  for (std::size_t i = 0; i < OPERATION_CODES.size(); ++i) {
    rows[static_cast<std::size_t>(code_place(OPERATION_CODES[i].cfonb))] =
        static_cast<std::uint8_t>(i);
  }
  return rows;
}();

// Every row has a code of its own, each TRNTYPE is one readers know, and a
// row has the report's two labels or neither, so that a French report never
// says less than an English one.
constexpr bool is_trntype(std::string_view type) {
  for (std::string_view known :
       {"CREDIT", "DEBIT", "INT", "DIV", "FEE", "SRVCHG", "DEP", "ATM", "POS",
        "XFER", "CHECK", "PAYMENT", "CASH", "DIRECTDEP", "DIRECTDEBIT",
        "REPEATPMT", "OTHER"}) {
    if (type == known) return true;
  }
  return false;
}
static_assert([] {
  std::array<bool, 36 * 36> seen{};
  for (const OperationCode& row : OPERATION_CODES) {
    const int place = code_place(row.cfonb);
    if (place < 0 || seen[static_cast<std::size_t>(place)]) return false;
    seen[static_cast<std::size_t>(place)] = true;
    if (row.swift.size() != 3 || !is_trntype(row.ofx_credit) ||
        !is_trntype(row.ofx_debit) ||
        row.label_en.empty() != row.label_fr.empty()) {
      return false;
    }
  }
  return true;
}());

}  // namespace

const OperationCode* find_operation_code(std::string_view cfonb) {
  const int place = code_place(cfonb);
  if (place < 0) return nullptr;
  const std::size_t row = ROW_OF[static_cast<std::size_t>(place)];
  return row == NONE ? nullptr : &OPERATION_CODES[row];
}

std::string_view mt940_transaction_type(std::string_view cfonb) {
  const OperationCode* row = find_operation_code(cfonb);
  return row == nullptr ? "MSC" : row->swift;
}

std::string_view ofx_transaction_type(std::string_view cfonb, bool credit) {
  const OperationCode* row = find_operation_code(cfonb);
  if (row == nullptr) return credit ? "CREDIT" : "DEBIT";
  return credit ? row->ofx_credit : row->ofx_debit;
}

}  // namespace afb120

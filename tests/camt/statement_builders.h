// Statements made in the tests, field by field, for the camt.053 writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/records.h"
#include "toolkit/statement.h"

namespace afb120::testing {

// A record with the code and the account part of positions 3-32: bank
// 30004, branch 00823, account 00012345678.
inline std::string record_text(std::string_view code, std::string_view currency,
                               char decimals) {
  return relvex::testing::record_with(
      code, {{relvex::BALANCE_BANK_CODE, "30004"},
             {relvex::BALANCE_BRANCH_CODE, "00823"},
             {relvex::BALANCE_CURRENCY, std::string(currency)},
             {relvex::BALANCE_DECIMALS, std::string(1, decimals)},
             {relvex::BALANCE_ACCOUNT_NUMBER, "00012345678"}});
}

inline RecordHeader header(std::uint64_t line, std::string_view code,
                           std::string_view currency = "EUR",
                           int decimals = 2) {
  RecordHeader h;
  h.line = line;
  h.decimals_field = static_cast<char>('0' + decimals);
  h.record = record_text(code, currency, h.decimals_field);
  h.code = std::string(code);
  h.bank_code = "30004";
  h.branch_code = "00823";
  h.currency = std::string(currency);
  h.account_number = "00012345678";
  return h;
}

inline Date date(int year, int month, int day) {
  return {year, month, day, true};
}

inline Amount amount(std::int64_t minor, int decimals = 2) {
  return {minor, decimals, true};
}

// Pads to the 70 characters of a complement, as the reader hands them out.
inline Complement complement(std::uint64_t line, std::string_view qualifier,
                             std::string_view text) {
  Complement c;
  c.header = header(line, "05");
  c.qualifier = std::string(qualifier);
  c.text = std::string(text);
  c.text.resize(70, ' ');
  return c;
}

inline Movement movement(std::uint64_t line, std::string_view code,
                         std::int64_t minor, std::string_view label,
                         int decimals = 2, std::string_view currency = "EUR") {
  Movement m;
  m.header = header(line, "04", currency, decimals);
  m.operation_code = std::string(code);
  m.operation_date = date(2026, 1, 5);
  m.value_date = date(2026, 1, 6);
  m.label = std::string(label);
  m.label.resize(31, ' ');
  m.entry_number = "0000000";
  m.reference = std::string(16, ' ');
  m.amount = amount(minor, decimals);
  return m;
}

inline Balance balance(std::uint64_t line, std::string_view code,
                       std::int64_t minor, Date when, int decimals = 2,
                       std::string_view currency = "EUR") {
  Balance b;
  b.header = header(line, code, currency, decimals);
  b.date = when;
  b.amount = amount(minor, decimals);
  return b;
}

// An opening balance on 31 Dec 2025, the movements, and a closing balance
// on 31 Jan 2026, all at the given decimals and currency. Movement lines
// must be numbered by the caller.
inline Statement statement(std::int64_t opening, std::vector<Movement> moves,
                           std::int64_t closing, int decimals = 2,
                           std::string_view currency = "EUR",
                           std::uint64_t first_line = 1) {
  Statement s;
  s.opening = balance(first_line, "01", opening, date(2025, 12, 31), decimals,
                      currency);
  s.movements = std::move(moves);
  std::uint64_t last = first_line;
  for (const Movement& m : s.movements) {
    last = std::max(last, m.header.line);
    for (const Complement& c : m.complements) {
      last = std::max(last, c.header.line);
    }
  }
  s.closing =
      balance(last + 1, "07", closing, date(2026, 1, 31), decimals, currency);
  s.closed = true;
  return s;
}

}  // namespace afb120::testing

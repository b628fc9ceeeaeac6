// SPDX-License-Identifier: MIT
// The one builder of the tests' AFB 120 records: fields written by number
// through the layout tables, so that each test shows only the fields it is
// about, and the records of one account that the tests of both programs use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/layouts.h"

namespace relvex::testing {

// Fields by number in the layout of the record's code, each with its text.
using Fields = std::vector<std::pair<int, std::string>>;

// record with field `number` of the layout of its code replaced by value,
// padded with spaces to the field's length. Codes other than "04", "05" and
// "07" are laid out as "01". A value longer than its field is an error in
// the test.
inline std::string with_field(std::string record, int number,
                              std::string_view value) {
  const std::string_view code = std::string_view(record).substr(0, 2);
  const int selector = code == "04"   ? 4
                       : code == "05" ? 5
                       : code == "07" ? 7
                                      : 1;
  const auto table = layout_for(selector);
  if (number < 1 || static_cast<std::size_t>(number) >= table.size()) {
    throw std::invalid_argument("no such field");
  }
  const FieldDef& field = table[static_cast<std::size_t>(number)];
  const auto length = static_cast<std::size_t>(field.length);
  if (value.size() > length) {
    throw std::invalid_argument("value longer than its field");
  }
  std::string padded(value);
  padded.resize(length, ' ');
  record.replace(static_cast<std::size_t>(field.start - 1), length, padded);
  return record;
}

// A record of 120 spaces with its code in positions 1-2 and each field
// written over it in turn (so a later field of the same number replaces an
// earlier one).
inline std::string record_with(std::string_view code,
                               const Fields& fields = {}) {
  std::string record(AFB_RECORD_LENGTH, ' ');
  record.replace(0, code.size(), code);
  for (const auto& [number, value] : fields) {
    record = with_field(std::move(record), number, value);
  }
  return record;
}

// fields followed by changes, which replace fields of the same number.
inline Fields with_changes(Fields fields, const Fields& changes) {
  fields.insert(fields.end(), changes.begin(), changes.end());
  return fields;
}

// record with text written from 1-based position on, over whatever field
// lies there: for the faults that no field can show.
// Out of line: inlined into a test, GCC 12 at -O3 sees false overlaps and
// bounds in the copy (-Wrestrict, -Warray-bounds).
[[nodiscard]] std::string put(std::string record, std::size_t position,
                              std::string_view text);

// The records back to back (raw) or each followed by line_end.
inline std::string file_of(const std::vector<std::string>& records,
                           std::string_view line_end = "") {
  std::string bytes;
  for (const std::string& record : records) {
    bytes += record;
    bytes += line_end;
  }
  return bytes;
}

// text without the spaces at its end.
inline std::string_view trim(std::string_view text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// How many times what occurs in text (overlapping occurrences counted).
inline std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The account of the worked example, in the fields that every record of the
// four layouts holds at the same numbers: bank 12345, branch 00011, EUR,
// 2 decimals, account 00012345678.
inline Fields account_fields() {
  return {{BALANCE_BANK_CODE, "12345"},
          {BALANCE_BRANCH_CODE, "00011"},
          {BALANCE_CURRENCY, "EUR"},
          {BALANCE_DECIMALS, "2"},
          {BALANCE_ACCOUNT_NUMBER, "00012345678"}};
}

// The records of the worked example (examples/statement.afb); changes
// replace its fields.

// Opening balance 10000.00 on 1 March 2024.
inline std::string opening_balance(const Fields& changes = {}) {
  return record_with(
      "01", with_changes(with_changes(account_fields(),
                                      {{BALANCE_DATE, "010324"},
                                       {BALANCE_AMOUNT, "0000000100000{"}}),
                         changes));
}

// Closing balance 9500.00 on 15 March 2024.
inline std::string closing_balance(const Fields& changes = {}) {
  return record_with(
      "07", with_changes(with_changes(account_fields(),
                                      {{BALANCE_DATE, "150324"},
                                       {BALANCE_AMOUNT, "0000000095000{"}}),
                         changes));
}

// The internal operation code and the entry number, which relvex reads
// nowhere.
inline constexpr int MOVEMENT_INTERNAL_CODE = 3;
inline constexpr int MOVEMENT_ENTRY_NUMBER = 15;

// The first movement: operation 05 on 5 March, value 6 March, PAYMENT
// INVOICE 12, 250.00.
inline std::string movement(const Fields& changes = {}) {
  return record_with(
      "04", with_changes(with_changes(account_fields(),
                                      {{MOVEMENT_INTERNAL_CODE, "0000"},
                                       {MOVEMENT_OPERATION_CODE, "05"},
                                       {MOVEMENT_OPERATION_DATE, "050324"},
                                       {MOVEMENT_VALUE_DATE, "060324"},
                                       {MOVEMENT_LABEL, "PAYMENT INVOICE 12"},
                                       {MOVEMENT_ENTRY_NUMBER, "0000001"},
                                       {MOVEMENT_AMOUNT, "0000000002500{"}}),
                         changes));
}

// The second movement: operation 43 on 12 March, TRANSFER ABROAD, -750.00.
inline std::string second_movement(const Fields& changes = {}) {
  return movement(with_changes({{MOVEMENT_OPERATION_CODE, "43"},
                                {MOVEMENT_OPERATION_DATE, "120324"},
                                {MOVEMENT_VALUE_DATE, "120324"},
                                {MOVEMENT_LABEL, "TRANSFER ABROAD"},
                                {MOVEMENT_AMOUNT, "0000000007500}"}},
                               changes));
}

// The complement of the first movement: qualifier LIB, INVOICE 12 OF 29
// FEBRUARY 2024.
inline std::string complement(const Fields& changes = {}) {
  return record_with(
      "05",
      with_changes(
          with_changes(account_fields(),
                       {{MOVEMENT_OPERATION_CODE, "05"},
                        {MOVEMENT_OPERATION_DATE, "050324"},
                        {COMPLEMENT_QUALIFIER, "LIB"},
                        {COMPLEMENT_TEXT, "INVOICE 12 OF 29 FEBRUARY 2024"}}),
          changes));
}

}  // namespace relvex::testing

// The same account's records as afb120's tests write them: each with the
// account, the values given in the call.
namespace afb120::testing {

using relvex::testing::file_of;
using relvex::testing::put;
using relvex::testing::trim;
using relvex::testing::with_field;

// A record of the code with the account and nothing else.
inline std::string account_record(std::string_view code) {
  return relvex::testing::record_with(code, relvex::testing::account_fields());
}

inline std::string balance_record(std::string_view code,
                                  std::string_view amount,
                                  std::string_view date) {
  return relvex::testing::record_with(
      code, relvex::testing::with_changes(
                relvex::testing::account_fields(),
                {{relvex::BALANCE_DATE, std::string(date)},
                 {relvex::BALANCE_AMOUNT, std::string(amount)}}));
}

inline std::string opening(std::string_view amount,
                           std::string_view date = "010324") {
  return balance_record("01", amount, date);
}

inline std::string closing(std::string_view amount,
                           std::string_view date = "150324") {
  return balance_record("07", amount, date);
}

// Operation and value on date, entry number 0000001.
inline std::string movement(std::string_view amount,
                            std::string_view label = "PAYMENT",
                            std::string_view operation_code = "05",
                            std::string_view date = "050324") {
  return relvex::testing::record_with(
      "04", relvex::testing::with_changes(
                relvex::testing::account_fields(),
                {{relvex::MOVEMENT_OPERATION_CODE, std::string(operation_code)},
                 {relvex::MOVEMENT_OPERATION_DATE, std::string(date)},
                 {relvex::MOVEMENT_VALUE_DATE, std::string(date)},
                 {relvex::MOVEMENT_LABEL, std::string(label)},
                 {relvex::testing::MOVEMENT_ENTRY_NUMBER, "0000001"},
                 {relvex::MOVEMENT_AMOUNT, std::string(amount)}}));
}

inline std::string complement(std::string_view qualifier,
                              std::string_view text) {
  return relvex::testing::record_with(
      "05", relvex::testing::with_changes(
                relvex::testing::account_fields(),
                {{relvex::MOVEMENT_OPERATION_DATE, "050324"},
                 {relvex::COMPLEMENT_QUALIFIER, std::string(qualifier)},
                 {relvex::COMPLEMENT_TEXT, std::string(text)}}));
}

// A sound statement: 10000.00, +250.00 (with a complement), -750.00,
// 9500.00.
inline std::vector<std::string> sound_statement() {
  return {opening("0000000100000{"), movement("0000000002500{", "PAYMENT"),
          complement("LIB", "INVOICE 12"), movement("0000000007500}", "FEE"),
          closing("0000000095000{")};
}

}  // namespace afb120::testing

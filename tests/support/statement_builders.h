// SPDX-License-Identifier: MIT
// Statements made in the tests, field by field, for the camt.053 writer. Each
// is written out as the records of a file and read back through the
// toolkit's reader, so that the writer sees statements as it does in a run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>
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

// What a record carries in positions 1-32; record is the text the fields
// below are written over, so that other positions can be set in it.
struct RecordHeader {
  std::uint64_t line = 0;
  std::string record;
  std::string code;
  std::string bank_code;
  std::string branch_code;
  std::string currency;
  char decimals_field = ' ';
  std::string account_number;
};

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

struct ComplementRecord {
  RecordHeader header;
  std::string qualifier;  // positions 46-48
  std::string text;       // positions 49-118
};

struct MovementRecords {
  RecordHeader header;
  std::string operation_code;  // positions 33-34
  Date operation_date;         // 35-40; invalid: blank
  Date value_date;             // 43-48; invalid: blank
  std::string label;           // 49-79
  std::string entry_number;    // 82-88
  std::string reference;       // 105-120
  Amount amount;               // 91-104; invalid: blank
  std::vector<ComplementRecord> complements;
};

struct BalanceRecord {
  RecordHeader header;
  Date date;      // 35-40; invalid: blank
  Amount amount;  // 91-104; invalid: blank
};

// The fields of one record written over its text.
inline std::string put_at(std::string record, std::size_t position,
                          std::string_view text) {
  record.replace(position - 1, text.size(), text);
  return record;
}

inline std::string ddmmyy(const Date& when) {
  if (!when.valid) return "      ";
  const int yy = when.year % 100;
  std::string text(6, '0');
  text[0] = static_cast<char>('0' + when.day / 10);
  text[1] = static_cast<char>('0' + when.day % 10);
  text[2] = static_cast<char>('0' + when.month / 10);
  text[3] = static_cast<char>('0' + when.month % 10);
  text[4] = static_cast<char>('0' + yy / 10);
  text[5] = static_cast<char>('0' + yy % 10);
  return text;
}

// 13 digits and the sign character that carries the last digit.
inline std::string afb_amount(const Amount& value) {
  if (!value.valid) return std::string(14, ' ');
  const bool negative = value.minor < 0 || value.negative;  // "-0" too
  std::string digits = std::to_string(negative ? -value.minor : value.minor);
  if (digits.size() > 14) throw std::logic_error("amount past 14 digits");
  digits.insert(0, 14 - digits.size(), '0');
  const int last = digits.back() - '0';
  digits.back() = last == 0
                      ? (negative ? '}' : '{')
                      : static_cast<char>((negative ? 'J' : 'A') + last - 1);
  return digits;
}

inline std::string header_text(const RecordHeader& h) {
  std::string record = h.record;
  record = put_at(record, 1, h.code);
  record = put_at(record, 3, h.bank_code);
  record = put_at(record, 12, h.branch_code);
  record = put_at(record, 17, h.currency);
  record[19] = h.decimals_field;
  record = put_at(record, 22, h.account_number);
  return record;
}

inline std::string balance_text(const BalanceRecord& b) {
  std::string record = header_text(b.header);
  record = put_at(record, 35, ddmmyy(b.date));
  return put_at(record, 91, afb_amount(b.amount));
}

inline std::string movement_text(const MovementRecords& m) {
  std::string record = header_text(m.header);
  record = put_at(record, 33, m.operation_code);
  record = put_at(record, 35, ddmmyy(m.operation_date));
  record = put_at(record, 43, ddmmyy(m.value_date));
  record = put_at(record, 49, m.label.substr(0, 31));
  record = put_at(record, 82, m.entry_number.substr(0, 7));
  record = put_at(record, 91, afb_amount(m.amount));
  return put_at(record, 105, m.reference.substr(0, 16));
}

inline std::string complement_text(const ComplementRecord& c) {
  std::string record = header_text(c.header);
  record = put_at(record, 46, c.qualifier.substr(0, 3));
  return put_at(record, 49, c.text.substr(0, 70));
}

// The files that statements were read from, kept for the whole test run:
// the statements view them.
inline std::deque<StatementFile>& read_files() {
  static std::deque<StatementFile> files;
  return files;
}

struct StatementRecords {
  BalanceRecord opening;
  std::vector<MovementRecords> movements;
  BalanceRecord closing;
  bool closed = true;  // false: no closing record

  // The records as lines, each at its line number (blank lines between),
  // read back through the toolkit's reader.
  operator Statement() const {  // NOLINT: the builders' whole point
    std::string bytes;
    std::uint64_t line = 0;
    auto add = [&](std::uint64_t at, const std::string& record) {
      if (at <= line) throw std::logic_error("records out of line order");
      bytes.append(at - line - 1, '\n');
      bytes += record;
      bytes += '\n';
      line = at;
    };
    add(opening.header.line, balance_text(opening));
    for (const MovementRecords& m : movements) {
      add(m.header.line, movement_text(m));
      for (const ComplementRecord& c : m.complements) {
        add(c.header.line, complement_text(c));
      }
    }
    if (closed) add(closing.header.line, balance_text(closing));
    read_files().push_back(read_statement_file(std::move(bytes)));
    const StatementFile& file = read_files().back();
    if (file.statements.size() != 1) {
      throw std::logic_error("the records make no single statement");
    }
    return file.statements[0];
  }
};

// Pads to the 70 characters of a complement, as the reader hands them out.
inline ComplementRecord complement(std::uint64_t line,
                                   std::string_view qualifier,
                                   std::string_view text) {
  ComplementRecord c;
  c.header = header(line, "05");
  c.qualifier = std::string(qualifier);
  c.text = std::string(text);
  c.text.resize(70, ' ');
  return c;
}

inline MovementRecords movement(std::uint64_t line, std::string_view code,
                                std::int64_t minor, std::string_view label,
                                int decimals = 2,
                                std::string_view currency = "EUR") {
  MovementRecords m;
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

inline BalanceRecord balance(std::uint64_t line, std::string_view code,
                             std::int64_t minor, Date when, int decimals = 2,
                             std::string_view currency = "EUR") {
  BalanceRecord b;
  b.header = header(line, code, currency, decimals);
  b.date = when;
  b.amount = amount(minor, decimals);
  return b;
}

// An opening balance on 31 Dec 2025, the movements, and a closing balance
// on 31 Jan 2026, all at the given decimals and currency. Movement lines
// must be numbered by the caller.
inline StatementRecords statement(std::int64_t opening,
                                  std::vector<MovementRecords> moves,
                                  std::int64_t closing, int decimals = 2,
                                  std::string_view currency = "EUR",
                                  std::uint64_t first_line = 1) {
  StatementRecords s;
  s.opening = balance(first_line, "01", opening, date(2025, 12, 31), decimals,
                      currency);
  s.movements = std::move(moves);
  std::uint64_t last = first_line;
  for (const MovementRecords& m : s.movements) {
    last = std::max(last, m.header.line);
    for (const ComplementRecord& c : m.complements) {
      last = std::max(last, c.header.line);
    }
  }
  s.closing =
      balance(last + 1, "07", closing, date(2026, 1, 31), decimals, currency);
  s.closed = true;
  return s;
}

}  // namespace afb120::testing

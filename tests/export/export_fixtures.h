// SPDX-License-Identifier: MIT
// Statements for the MT940 and OFX tests, made from the shared record
// builders and read back through the toolkit's reader, as a run reads them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "support/records.h"
#include "support/statement_files.h"
#include "toolkit/statement.h"

namespace afb120::testing {

// The file read from records (lines ended by LF), kept for the whole test
// run since statements view it.
inline const StatementFile& read_records(
    const std::vector<std::string>& records) {
  static std::deque<StatementFile> files;
  files.push_back(read_statement_file(file_of(records, "\n")));
  return files.back();
}

// 14 characters: 13 digits and the sign character that holds the last.
inline std::string afb_amount(std::int64_t minor) {
  const bool negative = minor < 0;
  std::string digits = std::to_string(negative ? -minor : minor);
  digits.insert(0, 14 - digits.size(), '0');
  const int last = digits.back() - '0';
  digits.back() = last == 0
                      ? (negative ? '}' : '{')
                      : static_cast<char>((negative ? 'J' : 'A') + last - 1);
  return digits;
}

// DDMMYY of a day of 2024 counted from 1 January (0).
inline std::string day_of_2024(int day) {
  static constexpr int LENGTHS[] = {31, 29, 31, 30, 31, 30,
                                    31, 31, 30, 31, 30, 31};
  int month = 0;
  while (day >= LENGTHS[month]) day -= LENGTHS[month++];
  std::string text(6, '0');
  const int d = day + 1;
  const int m = month + 1;
  text[0] = static_cast<char>('0' + d / 10);
  text[1] = static_cast<char>('0' + d % 10);
  text[2] = static_cast<char>('0' + m / 10);
  text[3] = static_cast<char>('0' + m % 10);
  text[4] = '2';
  text[5] = '4';
  return text;
}

// A movement with its own reference and entry number.
inline std::string movement_with(std::int64_t minor, std::string_view label,
                                 std::string_view code, std::string_view date,
                                 std::string_view reference = "",
                                 std::string_view entry = "0000000") {
  std::string record = movement(afb_amount(minor), label, code, date);
  record = with_field(record, relvex::MOVEMENT_REFERENCE, reference);
  return with_field(record, relvex::testing::MOVEMENT_ENTRY_NUMBER, entry);
}

// The statement that tests the X set: labels with é ' + ? { } and lines
// that would start with ':' or '-', complements past 65 characters.
inline std::vector<std::string> hard_statement_records() {
  return {
      opening(afb_amount(100000)),
      movement_with(12345, "VIR {ACME} L'\xC9T\xC9+?", "05", "050324",
                    "REF/A//B", "E/1"),
      complement("NPY",
                 "SOCI\xC9T\xC9 G\xC9N\xC9RALE D'\xC9QUIPEMENT "
                 "{PARIS} + ANNEXES ? ET FILIALES"),
      complement("LCC",
                 "FACTURE 2024-001 :62F:C240101EUR0,00 -} AVOIR "
                 "-RETOUR {A} 'B' +C ?D"),
      complement("LC2",
                 " :20:X - -- : PI\xC8"
                 "CES JOINTES \xC0\xC7\xC8 "
                 "OEUVRE"),
      movement_with(-2345, "-ANNULATION", "12", "060324"),
      complement("LIB", ":86:DEUX POINTS EN TETE"),
      movement_with(-10000, ":61:FAUX DEBUT", "ZZ", "070324"),
      closing(afb_amount(100000), "150324"),
  };
}

// A deterministic mix of statements: two accounts, their statements one a
// day, each balance the one before it, movements of many codes and both
// signs, some with complements.
inline std::vector<std::string> generated_records(int statements, int movements,
                                                  std::uint32_t seed) {
  std::uint32_t state = seed;
  auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  constexpr std::string_view CODES[] = {"01", "02", "05", "06", "11", "29",
                                        "43", "62", "B1", "A1", "ZZ", "99"};
  constexpr std::string_view LABELS[] = {
      "VIR SEPA ACME", "CB CARREFOUR", "CHEQUE 1234567", "PRLV EDF",
      "FRAIS TENUE",   "RETRAIT DAB",  "INTERETS",       "REMISE CHQ 8"};
  std::vector<std::string> records;
  std::int64_t balances[2] = {1'000'000, -50'000};
  int days[2] = {10, 10};
  for (int s = 0; s < statements; ++s) {
    const int a = s % 2;
    const std::string_view account = a == 0 ? "00012345678" : "00098765432";
    const std::string open_date = day_of_2024(days[a]);
    const std::string close_date = day_of_2024(++days[a]);
    records.push_back(
        in_account(opening(afb_amount(balances[a]), open_date), account));
    for (int m = 0; m < movements; ++m) {
      std::int64_t minor = static_cast<std::int64_t>(next(5'000'000)) + 1;
      if (next(3) != 0) minor = -minor;
      const std::string_view code = CODES[next(std::size(CODES))];
      const std::string label = std::string(LABELS[next(std::size(LABELS))]) +
                                " " + std::to_string(next(1000));
      // Value dates the day before the operation's, so that a reader
      // that swaps the two is seen.
      records.push_back(in_account(
          with_field(
              movement_with(minor, label, code, close_date,
                            next(2) == 0 ? std::string()
                                         : std::string("R").append(
                                               std::to_string(next(99999))),
                            std::string("00").append(
                                std::to_string(10000 + next(89999)))),
              relvex::MOVEMENT_VALUE_DATE, open_date),
          account));
      if (next(3) == 0) {
        records.push_back(
            in_account(complement(minor < 0 ? "NBE" : "NPY",
                                  "PARTY " + std::to_string(next(100))),
                       account));
      }
      if (next(4) == 0) {
        records.push_back(in_account(
            complement("LCC", "REMITTANCE TEXT OF THE PAYMENT NUMBER " +
                                  std::to_string(next(1000000))),
            account));
      }
      balances[a] += minor;
    }
    records.push_back(
        in_account(closing(afb_amount(balances[a]), close_date), account));
  }
  return records;
}

}  // namespace afb120::testing

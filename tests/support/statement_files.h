// SPDX-License-Identifier: MIT
// Statement files built from the shared records: read by the toolkit's
// tests and by the tests of every program that must take the same files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/records.h"

namespace afb120::testing {

// record of another account number; the bank and branch stay.
inline std::string in_account(const std::string& record,
                              std::string_view account) {
  return with_field(record, relvex::BALANCE_ACCOUNT_NUMBER, account);
}

// record in another currency, with its number of decimals.
inline std::string in_currency(const std::string& record,
                               std::string_view currency,
                               std::string_view decimals) {
  return with_field(with_field(record, relvex::BALANCE_CURRENCY, currency),
                    relvex::BALANCE_DECIMALS, decimals);
}

// A sound file of three statements (two accounts) with blank lines.
inline std::string multi_statement_file(std::string_view end) {
  const std::string e(end);
  const auto first = sound_statement();
  std::string bytes = file_of(first, end) + e;
  bytes += file_of({opening("0000000095000{", "150324"),
                    movement("0000000001000A", "SALARY", "45", "160324"),
                    closing("0000000096000A", "160324")},
                   end);
  bytes += e + e;
  bytes += file_of({in_account(opening("0000000000000{"), "00000000001"),
                    in_account(closing("0000000000000{"), "00000000001")},
                   end);
  return bytes;
}

// Two days of one account, then a JPY account (no decimals) and a TND
// account (three), with blank lines between statements. The TND statement
// does not reconcile: line 15 is an error.
inline std::vector<std::string> several_accounts_lines() {
  const std::string open = opening("0000000100000{");  // 10000.00
  auto jpy = [](const std::string& record) {
    return in_account(in_currency(record, "JPY", "0"), "00012345679");
  };
  auto tnd = [](const std::string& record) {
    return in_account(in_currency(record, "TND", "3"), "00000000777");
  };
  return {
      open,
      movement("0000000002500{", "PAYMENT"),
      complement("NPY", "ACME"),
      complement("LIB", "INVOICE 12"),
      closing("0000000102500{", "020324"),
      "",
      opening("0000000102500{", "020324"),
      closing("0000000102500{", "030324"),
      "",
      jpy(opening("0000000001500{")),
      jpy(movement("0000000000050}", "CARD")),
      jpy(closing("0000000001450{")),
      tnd(opening("0000000001234E")),
      tnd(movement("0000000000001A")),
      tnd(closing("0000000001234F")),
  };
}

// Two errors: a statement whose movement of 250.00 does not reconcile
// (line 3), a sound one, and an opening balance that no closing one follows
// (line 6).
inline std::vector<std::string> unreconciled_then_unclosed() {
  // Each statement opens the day the one before it closes.
  return {
      opening("0000000100000{"),           movement("0000000002500{"),
      closing("0000000100000{"),           opening("0000000100000{", "150324"),
      closing("0000000100000{", "160324"), opening("0000000100000{", "160324")};
}

// One movement of 0.00 carrying a complement of each CFONB qualifier, in
// the CFONB list's order; balances of 10000.00.
inline std::vector<std::string> every_qualifier_records() {
  std::vector<std::string> records{opening("0000000100000{"),
                                   movement("0000000000000{")};
  for (std::string_view q :
       {"LIB", "NPY", "IPY", "NBE", "IBE", "NPO", "IPO", "NBU", "IBU", "LCC",
        "LC2", "LCS", "RCN", "REF", "MMO", "CBE", "CPY", "RUM"}) {
    records.push_back(complement(q, "TEXT OF " + std::string(q)));
  }
  records.push_back(closing("0000000100000{"));
  return records;
}

// A sound JPY statement (no decimals), then a sound TND one (three).
inline std::vector<std::string> decimals_records() {
  return {
      in_currency(opening("0000000001500{"), "JPY", "0"),
      in_currency(movement("0000000000050}"), "JPY", "0"),
      in_currency(closing("0000000001450{"), "JPY", "0"),
      in_currency(opening("0000000001234E"), "TND", "3"),
      in_currency(movement("0000000000001A"), "TND", "3"),
      in_currency(closing("0000000001235F"), "TND", "3"),
  };
}

}  // namespace afb120::testing

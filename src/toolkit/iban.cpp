// SPDX-License-Identifier: MIT
// RIB key and IBAN check digits, both remainders by 97 taken digit by digit so
// that no number outgrows 64 bits.
#include "toolkit/iban.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace afb120 {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// The RIB's own letter table: A and J are 1, B K S are 2, ... I R Z are 9.
// It skips a digit between R and S, so it is not (letter - 'A') % 9 + 1.
int rib_letter_digit(char c) {
  if (c <= 'I') return c - 'A' + 1;
  if (c <= 'R') return c - 'J' + 1;
  return c - 'S' + 2;
}

std::int64_t number_of(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Remainder by 97 of the text read as one number, each capital standing for
// the two digits 10 (A) to 35 (Z).
int mod97_of_alphanumeric(std::string_view text) {
  int remainder = 0;
  for (char c : text) {
    if (is_digit(c)) {
      remainder = (remainder * 10 + (c - '0')) % 97;
    } else {
      remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
    }
  }
  return remainder;
}

}  // namespace

int rib_key(std::string_view bank, std::string_view branch,
            std::string_view account) {
  if (bank.size() != 5 || branch.size() != 5 || account.size() != 11) {
    return -1;
  }
  if (!all_digits(bank) || !all_digits(branch)) return -1;
  std::int64_t converted = 0;
  for (char c : account) {
    int digit = 0;
    if (is_digit(c)) {
      digit = c - '0';
    } else if (is_capital(c)) {
      digit = rib_letter_digit(c);
    } else {
      return -1;
    }
    converted = converted * 10 + digit;
  }
  // 10^18, 10^13 and 10^2 leave 89, 15 and 3 modulo 97: the weights of bank,
  // branch and account in the 23-digit number that 97 must divide.
  const std::int64_t sum =
      89 * number_of(bank) + 15 * number_of(branch) + 3 * converted;
  return static_cast<int>(97 - sum % 97);
}

std::string iban_from_rib(IbanCountry country, std::string_view bank,
                          std::string_view branch, std::string_view account) {
  const int key = rib_key(bank, branch, account);
  if (key < 0) return {};
  const std::string_view prefix = country == IbanCountry::Mc ? "MC" : "FR";
  std::string bban;
  bban.append(bank).append(branch).append(account);
  bban.push_back(static_cast<char>('0' + key / 10));
  bban.push_back(static_cast<char>('0' + key % 10));
  std::string rearranged = bban;
  rearranged.append(prefix).append("00");
  const int check = 98 - mod97_of_alphanumeric(rearranged);
  std::string iban(prefix);
  iban.push_back(static_cast<char>('0' + check / 10));
  iban.push_back(static_cast<char>('0' + check % 10));
  iban.append(bban);
  return iban;
}

bool iban_is_valid(std::string_view iban) {
  if (iban.size() < 5 || iban.size() > 34) return false;
  if (!is_capital(iban[0]) || !is_capital(iban[1])) return false;
  if (!is_digit(iban[2]) || !is_digit(iban[3])) return false;
  for (char c : iban.substr(4)) {
    if (!is_digit(c) && !is_capital(c)) return false;
  }
  // In place: writers check an account of every movement.
  std::array<char, 34> rearranged{};
  const std::size_t rest = iban.size() - 4;
  std::memcpy(rearranged.data(), iban.data() + 4, rest);
  std::memcpy(rearranged.data() + rest, iban.data(), 4);
  return mod97_of_alphanumeric({rearranged.data(), iban.size()}) == 1;
}

std::string account_iban(IbanCountry country, const Record& record) {
  return iban_from_rib(country, record.bank_code(), record.branch_code(),
                       record.account_number());
}

}  // namespace afb120

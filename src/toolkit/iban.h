// SPDX-License-Identifier: MIT
// French account identifiers for camt.053 and json: the RIB key of a bank,
// branch and account number, and the IBAN built from them.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/statement.h"

namespace afb120 {

// The country prefix of the IBAN: the record does not say whether an account
// is kept in France or in Monaco, which share the French BBAN layout.
enum class IbanCountry { Fr, Mc };

// The two-digit RIB key (1 to 97) of a 5-digit bank code, a 5-digit branch
// code and an 11-character account number of digits and capital letters.
// Returns -1 when a part has another length or another character.
[[nodiscard]] int rib_key(std::string_view bank, std::string_view branch,
                          std::string_view account);

// The 27-character IBAN: country, check digits, bank, branch, account, RIB
// key. Empty when rib_key refuses the parts.
[[nodiscard]] std::string iban_from_rib(IbanCountry country,
                                        std::string_view bank,
                                        std::string_view branch,
                                        std::string_view account);

// True for 5 to 34 characters of two capitals, two digits and capitals or
// digits whose MOD 97-10 check holds.
[[nodiscard]] bool iban_is_valid(std::string_view iban);

// The IBAN of the account a record names (its bank, branch and account
// number), as iban_from_rib builds it: empty when they make no RIB.
[[nodiscard]] std::string account_iban(IbanCountry country,
                                       const Record& record);

}  // namespace afb120

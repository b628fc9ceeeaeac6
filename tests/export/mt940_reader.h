// SPDX-License-Identifier: MIT
// A small, strict reader of MT940 messages for the tests: every rule the
// writer must keep (the X set, CR LF, no line of text starting with ':' or
// '-', the fields' notation and lengths) is checked while reading, and the
// balances of split messages are chained back to the statement's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace afb120::testing {

struct Mt940Balance {
  char mark = ' ';             // C or D
  bool final_balance = false;  // F, not M
  std::string date;            // YYMMDD
  std::string currency;
  std::int64_t minor = 0;  // signed by the mark
  int decimals = 0;
};

struct Mt940Entry {
  std::string value_date;  // YYMMDD
  std::string entry_date;  // MMDD or empty
  std::string mark;        // C, D, RC, RD
  std::int64_t minor = 0;  // signed: D and RC negative
  int decimals = 0;
  std::string type;  // N + 3
  std::string owner_reference;
  std::string bank_reference;
  std::string details;  // the second line of :61:, empty when none
  std::vector<std::string> information;  // the lines of :86:
};

struct Mt940Message {
  std::size_t length = 0;  // every byte, the end line's CR LF included
  bool blocks = false;
  std::string reference;  // :20:
  std::string account;    // :25:
  std::string number;     // :28C: before '/'
  std::string sequence;   // after '/', empty when none
  Mt940Balance opening;
  std::vector<Mt940Entry> entries;
  Mt940Balance closing;
};

struct Mt940Read {
  std::vector<Mt940Message> messages;
  std::string error;  // empty when the whole text is sound
};

// Reads every message of text; stops at the first fault, in error.
[[nodiscard]] Mt940Read read_mt940(std::string_view text);

// One statement summed back from its messages.
struct Mt940Statement {
  std::string reference;
  std::string account;
  Mt940Balance opening;
  Mt940Balance closing;
  std::vector<Mt940Entry> entries;
};

// Joins sequenced messages into statements: the parts of one statement
// share :20:, :25: and :28C:'s number, are sequenced 1, 2, ... with 60F
// first and 62F last, each part's 60M equals the 62M before it, and every
// part's opening plus its entries is its closing. error says which rule
// failed.
struct Mt940Statements {
  std::vector<Mt940Statement> statements;
  std::string error;
};
[[nodiscard]] Mt940Statements join_mt940(const std::vector<Mt940Message>& all);

}  // namespace afb120::testing

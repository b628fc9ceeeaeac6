// SPDX-License-Identifier: MIT
// Small statements that reach every step of the conversion: the fuzzing
// target's seed corpus, and in the ordinary tests a first run of the checks
// the fuzzer asserts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/records.h"
#include "support/worked_example.h"

namespace relvex::hostile {

struct Seed {
  std::string name;
  std::string bytes;
};

// 700 movements: an interchange longer than the writer's 64 KiB buffer, in
// a statement that reconciles (10000.00 and 700 times 250.00).
inline std::string past_the_writer_buffer() {
  using namespace relvex::testing;
  std::string text = opening_balance();
  for (int i = 0; i < 700; ++i) text += movement();
  return text + closing_balance({{BALANCE_AMOUNT, "0000018500000{"}});
}

inline std::vector<Seed> seed_statements() {
  using namespace relvex::testing;
  const std::string open = opening_balance();
  const std::string close = closing_balance();
  const std::string extra = complement();
  return {
      {"worked-example", worked_example()},
      {"no-movement", open + close},
      {"complement-before-movement", file_of({open, extra, close})},
      {"three-complements",
       file_of({open, movement(), extra, extra, extra, close})},
      {"x4-record", file_of({open, record_with("14"), close})},
      {"17-ends-loop", file_of({open, movement(), record_with("17"), close})},
      {"service-characters",
       file_of({opening_balance({{BALANCE_ACCOUNT_NUMBER, "12'45+78:?0"},
                                 {BALANCE_CURRENCY, "E?'"}}),
                // 32 apostrophes: one more than the label holds.
                put(movement({{MOVEMENT_LABEL, std::string(31, '\'')},
                              {MOVEMENT_CURRENCY, "+:?"}}),
                    80, "'"),
                movement({{MOVEMENT_LABEL, "A?B'C+D:E\nF"}}), close})},
      {"operation-codes",
       file_of({open, movement({{MOVEMENT_OPERATION_CODE, " 4"}}),
                movement({{MOVEMENT_OPERATION_CODE, "-4"}}),
                movement({{MOVEMENT_OPERATION_CODE, "69"}}), close})},
      {"bad-movement-amount",
       file_of({open, movement({{MOVEMENT_AMOUNT, "0000000002500 "}}), close})},
      {"record-03", file_of({open, movement(), record_with("03"), close})},
      {"after-closing", worked_example() + file_of({movement(), close})},
      {"odd-decimals", file_of({opening_balance({{BALANCE_DECIMALS, "0"}}),
                                movement({{MOVEMENT_DECIMALS, "3"}}), close})},
      {"past-64-kib", past_the_writer_buffer()},
      {"second-statement", worked_example() + worked_example()},
      {"label-zero-byte",
       file_of({open, movement({{MOVEMENT_LABEL, std::string("PAY\0MENT", 8)}}),
                close})},
      {"lines-lf", open + "\n" + movement() + "\n" + close + "\n"},
      {"only-opening", open},
      {"not-whole-records", open.substr(0, 119)},
      {"empty", ""},
  };
}

}  // namespace relvex::hostile

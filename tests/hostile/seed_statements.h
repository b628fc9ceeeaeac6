// Small statements that reach every step of the conversion: the fuzzing
// target's seed corpus, and in the ordinary tests a first run of the checks
// the fuzzer asserts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "statement_builder.h"

namespace relvex::hostile {

struct Seed {
  std::string name;
  std::string bytes;
};

// 700 movements: an interchange longer than the writer's 64 KiB buffer, in
// a statement that reconciles (10000.00 and 700 times 250.00).
inline std::string past_the_writer_buffer() {
  std::string text = opening_record();
  for (int i = 0; i < 700; ++i) text += movement_record();
  return text + closing_record({{POS_AMOUNT, "0000018500000{"}});
}

inline std::vector<Seed> seed_statements() {
  const std::string open = opening_record();
  const std::string close = closing_record();
  const std::string complement = complement_record();
  return {
      {"worked-example", worked_example()},
      {"no-movement", open + close},
      {"complement-before-movement", joined({open, complement, close})},
      {"three-complements", joined({open, movement_record(), complement,
                                    complement, complement, close})},
      {"x4-record", joined({open, record_with("14", {}), close})},
      {"17-ends-loop",
       joined({open, movement_record(), record_with("17", {}), close})},
      {"service-characters",
       joined({opening_record(
                   {{POS_ACCOUNT, "12'45+78:?0"}, {POS_CURRENCY, "E?'"}}),
               movement_record({{POS_LABEL, "''''''''''''''''''''''''''''''''"},
                                {POS_CURRENCY, "+:?"}}),
               movement_record({{POS_LABEL, "A?B'C+D:E\nF"}}), close})},
      {"operation-codes",
       joined({open, movement_record({{POS_OPERATION_CODE, " 4"}}),
               movement_record({{POS_OPERATION_CODE, "-4"}}),
               movement_record({{POS_OPERATION_CODE, "69"}}), close})},
      {"bad-movement-amount",
       joined(
           {open, movement_record({{POS_AMOUNT, "0000000002500 "}}), close})},
      {"record-03",
       joined({open, movement_record(), record_with("03", {}), close})},
      {"after-closing", worked_example() + joined({movement_record(), close})},
      {"odd-decimals", joined({opening_record({{POS_DECIMALS, "0"}}),
                               movement_record({{POS_DECIMALS, "3"}}), close})},
      {"past-64-kib", past_the_writer_buffer()},
      {"second-statement", worked_example() + worked_example()},
      {"label-zero-byte",
       joined({open,
               movement_record({{POS_LABEL, std::string("PAY\0MENT", 8)}}),
               close})},
      {"lines-lf", open + "\n" + movement_record() + "\n" + close + "\n"},
      {"only-opening", open},
      {"not-whole-records", open.substr(0, 119)},
      {"empty", ""},
  };
}

}  // namespace relvex::hostile

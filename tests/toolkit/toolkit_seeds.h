// SPDX-License-Identifier: MIT
// Statements that reach every output of afb120: its fuzzing target's seed
// corpus, and in the ordinary tests a first run of the invariants.
#pragma once

#include <string>
#include <vector>

#include "seed_statements.h"
#include "support/records.h"

namespace afb120::testing {

using relvex::hostile::Seed;

// The records of a statement as lines ended by line_end.
inline std::string as_lines(const std::string& records,
                            const std::string& line_end) {
  std::string text;
  for (std::size_t at = 0; at + 120 <= records.size(); at += 120) {
    text += records.substr(at, 120) + line_end;
  }
  return text;
}

// relvex's seeds, and the files afb120 reads beyond them: lines ended by
// CR LF or left unended, other decimals, named complements.
inline std::vector<Seed> toolkit_seeds() {
  namespace h = relvex::testing;
  std::vector<Seed> seeds = relvex::hostile::seed_statements();
  const std::string example = relvex::testing::worked_example();
  const auto all_decimals = [](char decimals) {
    const h::Fields d = {{relvex::BALANCE_DECIMALS, std::string(1, decimals)}};
    return h::file_of({h::opening_balance(d), h::movement(d), h::complement(),
                       h::second_movement(d), h::closing_balance(d)});
  };
  const std::string named =
      h::complement({{relvex::COMPLEMENT_QUALIFIER, "NPY"},
                     {relvex::COMPLEMENT_TEXT, "JOHN DOE & SONS"}});
  const std::string reference =
      h::complement({{relvex::COMPLEMENT_QUALIFIER, "REF"},
                     {relvex::COMPLEMENT_TEXT, "E2E-4711 <X>"}});
  seeds.push_back({"lines-crlf", as_lines(example, "\r\n")});
  std::string short_lines = as_lines(example, "\n");
  short_lines.pop_back();  // the last line without its line end
  seeds.push_back({"lines-last-unended", short_lines});
  seeds.push_back({"decimals-0", all_decimals('0')});
  seeds.push_back({"decimals-3", all_decimals('3')});
  seeds.push_back(
      {"named-complements",
       h::file_of({h::opening_balance(), h::movement(), named, reference,
                   h::second_movement(), h::closing_balance()})});
  return seeds;
}

}  // namespace afb120::testing

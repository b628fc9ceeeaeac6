// SPDX-License-Identifier: MIT
// Checks of a written camt.053 document that do not trust the writer: the
// official schemas through xmllint, and the balances against the entries.
// The schemas sit in tests/export/schemas, so that every run validates.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "support/cli_run.h"

namespace afb120::testing {

// The folder of the schemas, which the build names.
inline constexpr std::string_view SCHEMA_FOLDER = CAMT053_SCHEMA_DIR;

// The schema of version "02" or "08" in the schema folder.
inline std::string schema_path(std::string_view version) {
  return (std::filesystem::path(SCHEMA_FOLDER) /
          ("camt.053.001." + std::string(version) + ".xsd"))
      .string();
}

// Runs xmllint, through the one runner but never under its wrapper, on the
// document at path against the schema of version, in work_dir; returns its
// exit status, its messages in *messages.
inline int xmllint_file(const std::string& path, std::string_view version,
                        const std::filesystem::path& work_dir,
                        std::string* messages) {
  const relvex::testing::CliRun run = relvex::testing::run_program(
      "xmllint", {"--noout", "--schema", schema_path(version), path}, {},
      work_dir, false);
  *messages = run.out + run.err;
  return run.status;
}

// A camt amount read back: minor units signed by its CdtDbtInd, and its
// number of decimals.
struct SignedAmount {
  std::int64_t minor = 0;
  int decimals = -1;  // -1: not a plain decimal number
};

inline SignedAmount signed_amount(pugi::xml_node amount,
                                  pugi::xml_node indicator) {
  SignedAmount result;
  const std::string_view text = amount.child_value();
  const std::size_t point = text.find('.');
  std::int64_t value = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == point) continue;
    if (text[i] < '0' || text[i] > '9') return result;
    value = value * 10 + (text[i] - '0');
  }
  if (text.empty()) return result;
  result.decimals = point == std::string_view::npos
                        ? 0
                        : static_cast<int>(text.size() - point - 1);
  const std::string_view sign = indicator.child_value();
  result.minor = sign == "DBIT" ? -value : value;
  if (sign != "DBIT" && sign != "CRDT") result.decimals = -1;
  return result;
}

// Empty when every Stmt of xml opens with an OPBD, closes with a CLBD that
// is the opening plus its entries, all its amounts carry the same decimals
// and its TxsSummry counts as many credits and debits as its entries say;
// otherwise what is wrong.
inline std::string statement_sums_problem(const std::string& xml) {
  pugi::xml_document document;
  if (!document.load_string(xml.c_str())) return "not XML";
  const pugi::xml_node report =
      document.child("Document").child("BkToCstmrStmt");
  int index = 0;
  for (pugi::xml_node stmt : report.children("Stmt")) {
    const std::string name = "Stmt " + std::to_string(++index);
    SignedAmount opening, closing;
    for (pugi::xml_node balance : stmt.children("Bal")) {
      const std::string_view code =
          balance.child("Tp").child("CdOrPrtry").child("Cd").child_value();
      const SignedAmount value =
          signed_amount(balance.child("Amt"), balance.child("CdtDbtInd"));
      if (code == "OPBD") opening = value;
      if (code == "CLBD") closing = value;
    }
    if (opening.decimals < 0 || closing.decimals < 0) {
      return name + ": no readable OPBD and CLBD";
    }
    if (opening.decimals != closing.decimals) {
      return name + ": balances with different decimals";
    }
    std::int64_t total = opening.minor;
    for (pugi::xml_node entry : stmt.children("Ntry")) {
      const SignedAmount value =
          signed_amount(entry.child("Amt"), entry.child("CdtDbtInd"));
      if (value.decimals != opening.decimals) {
        return name + ": entry amount " + entry.child("Amt").child_value() +
               " has other decimals than the balances";
      }
      total += value.minor;
    }
    if (total != closing.minor) {
      return name + ": opening plus entries is " + std::to_string(total) +
             " minor units, CLBD is " + std::to_string(closing.minor);
    }
    // TxsSummry counts the entries as their CdtDbtInd says.
    const pugi::xml_node summary = stmt.child("TxsSummry");
    if (summary) {
      for (const std::string_view sign : {"CRDT", "DBIT"}) {
        std::size_t entries = 0;
        for (pugi::xml_node entry : stmt.children("Ntry")) {
          if (entry.child_value("CdtDbtInd") == sign) ++entries;
        }
        const char* total_name =
            sign == "CRDT" ? "TtlCdtNtries" : "TtlDbtNtries";
        const std::string counted =
            summary.child(total_name).child_value("NbOfNtries");
        if (counted != std::to_string(entries)) {
          return name + ": " + std::to_string(entries) + " " +
                 std::string(sign) + " entries, " + total_name + " counts " +
                 counted;
        }
      }
    }
  }
  if (index == 0) return "no Stmt";
  return {};
}

}  // namespace afb120::testing

// SPDX-License-Identifier: MIT
// The reader of ISO 20022 camt.053 statements: each Stmt becomes AFB 120
// records (01, 04, 05, 07) in one buffer, read by the AFB 120 reader, so that
// every subcommand and format serves camt input unchanged. What the records
// have no place for stays in a side table; findings carry the XML lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/statement.h"

namespace afb120 {

// One value a camt.053 document gives that its records do not hold whole,
// under its json key ("account", "debtor_name", ...), as UTF-8.
struct CamtValue {
  std::string_view key;  // one of the keys of the mapping table, static
  std::string value;
};

// The side table of a StatementFile read from camt.053: the values kept
// for a statement (under its opening record) or a movement (under its 04),
// keyed by the first byte of that record in the file's buffer.
struct CamtSide {
  std::string message;  // "camt.053.001.02", as the namespace names it
  std::unordered_map<const char*, std::vector<CamtValue>> of_record;

  [[nodiscard]] const std::vector<CamtValue>* find(const Record& record) const {
    const auto at = of_record.find(record.record().data());
    return at == of_record.end() ? nullptr : &at->second;
  }
};

// True when the bytes begin, after a UTF-8 byte order mark and white
// space, with '<': an XML document, to be read by read_camt053_file.
[[nodiscard]] bool looks_like_xml(std::string_view bytes);

// Reads an XML document (parsed in place, in the bytes moved in) as
// camt.053: one statement per Stmt, findings on the lines of the elements.
// A document that is not XML, or XML that is not a camt.053 message (named
// when it is another ISO 20022 message), gives one error and no statement.
[[nodiscard]] StatementFile read_camt053_file(std::string bytes,
                                              const ReadOptions& options = {});

// The decimals ISO 4217 gives a currency's minor unit: 0 (JPY), 3 (KWD),
// 4 (CLF), else 2.
[[nodiscard]] int currency_decimals(std::string_view currency);

}  // namespace afb120

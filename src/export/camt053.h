// SPDX-License-Identifier: MIT
// The camt.053 document of a file's statements: one BkToCstmrStmt with one
// Stmt per AFB 120 statement, in version 02 or 08 of the message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/format.h"
#include "io/output_buffer.h"
#include "toolkit/iban.h"
#include "toolkit/statement.h"
#include "toolkit/status.h"

namespace afb120 {

enum class Camt053Version { V02, V08 };

// Local time of the run, written as CreDtTm without a zone offset. The
// caller reads the clock; the writer never does, so documents are repeatable.
using CreationTime = RunTime;

struct Camt053Options {
  Camt053Version version = Camt053Version::V02;
  IbanCountry country = IbanCountry::Fr;
  CreationTime created;
  // The BIC of the accounts' bank (8 or 11 characters, checked by the
  // caller), written as Acct/Svcr; empty: the bank code stands there.
  std::string bic;
};

// Status::unwritable for a value that the message cannot carry: an invalid
// amount or balance date, more than 5 decimals, a currency that is not three
// capitals, a total past 18 digits, a creation time out of range, no
// statement at all.
struct Camt053Failure {
  Status status = Status::ok;
  std::uint64_t line = 0;  // the record at fault, 0 when none is
  std::string error;       // what could not be written
};

// Everything that would refuse the document, checked without writing: the
// first refusal, or Status::ok.
[[nodiscard]] Camt053Failure check_camt053(
    const std::vector<Statement>& statements, const Camt053Options& options);

// Writes the document to out as it goes. Checks first, as check_camt053,
// and writes nothing at all when it refuses (Status::unwritable, *failure
// says why); Status::write_failed when out refused a write, the document then
// cut short. Statement text (labels, complements) is read as Latin-1;
// control bytes become spaces, since XML 1.0 cannot hold them. The caller
// flushes out.
Status write_camt053(const std::vector<Statement>& statements,
                     const Camt053Options& options, relvex::OutputBuffer& out,
                     Camt053Failure* failure);

struct Camt053Document {
  Status status = Status::ok;
  std::string xml;         // the UTF-8 document; empty unless status is OK
  std::uint64_t line = 0;  // the record at fault, 0 when none is
  std::string error;       // what could not be written
};

// The document as one text, through the writer above.
[[nodiscard]] Camt053Document write_camt053(
    const std::vector<Statement>& statements, const Camt053Options& options);

// An amount without sign, with exactly its own decimals: "1234.50", "7",
// "0.005". The sign of a camt amount travels in CdtDbtInd.
[[nodiscard]] std::string camt_amount_text(const Amount& amount);

struct Camt053FormatOptions {
  Camt053Version version = Camt053Version::V02;  // --message-version
  std::string bic;                               // --bic
};

// True when text is a BIC both versions of the message take: 4 letters of
// the bank, 2 of the country, 2 of the location (letters or digits, the
// first no 0 or 1, the second no O) and an optional branch of 3.
[[nodiscard]] bool is_camt053_bic(std::string_view text);

// The format: one document, a Stmt per statement accepted, created at the
// run's time, accounts named with the run's IBAN country. A value the
// message cannot carry refuses its statement, as check_camt053 would.
[[nodiscard]] FormatPtr make_camt053_format(
    const Camt053FormatOptions& options);

}  // namespace afb120

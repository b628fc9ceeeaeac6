// SPDX-License-Identifier: MIT
// What an output format is, the one contract every writer of afb120 keeps:
// its name, whether a statement can be written (with the line and the reason
// when it cannot), and the writing of statements to one sink. afb120's frame
// drives every format through it alone; a new format is one file pair here
// and one row in afb120's table of formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/output_buffer.h"
#include "toolkit/iban.h"
#include "toolkit/statement.h"
#include "toolkit/status.h"
#include "toolkit/text_encoding.h"

namespace afb120 {

// One input file of the run, in the order the command line names them.
struct ExportFile {
  std::string name;  // as messages name it: the path, "<stdin>" for -
  const StatementFile* file = nullptr;  // statements, framing and findings
};

// One statement of the run's stream and where it comes from.
struct ExportStatement {
  const Statement* statement = nullptr;
  std::size_t file = 0;    // its file's index in ExportInput::files
  std::size_t number = 0;  // its number in that file, from 1
};

// What the frame hands a format. Neither the files nor the statements are
// owned: they live in the frame for the whole run. statements are in stream
// order (file by file, each file in its order) and hold only those the
// format accepted; under --force, files may hold statements left out.
struct ExportInput {
  std::span<const ExportFile> files;
  std::span<const ExportStatement> statements;
};

// The local time of the run, read once by the frame when the format says it
// needs the clock (FormatTraits::reads_clock); all zero otherwise. The
// writers never read the clock themselves, so that documents are repeatable.
struct RunTime {
  int year = 0;
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60 (a leap second)
};

// The zone of RunTime, for the formats that say it (OFX's DTSERVER).
struct RunZone {
  int utc_offset_minutes = 0;  // east of UTC
  std::string name;            // its abbreviation, as CET; empty: unknown
};

// What every format may need of the run beside the statements; what only
// one format needs (a charset, a message version, a separator) is an option
// of that format, given to its make_*_format.
struct ExportContext {
  TextEncoding encoding = TextEncoding::latin1;  // how statement text is read
  RunTime now;
  RunZone zone;                           // read with now
  IbanCountry country = IbanCountry::Fr;  // the accounts' IBAN prefix
};

// Whether one statement can be written. A writable statement may carry
// notes: warnings the frame lists before the output is written (finsta's
// control characters written as spaces, its bytes outside the declared
// character set).
struct Verdict {
  bool writable = true;
  std::uint64_t line = 0;  // the record at fault
  // Why it is left out, as "NAME:LINE: warning: statement N left out: WHY"
  // says under --force.
  std::string reason;
  // What refuses a run without --force, as "NAME:LINE: error: REFUSAL"
  // says; empty when an error finding of the file already tells it, which
  // the refusal counts.
  std::string refusal;
  std::vector<Finding> notes;
};

// How the frame treats a format.
struct FormatTraits {
  std::string_view name;  // the subcommand's: "finsta", "camt053"
  // A file with an error finding is refused, nothing written, unless
  // --force leaves out the statements that cannot be written. Otherwise
  // every statement is written, and the run still ends with status 1.
  bool refuses_errors = false;
  // The output itself tells the findings (show's closing line, json's
  // "findings"): the frame does not list them on standard error.
  bool holds_findings = false;
  bool reads_clock = false;  // ExportContext::now is read
};

// One run of one format: the frame calls check_run, then check once for
// each statement of the stream in order, then write once with the
// statements it accepted, then flushes the sink. A format object serves one
// run; check may keep what the statements accepted so far tell it (the
// camt053 writer numbers the statements of one account and day).
class Format {
 public:
  virtual ~Format() = default;

  [[nodiscard]] virtual FormatTraits traits() const = 0;

  // Empty when the run can be written; otherwise why none of it can (a
  // creation time out of range, no statement at all), said as "NAME: error:
  // WHY; nothing written".
  [[nodiscard]] virtual std::string check_run(const ExportContext& context,
                                              std::size_t statements) {
    (void)context;
    (void)statements;
    return {};
  }

  // Whether the statement can be written after those accepted before it.
  // The statement's file (files[statement.file]) gives its findings, whose
  // words a reason may take.
  [[nodiscard]] virtual Verdict check(const ExportStatement& statement,
                                      std::span<const ExportFile> files,
                                      const ExportContext& context) {
    (void)statement;
    (void)files;
    (void)context;
    return {};
  }

  // Writes the input to out as it goes: Status::ok, or Status::write_failed
  // once out refused a write. Refuses nothing: check has. The caller
  // flushes out.
  virtual Status write(const ExportInput& input, const ExportContext& context,
                       relvex::OutputBuffer& out) = 0;
};

using FormatPtr = std::unique_ptr<Format>;

// The message of the first error finding on line, or fallback when none:
// how a reason takes the words of the finding that made it so.
[[nodiscard]] std::string error_at(const StatementFile& file,
                                   std::uint64_t line,
                                   std::string_view fallback);

// The verdict on a statement the format cannot write because of the record
// on line: its reason is the file's error finding there when one tells it,
// else refusal, which then also refuses the run without --force.
[[nodiscard]] Verdict refused_at(const StatementFile& file, std::uint64_t line,
                                 std::string refusal);

}  // namespace afb120

// SPDX-License-Identifier: MIT
// OFX bank statement downloads: one STMTTRNRS per statement, in OFX 2.2
// (XML, UTF-8) or OFX 1.0.2 (SGML with its header, Windows-1252), for the
// finance programs that import OFX.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "export/format.h"
#include "io/output_buffer.h"
#include "toolkit/statement.h"
#include "toolkit/status.h"
#include "toolkit/text_encoding.h"

namespace afb120 {

enum class OfxVersion {
  v1,  // 1.0.2: SGML, leaves without end tags, CR LF
  v2,  // 2.2: XML, LF
};

// The time of the run for DTSERVER, local, with its offset from UTC and
// the zone's name (letters, as "CET"). The writer never reads the clock.
struct OfxTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_minutes = 0;
  std::string zone = "GMT";
};

struct OfxOptions {
  OfxVersion version = OfxVersion::v2;
  OfxTime server;
  TextEncoding encoding = TextEncoding::latin1;  // how the text is read
};

struct OfxCheck {
  Status status = Status::ok;
  std::uint64_t line = 0;  // the record at fault
  std::string reason;
};

// Whether the statement can be written: a closing balance, real dates of
// both balances and of every movement's operation, valid amounts, a currency
// of three capitals, a bank code and an account number.
[[nodiscard]] OfxCheck check_ofx(const Statement& statement,
                                 const OfxOptions& options);

// Writes one OFX document of the statements given to write(), over as many
// calls as the run has files: the header and the sign-on response before
// the first, the end at finish(). Each movement's FITID is a hash of its
// records (the 04 and its 05s) and its rank among identical movements of
// the statement: the same file, or another holding the same statement,
// gives the same FITIDs, so that an importer skips what it already has.
// The caller flushes out after finish().
class OfxWriter {
 public:
  OfxWriter(const OfxOptions& options, relvex::OutputBuffer& out);
  ~OfxWriter();
  OfxWriter(const OfxWriter&) = delete;
  OfxWriter& operator=(const OfxWriter&) = delete;

  // Checks the statement as check_ofx and writes nothing when it fails
  // (Status::unwritable, *check says why), else writes its STMTTRNRS.
  Status write(const Statement& statement, OfxCheck* check);
  // The same for a statement that check_ofx passed under the writer's
  // options, which is not checked again: Status::ok or
  // Status::write_failed.
  Status write_checked(const Statement& statement);
  // Ends the document: Status::ok or Status::write_failed.
  Status finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The document of all statements through one writer: Status::unwritable at the
// first statement that fails its check (the document then ends after the
// statements before it), Status::write_failed when out refused a write.
Status write_ofx(std::span<const Statement> statements,
                 const OfxOptions& options, relvex::OutputBuffer& out,
                 OfxCheck* check);

// The FITID of a movement whose rank among identical ones of its statement
// is rank (from 1): 16 hexadecimal digits, '-', the rank.
[[nodiscard]] std::string ofx_fitid(const Movement& movement,
                                    std::uint32_t rank);

// afb120 ofx's options of its own; the encoding and the run's time come
// from the frame's context.
struct OfxFormatOptions {
  OfxVersion version = OfxVersion::v2;
};

// The format "ofx": refuses files with errors unless forced; reads the clock
// for DTSERVER.
[[nodiscard]] FormatPtr make_ofx_format(const OfxFormatOptions& options);

}  // namespace afb120

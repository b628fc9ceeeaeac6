// SPDX-License-Identifier: MIT
// `afb120 finsta`: the statements of a file as one FINSTA D.96A interchange,
// one message per statement, through the segments relvex writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "export/format.h"
#include "finsta/segment_writer.h"
#include "io/clock.h"
#include "toolkit/statement.h"
#include "toolkit/status.h"

namespace afb120 {

// The most SEQ groups one LIN group may hold in FINSTA D.96A.
inline constexpr std::size_t MOVEMENTS_PER_LINE_GROUP = 9999;

// The most segments UNT can count: its count has six digits.
inline constexpr std::uint64_t MAX_MESSAGE_SEGMENTS = 999999;

// The segments of the message write_finsta writes for a statement of
// `movements` movements, UNH to UNT, without --detail.
[[nodiscard]] std::uint64_t message_segment_count(std::size_t movements);

// The same for the statement, with the segments --detail adds when detail
// is set.
[[nodiscard]] std::uint64_t message_segment_count(const Statement& statement,
                                                  bool detail);

// Why a statement cannot be written, and the line of the record at fault.
enum class Unwritable {
  None,
  NoClosingBalance,    // line: its opening balance
  ValueDoesNotDecode,  // line: the first record with such an amount or date
  TooManySegments,     // line: its opening balance; UNT could not count them
};

struct Writability {
  Unwritable cause = Unwritable::None;
  std::uint64_t line = 0;
  std::uint64_t segments = 0;  // of its message, when it has a closing
};

[[nodiscard]] Writability check_writable(const Statement& statement,
                                         bool detail = false);

// The character set the interchange declares in UNB (its syntax
// identifier). The bytes of the statement are written as they are whatever
// the set, but for control characters (C0 and DEL), which are written as
// spaces under every set; the set only says what a reader may expect of
// them.
enum class FinstaCharset {
  Unoa,  // relvex's: upper case letters, digits, space and . , - ( ) / = '
         // + : ? ! " % & * ; < >
  Unob,  // UNOA and lower case letters
  Unoc,  // ISO 8859-1: UNOB and the graphic characters 0xA0-0xFF
};

// "UNOA", "UNOB" or "UNOC".
[[nodiscard]] std::string_view finsta_charset_name(FinstaCharset charset);

// True when the byte belongs to the set.
[[nodiscard]] bool in_finsta_charset(char byte, FinstaCharset charset);

// True for the control characters written as spaces: C0 and DEL.
[[nodiscard]] bool is_finsta_control(char byte);

// Bytes of the statement's text that a rule finds: how many, and the first.
struct CharsetOverflow {
  std::size_t bytes = 0;     // 0: none
  std::uint64_t line = 0;    // of the first
  std::size_t position = 0;  // its position in the record, from 1
  unsigned char first = 0;
};

// The text of a statement that its message carries (the account's bank,
// branch, number and currency, each movement's label and currency; with
// --detail its entry number, reference and decoded complements as the
// segments hold them): its control characters, and the bytes outside each
// set, a control character counting as the space it is written as.
struct FinstaTextSurvey {
  CharsetOverflow controls;
  // By set: UNOA, UNOB, UNOC.
  std::array<CharsetOverflow, 3> outside{};
  [[nodiscard]] const CharsetOverflow& outside_of(FinstaCharset charset) const {
    return outside[static_cast<std::size_t>(charset)];
  }
  // The narrowest set that holds every byte; UNOC when none does.
  [[nodiscard]] FinstaCharset narrowest() const;
};
[[nodiscard]] FinstaTextSurvey survey_finsta_text(const Statement& statement,
                                                  bool detail);

// survey_finsta_text(statement, false).outside_of(charset).
[[nodiscard]] CharsetOverflow charset_overflow(const Statement& statement,
                                               FinstaCharset charset);

struct FinstaReport {
  int messages = 0;
  std::uint64_t movements = 0;
  // 0-based indexes of the statements left out, for a cause other than
  // Unwritable::None.
  std::vector<std::size_t> left_out;
};

// True when every value the message needs decodes and UNT can count its
// segments.
[[nodiscard]] bool statement_is_writable(const Statement& statement);

// The service string advice written before UNB under UNOB: component
// separator, data element separator, decimal mark, release character, a
// reserved space and segment terminator, those of level A.
inline constexpr std::string_view FINSTA_UNA = "UNA:+.? '";

// Writes one interchange through writer: FINSTA_UNA under UNOB, UNB
// (declaring charset), then for each writable statement one message
// (references 1, 2, ...): UNH, BGM, DTM+137,
// then one LIN group (LIN, FII, RFF+ADP, both balances) for every
// MOVEMENTS_PER_LINE_GROUP movements (one group for none), each movement as
// SEQ (numbered through the message), RFF+ZZZ, DTM+202, DTM+209, BUS and
// MOA+348, and UNT; then UNZ counting the messages. UNB and UNZ carry the
// first written statement's closing date. Amounts keep each record's own
// decimals. Control characters of the text are written as spaces. Writes
// nothing when no statement is writable. The caller decides whether
// findings allow the run; this writes what it is given.
//
// With detail, each movement group also holds, where the message's segment
// table places them: after RFF+ZZZ, RFF+AGJ with the entry number (unless
// blank or all zeros) and RFF+ACK with the reference (unless blank); after
// MOA+348, one FTX+ACB with the decoded complements ("QUALIFIER value ...",
// joined by "; ", at most 350 characters in five pieces of 70), when the
// movement has any.
inline constexpr std::size_t FINSTA_DETAIL_TEXT_MAX = 5 * 70;
Status write_finsta(const StatementFile& file,
                    const relvex::Timestamp& timestamp,
                    relvex::SegmentWriter& writer, FinstaReport* report,
                    FinstaCharset charset = FinstaCharset::Unoa,
                    bool detail = false);

// The same interchange of the statements given, each one writable.
Status write_finsta(std::span<const Statement* const> statements,
                    const relvex::Timestamp& timestamp,
                    relvex::SegmentWriter& writer,
                    FinstaCharset charset = FinstaCharset::Unoa,
                    bool detail = false);

struct FinstaFormatOptions {
  // --charset; none: auto, the narrowest set that holds every statement
  // written (UNOC when none does).
  std::optional<FinstaCharset> charset;
  bool detail = false;  // --detail
};

// The format: one interchange of every statement accepted, a message each.
// A statement without its closing balance, with a value that does not
// decode, or whose message UNT could not count cannot be written; the last
// is the one refusal no finding of the file tells. A statement written with
// control characters carries a note naming their count and the first, and
// one written with bytes outside the charset (outside UNOC under auto)
// another.
[[nodiscard]] FormatPtr make_finsta_format(const FinstaFormatOptions& options);

}  // namespace afb120

// `afb120 finsta`: the statements of a file as one FINSTA D.96A interchange,
// one message per statement, through the segments relvex writes.
#pragma once

#include <cstddef>
#include <cstdint>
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
// `movements` movements, UNH to UNT.
[[nodiscard]] std::uint64_t message_segment_count(std::size_t movements);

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

[[nodiscard]] Writability check_writable(const Statement& statement);

// The character set the interchange declares in UNB (its syntax
// identifier). The bytes of the statement are written as they are whatever
// the set; the set only says what a reader may expect of them.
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

// The text of a statement that its message carries (the account's bank,
// branch, number and currency, each movement's label and currency) measured
// against a set: how many bytes fall outside it, and the first of them.
struct CharsetOverflow {
  std::size_t bytes = 0;     // 0: all inside the set
  std::uint64_t line = 0;    // of the first byte outside
  std::size_t position = 0;  // its position in the record, from 1
  unsigned char first = 0;
};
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

// Writes one interchange through writer: UNB (declaring charset), then for each
// writable statement one message (references 1, 2, ...): UNH, BGM, DTM+137,
// then one LIN group (LIN, FII, RFF+ADP, both balances) for every
// MOVEMENTS_PER_LINE_GROUP movements (one group for none), each movement as
// SEQ (numbered through the message), RFF+ZZZ, DTM+202, DTM+209, BUS and
// MOA+348, and UNT; then UNZ counting the messages. UNB and UNZ carry the
// first written statement's closing date. Amounts keep each record's own
// decimals. Writes nothing when no statement is writable. The caller decides
// whether findings allow the run; this writes what it is given.
Status write_finsta(const StatementFile& file,
                    const relvex::Timestamp& timestamp,
                    relvex::SegmentWriter& writer, FinstaReport* report,
                    FinstaCharset charset = FinstaCharset::Unoa);

// The same interchange of the statements given, each one writable.
Status write_finsta(std::span<const Statement* const> statements,
                    const relvex::Timestamp& timestamp,
                    relvex::SegmentWriter& writer,
                    FinstaCharset charset = FinstaCharset::Unoa);

struct FinstaFormatOptions {
  FinstaCharset charset = FinstaCharset::Unoa;  // --charset
};

// The format: one interchange of every statement accepted, a message each.
// A statement without its closing balance, with a value that does not
// decode, or whose message UNT could not count cannot be written; the last
// is the one refusal no finding of the file tells. A statement written with
// bytes outside the charset carries a note naming their count and the first.
[[nodiscard]] FormatPtr make_finsta_format(const FinstaFormatOptions& options);

}  // namespace afb120
